// Turning the text of an HTTP date header into the engine's date-time.
#pragma once

#include "zq/stdc/DateTime.h"

#include <optional>

namespace zq {

// Parses text as libcurl's date parser does (RFC 1123, RFC 850 and asctime forms, English day and
// month names, "hh:mm:ss" or "hh:mm" times, zone names or numeric offsets). On success stores the
// Unix seconds plus 62135683200 as the date-time's seconds, keeping its nanoseconds, and returns
// it; given no date-time, returns a new one (nanoseconds 0) that the caller deletes. Returns null
// for null or a text that holds no date, leaving the given date-time unchanged. The second
// before the epoch (1969-12-31 23:59:59 GMT), which libcurl reports as the epoch itself,
// gets its own value. Any thread.
Quarro::StdC::DateTime* ParseHTTPDate(const char* text, Quarro::StdC::DateTime* dateTime);

// The same as a value: none for a text that holds no date.
std::optional<Quarro::StdC::DateTime> ParseHTTPDate(const char* text);

} // namespace zq
