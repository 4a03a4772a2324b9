// Log lines of the host stand-ins: one prefixed line on stderr, or into a sink a test installs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace host::foundation {

// Any thread. Writes "[host] " + text + newline to stderr, or hands the text (without prefix and
// newline) to the installed sink. Lines from several threads never interleave.
void Log(std::string_view text);

// printf-style convenience over Log.
void Logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the destination of Log; an empty function restores stderr. Returns the previous sink.
// Call it while no other thread logs (tests set it up in their fixture).
std::function<void(std::string_view)> SetLogSink(std::function<void(std::string_view)> sink);

} // namespace host::foundation
