// HTTP dates through libcurl's date parser.
#include "zq/HTTPDate.h"

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace zq {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads one or two digits at `at`, not followed by a third.
bool ReadTimeField(const std::string& text, size_t& at, int& value)
{
    if (at >= text.size() || !IsDigit(text[at])) {
        return false;
    }
    value = text[at++] - '0';
    if (at < text.size() && IsDigit(text[at])) {
        value = value * 10 + (text[at++] - '0');
    }
    return at >= text.size() || !IsDigit(text[at]);
}

// The first "h:mm" or "h:mm:ss" (fields of one or two digits) in text: where it starts and
// ends, and its seconds since midnight.
bool FindTimeOfDay(const std::string& text, size_t& begin, size_t& end, bool& hasSeconds, int64_t& seconds)
{
    for (size_t start = 0; start < text.size(); ++start) {
        if (!IsDigit(text[start]) || (start > 0 && IsDigit(text[start - 1]))) {
            continue;
        }
        size_t at = start;
        int hours = 0;
        int minutes = 0;
        int secs = 0;
        if (!ReadTimeField(text, at, hours) || at >= text.size() || text[at] != ':' ||
            !ReadTimeField(text, ++at, minutes)) {
            continue;
        }
        hasSeconds = at < text.size() && text[at] == ':';
        if (hasSeconds && !ReadTimeField(text, ++at, secs)) {
            continue;
        }
        begin = start;
        end = at;
        seconds = hours * int64_t{3600} + minutes * 60 + secs;
        return true;
    }
    return false;
}

// libcurl answers -1 for a text that holds no date, so it turns the one real answer of -1
// (1969-12-31 23:59:59 GMT, or the same instant in another zone) into 0, the epoch's. The
// answer moves with the text's time of day, so the text is parsed again with its time moved
// six hours (away from midnight): that answer is unambiguous, and moving back gives which of
// the two seconds the text named. Anything inconsistent gives none.
std::optional<int64_t> ResolveEpochFold(const char* text)
{
    std::string probe(text);
    size_t begin = 0;
    size_t end = 0;
    bool hasSeconds = false;
    int64_t timeOfDay = 0;
    if (!FindTimeOfDay(probe, begin, end, hasSeconds, timeOfDay)) {
        // Without a time (midnight) only whole minutes of zone offset move the answer, so
        // it cannot be -1.
        return 0;
    }
    constexpr int64_t kShift = 6 * 3600;
    const int64_t shift = timeOfDay < 12 * 3600 ? kShift : -kShift;
    const int64_t moved = timeOfDay + shift;
    char replacement[16];
    if (hasSeconds) {
        std::snprintf(replacement, sizeof replacement, "%02d:%02d:%02d", static_cast<int>(moved / 3600),
                      static_cast<int>(moved / 60 % 60), static_cast<int>(moved % 60));
    } else {
        std::snprintf(replacement, sizeof replacement, "%02d:%02d", static_cast<int>(moved / 3600),
                      static_cast<int>(moved / 60 % 60));
    }
    probe.replace(begin, end - begin, replacement);
    const time_t answer = curl_getdate(probe.c_str(), nullptr);
    if (answer == static_cast<time_t>(-1)) {
        return std::nullopt;
    }
    const int64_t original = static_cast<int64_t>(answer) - shift;
    if (original != 0 && original != -1) {
        return std::nullopt;
    }
    return original;
}

} // namespace

std::optional<Quarro::StdC::DateTime> ParseHTTPDate(const char* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    const time_t answer = curl_getdate(text, nullptr);
    if (answer == static_cast<time_t>(-1)) {
        return std::nullopt;
    }
    int64_t unixSeconds = static_cast<int64_t>(answer);
    if (unixSeconds == 0) {
        const std::optional<int64_t> resolved = ResolveEpochFold(text);
        if (!resolved) {
            return std::nullopt;
        }
        unixSeconds = *resolved;
    }
    return Quarro::StdC::DateTime(unixSeconds + Quarro::StdC::DateTime::kUnixEpochSeconds);
}

Quarro::StdC::DateTime* ParseHTTPDate(const char* text, Quarro::StdC::DateTime* dateTime)
{
    std::optional<Quarro::StdC::DateTime> parsed = ParseHTTPDate(text);
    if (!parsed) {
        return nullptr;
    }
    if (dateTime == nullptr) {
        return new Quarro::StdC::DateTime(*parsed);
    }
    *dateTime = Quarro::StdC::DateTime(parsed->GetSeconds(), dateTime->GetNanoseconds());
    return dateTime;
}

} // namespace zq
