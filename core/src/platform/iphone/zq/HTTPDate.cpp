// HTTP dates through libcurl's date parser.
#include "zq/HTTPDate.h"

#include <curl/curl.h>

namespace zq {

std::optional<Quarro::StdC::DateTime> ParseHTTPDate(const char* text)
{
    if (text == nullptr) {
        return std::nullopt;
    }
    // libcurl answers -1 for a text that holds no date (and so also for 23:59:59 on the last day
    // of 1969, which no server sends).
    const time_t unixSeconds = curl_getdate(text, nullptr);
    if (unixSeconds == static_cast<time_t>(-1)) {
        return std::nullopt;
    }
    return Quarro::StdC::DateTime(static_cast<int64_t>(unixSeconds) + Quarro::StdC::DateTime::kUnixEpochSeconds);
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
