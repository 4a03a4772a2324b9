#include "LogCapture.h"
#include "TestSupport.h"
#include "ferro/base/FerroCppUtility.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <set>
#include <sstream>

using namespace Quarro::Ferro::Base;

namespace {

std::string unhex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    }
    return bytes;
}

std::string repeatHex(const std::string& hex, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += hex;
    }
    return text;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

// Sample byte strings, hex-encoded so they cross to python unchanged.
const std::vector<std::string> kSamples = {
    "", "00", "ff", "fffe", "616263", "00ff10203040", "68656c6c6f20776f726c64", "e282ac2b2f3d263f"};

} // namespace

TEST(FerroCppUtilityHmac, PublishedVectors)
{
    struct Vector
    {
        int kind;
        std::string key, data, mac; // hex
    };
    const Vector vectors[] = {
        // RFC 2202 test cases 1 and 2 (SHA-1, MD5).
        {FerroCppUtility::HmacSha1, repeatHex("0b", 20), "4869205468657265",
         "b617318655057264e28bc0b6fb378c8ef146be00"},
        {FerroCppUtility::HmacSha1, "4a656665", "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {FerroCppUtility::HmacMd5, repeatHex("0b", 16), "4869205468657265", "9294727a3638bb1c13f48ef8158bfc9d"},
        {FerroCppUtility::HmacMd5, "4a656665", "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
         "750c783e6ab0b503eaa86e310a5db738"},
        // RFC 4231 test case 2 (SHA-256, SHA-512).
        {FerroCppUtility::HmacSha256, "4a656665", "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {FerroCppUtility::HmacSha512, "4a656665", "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6"
         "b"
         "4b636e070a38bce737"},
    };
    for (const auto& vector : vectors) {
        EXPECT_EQ(toHexString(FerroCppUtility::hmac(vector.kind, unhex(vector.data), unhex(vector.key))), vector.mac)
            << vector.kind;
    }
    const size_t lengths[] = {20, 32, 64, 16};
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(FerroCppUtility::hmac(kind, "", "").size(), lengths[kind]);
    }
    EXPECT_EQ(FerroCppUtility::hmac(4, "data", "key"), "");
    // Zero bytes count in key and data; data comes before key.
    EXPECT_NE(FerroCppUtility::hmac(1, std::string("a\0b", 3), "k"), FerroCppUtility::hmac(1, "a", "k"));
    EXPECT_NE(FerroCppUtility::hmac(1, "x", "y"), FerroCppUtility::hmac(1, "y", "x"));
}

TEST(FerroCppUtilityCoding, Base64AndUrlCodingMatchPython)
{
    std::string input;
    for (const auto& sample : kSamples) {
        input += sample + "\n";
    }
    const std::string script = "import sys,base64,urllib.parse\n"
                               "for l in sys.stdin.read().split('\\n')[:-1]:\n"
                               "  b=bytes.fromhex(l)\n"
                               "  print(base64.b64encode(b).decode())\n"
                               "  print(base64.urlsafe_b64encode(b).decode().rstrip('='))\n"
                               "  print(urllib.parse.quote(b, safe='-._~'))\n";
    const auto expected = lines(ferro_test::runPython(script, input));
    ASSERT_EQ(expected.size(), kSamples.size() * 3);
    for (size_t i = 0; i < kSamples.size(); ++i) {
        const std::string bytes = unhex(kSamples[i]);
        EXPECT_EQ(FerroCppUtility::base64Encode(bytes), expected[i * 3]) << kSamples[i];
        EXPECT_EQ(base64UrlEncode(bytes), expected[i * 3 + 1]) << kSamples[i];
        EXPECT_EQ(urlEncode(bytes), expected[i * 3 + 2]) << kSamples[i];
        EXPECT_EQ(urlDecode(urlEncode(bytes)), bytes) << kSamples[i];
    }
    EXPECT_EQ(base64UrlEncode(unhex("fffe")), "__4");
    EXPECT_EQ(urlEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(urlDecode("a+b%2B%zz"), "a+b+%zz");
}

TEST(FerroCppUtilityCoding, QueryStringsMatchPythonWherePythonAgrees)
{
    // python's unquote (not unquote_plus): "+" stays "+" as in our decoding.
    const std::string script = "import sys,urllib.parse\n"
                               "for l in sys.stdin.read().split('\\n')[:-1]:\n"
                               "  d={}\n"
                               "  for p in l.split('&'):\n"
                               "    k,_,v=p.partition('=')\n"
                               "    d[urllib.parse.unquote(k)]=urllib.parse.unquote(v)\n"
                               "  print(';'.join(k+'='+v for k,v in sorted(d.items())))\n";
    const std::vector<std::string> queries = {"a=abc&b=d%26f", "a=1&a=2", "k%20x=v%3D1&e=", "t=caf%C3%A9&u=x+y"};
    std::string input;
    for (const auto& query : queries) {
        input += query + "\n";
    }
    const auto expected = lines(ferro_test::runPython(script, input));
    ASSERT_EQ(expected.size(), queries.size());
    for (size_t i = 0; i < queries.size(); ++i) {
        std::string joined;
        for (const auto& [key, value] : parseQueryString(queries[i])) {
            joined += (joined.empty() ? "" : ";") + key + "=" + value;
        }
        EXPECT_EQ(joined, expected[i]) << queries[i];
    }
    // Keys are runs of word characters, "+" and "%": the "." cuts the key.
    EXPECT_EQ(parseQueryString("x.y=1"), (std::map<std::string, std::string>{{"y", "1"}}));
    EXPECT_EQ(parseQueryString("a+b=1"), (std::map<std::string, std::string>{{"a+b", "1"}}));
    EXPECT_TRUE(parseQueryString("no pairs here").empty());
}

TEST(FerroCppUtilityTime, FormatAndParse)
{
    EXPECT_EQ(formatTime(639000000, "%Y-%m"), "1990-04"); // 1990-04-01 UTC and later that month
    // Whatever the device's zone, also for times before 1970.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
        setenv("TZ", zone, 1);
        tzset();
        EXPECT_EQ(parseTime("2020-06-15 12:00:00", "%Y-%m-%d %H:%M:%S"), 1592222400) << zone;
        EXPECT_EQ(parseTime("1965-03-01", "%Y-%m-%d"), -152668800) << zone;
    }
    if (previous) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(parseTime("not a time", "%Y-%m-%d"), kInvalidTime);
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(parseHttpDate("yesterday-ish"), -1);
    EXPECT_FALSE(getTimeZoneAbbreviation().empty());
}

TEST(FerroCppUtilityText, HexJsonAndUuids)
{
    EXPECT_EQ(toHexString(std::string("\x00\xab", 2)), "00ab");
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<unsigned char>(i);
    }
    EXPECT_EQ(formatUuid(bytes, true), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(formatUuid(bytes, false), "000102030405060708090a0b0c0d0e0f");

    Json::Value object = toJson(std::map<std::string, std::string>{{"a", "1"}});
    EXPECT_EQ(object["a"], "1");
    Json::Value array = toJson(std::list<std::string>{"x", "y"});
    EXPECT_EQ(array.size(), 2u);
    EXPECT_EQ(array[1], "y");

    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string random = generateRandomUuid();
        ASSERT_EQ(random.size(), 36u);
        EXPECT_EQ(random[14], '4');
        EXPECT_NE(std::string("89ab").find(random[19]), std::string::npos);
        seen.insert(random);
        const std::string timed = generateTimeBasedUuid();
        EXPECT_EQ(timed[14], '1');
        EXPECT_NE(std::string("89ab").find(timed[19]), std::string::npos);
    }
    EXPECT_EQ(seen.size(), 200u);
    // python's uuid module agrees on the version and variant.
    EXPECT_EQ(ferro_test::runPython("import uuid,sys;u=uuid.UUID(sys.stdin.read().strip());print(u.version,u.variant)",
                                    generateRandomUuid()),
              "4 specified in RFC 4122\n");
}

TEST(FerroCppUtilityGzip, OutputReadsBackWithZlib)
{
    const std::string inputs[] = {"", "hello hello hello hello", std::string(100000, 'z') + "tail"};
    for (const std::string& input : inputs) {
        std::string compressed = "stale";
        ASSERT_TRUE(gzipCompress(input, compressed, 1));
        ASSERT_GE(compressed.size(), 18u);
        EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x1f);
        EXPECT_EQ(static_cast<unsigned char>(compressed[1]), 0x8b);

        z_stream stream{};
        ASSERT_EQ(inflateInit2(&stream, 31), Z_OK);
        std::string output(input.size() + 16, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(compressed.data());
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
        output.resize(stream.total_out);
        inflateEnd(&stream);
        EXPECT_EQ(output, input);
    }
    ferro_test::LogCapture capture(0);
    std::string output;
    EXPECT_FALSE(gzipCompress("x", output, 42));
    EXPECT_TRUE(capture.contains("Compression Failure. deflateInit2 failed with Error code : -2"));
}
