#include "ferro/base/FerroCppUtility.h"

#include "ferro/base/Log.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iomanip>
#include <mutex>
#include <regex>
#include <sstream>
#include <sys/random.h>
#include <unistd.h>

namespace Quarro::Ferro::Base {

std::string FerroCppUtility::hmac(int kind, const std::string& data, const std::string& key)
{
    const EVP_MD* digest = nullptr;
    switch (kind) {
    case HmacSha1:
        digest = EVP_sha1();
        break;
    case HmacSha256:
        digest = EVP_sha256();
        break;
    case HmacSha512:
        digest = EVP_sha512();
        break;
    case HmacMd5:
        digest = EVP_md5();
        break;
    default:
        return {};
    }
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A non-null key pointer even for an empty key: OpenSSL reads a null key as "reuse the last one".
    static const unsigned char kEmpty = 0;
    const void* keyBytes = key.empty() ? static_cast<const void*>(&kEmpty) : key.data();
    if (!HMAC(digest, keyBytes, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), out, &length)) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string FerroCppUtility::base64Encode(const std::string& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (rest == 2 ? uint8_t(bytes[i + 1]) << 8 : 0);
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

void ensureCurlGlobalInit()
{
    static std::once_flag sOnce;
    std::call_once(sOnce, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

std::string formatTime(time_t time, const std::string& format)
{
    std::tm fields{};
    if (!gmtime_r(&time, &fields)) {
        return {};
    }
    std::ostringstream stream;
    stream << std::put_time(&fields, format.c_str());
    return stream.fail() ? std::string() : stream.str();
}

std::string base64UrlEncode(const std::string& bytes)
{
    std::string text = FerroCppUtility::base64Encode(bytes);
    for (char& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    const size_t pad = text.find('=');
    return pad == std::string::npos ? text : text.substr(0, pad);
}

std::string getTimeZoneAbbreviation()
{
    const time_t now = std::time(nullptr);
    std::tm fields{};
    if (!localtime_r(&now, &fields) || !fields.tm_zone) {
        return {};
    }
    return fields.tm_zone;
}

time_t parseTime(const std::string& text, const std::string& format)
{
    std::tm fields{};
    std::istringstream stream(text);
    stream >> std::get_time(&fields, format.c_str());
    if (stream.fail()) {
        return kInvalidTime;
    }
    // Read as UTC directly: going through local standard time and back left times before 1970
    // uncorrected by the zone's offset.
    return timegm(&fields);
}

time_t parseHttpDate(const std::string& text)
{
    return curl_getdate(text.c_str(), nullptr);
}

namespace {

template <typename Coder>
std::string withEasyHandle(const std::string& text, Coder coder)
{
    ensureCurlGlobalInit();
    CURL* handle = curl_easy_init();
    if (!handle) {
        return {};
    }
    std::string result = coder(handle, text);
    curl_easy_cleanup(handle);
    return result;
}

} // namespace

std::string urlEncode(const std::string& text)
{
    return withEasyHandle(text, [](CURL* handle, const std::string& in) {
        char* escaped = curl_easy_escape(handle, in.data(), static_cast<int>(in.size()));
        std::string out = escaped ? escaped : "";
        curl_free(escaped);
        return out;
    });
}

std::string urlDecode(const std::string& text)
{
    return withEasyHandle(text, [](CURL* handle, const std::string& in) {
        int length = 0;
        char* unescaped = curl_easy_unescape(handle, in.data(), static_cast<int>(in.size()), &length);
        std::string out = unescaped ? std::string(unescaped, static_cast<size_t>(length)) : std::string();
        curl_free(unescaped);
        return out;
    });
}

std::map<std::string, std::string> parseQueryString(const std::string& text)
{
    static const std::regex kPair("([\\w+%]+)=([^&]*)", std::regex::ECMAScript);
    std::map<std::string, std::string> result;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kPair); it != std::sregex_iterator(); ++it) {
        result[urlDecode((*it)[1].str())] = urlDecode((*it)[2].str());
    }
    return result;
}

std::string toHexString(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

Json::Value toJson(const std::map<std::string, std::string>& map)
{
    Json::Value object(Json::objectValue);
    for (const auto& [key, value] : map) {
        object[key] = value;
    }
    return object;
}

template <typename Container>
static Json::Value toJsonArray(const Container& strings)
{
    Json::Value array(Json::arrayValue);
    for (const std::string& text : strings) {
        array.append(text);
    }
    return array;
}

Json::Value toJson(const std::list<std::string>& strings)
{
    return toJsonArray(strings);
}

Json::Value toJson(const std::vector<std::string>& strings)
{
    return toJsonArray(strings);
}

namespace {

bool randomBytes(unsigned char* out, size_t count)
{
    size_t filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(out + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        filled += static_cast<size_t>(got);
    }
    if (filled == count) {
        return true;
    }
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    while (filled < count) {
        const ssize_t got = read(fd, out + filled, count - filled);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            break;
        }
        filled += static_cast<size_t>(got);
    }
    close(fd);
    return filled == count;
}

} // namespace

std::string generateTimeBasedUuid()
{
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const uint64_t t = static_cast<uint64_t>(micros) * 10 + 0x01B21DD213814000ULL;
    unsigned char bytes[16];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(t >> (24 - 8 * i));
    }
    bytes[4] = static_cast<unsigned char>(t >> 40);
    bytes[5] = static_cast<unsigned char>(t >> 32);
    bytes[6] = static_cast<unsigned char>(((t >> 56) & 0x0F) + 0x10);
    bytes[7] = static_cast<unsigned char>(t >> 48);
    if (!randomBytes(bytes + 8, 8)) {
        Log::write(Log::Error, "FerroCppUtility", "No random source for a UUID");
        return {};
    }
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) + 0x80);
    return formatUuid(bytes, true);
}

std::string generateRandomUuid()
{
    unsigned char bytes[16];
    if (!randomBytes(bytes, 16)) {
        Log::write(Log::Error, "FerroCppUtility", "No random source for a UUID");
        return {};
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) + 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) + 0x80);
    return formatUuid(bytes, true);
}

std::string formatUuid(const unsigned char bytes[16], bool dashed)
{
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (dashed && (i == 4 || i == 6 || i == 8 || i == 10)) {
            text += '-';
        }
        text += toHexString(std::string(1, static_cast<char>(bytes[i])));
    }
    return text;
}

bool gzipCompress(const std::string& input, std::string& output, int level)
{
    output.clear();
    z_stream stream{};
    int result = deflateInit2(&stream, level, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
        Log::write(Log::Error, "FerroCppUtility", "Compression Failure. deflateInit2 failed with Error code : %d",
                   result);
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    unsigned char chunk[4096];
    do {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        result = deflate(&stream, Z_FINISH);
        output.append(reinterpret_cast<const char*>(chunk), sizeof(chunk) - stream.avail_out);
    } while (result == Z_OK);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        Log::write(Log::Error, "FerroCppUtility", "Compression Failure. deflate failed with Error code : %d", result);
        return false;
    }
    return true;
}

} // namespace Quarro::Ferro::Base
