// Byte and text helpers of the SDK: HMAC, Base64, times, URL coding, query strings, hexadecimal text,
// JSON from maps and lists, UUIDs and gzip.
#pragma once

#include "ferro/base/Json.h"

#include <ctime>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Quarro::Ferro::Base {

class FerroCppUtility
{
public:
    enum HmacKind
    {
        HmacSha1 = 0,
        HmacSha256 = 1,
        HmacSha512 = 2,
        HmacMd5 = 3
    };
    // The raw code; empty for an unknown kind.
    static std::string hmac(int kind, const std::string& data, const std::string& key);
    // Standard alphabet, "=" padding, no line breaks.
    static std::string base64Encode(const std::string& bytes);
};

// libcurl's process-wide set-up, done once whichever user comes first.
void ensureCurlGlobalInit();

// A missing or unreadable time.
inline constexpr time_t kInvalidTime = static_cast<time_t>(-2147483648LL);

// UTC fields written with strftime conversions; empty when writing fails.
std::string formatTime(time_t time, const std::string& format);
// Base64 with "-" and "_" for "+" and "/", without padding.
std::string base64UrlEncode(const std::string& bytes);
std::string getTimeZoneAbbreviation();
// The fields read as UTC; kInvalidTime when the text does not match the format.
time_t parseTime(const std::string& text, const std::string& format);
// An HTTP date; -1 when the text is not one.
time_t parseHttpDate(const std::string& text);
// Every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string urlEncode(const std::string& text);
// %XX to the byte; "+" stays "+".
std::string urlDecode(const std::string& text);
// key=value pairs (keys of word characters, "+" and "%"), both URL-decoded; the last of a key wins.
std::map<std::string, std::string> parseQueryString(const std::string& text);
std::string toHexString(const std::string& bytes);
Json::Value toJson(const std::map<std::string, std::string>& map);
Json::Value toJson(const std::list<std::string>& strings);
Json::Value toJson(const std::vector<std::string>& strings);
// Version 1 layout; the clock sequence and node bits come from the system's random source.
std::string generateTimeBasedUuid();
// Version 4; all 122 random bits from the system's random source. Empty if it cannot be read.
std::string generateRandomUuid();
std::string formatUuid(const unsigned char bytes[16], bool dashed);
// A gzip stream of input at the level; false (logged) when zlib fails.
bool gzipCompress(const std::string& input, std::string& output, int level);

} // namespace Quarro::Ferro::Base
