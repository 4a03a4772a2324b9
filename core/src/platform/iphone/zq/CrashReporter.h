// zq::CrashReporter: the thin layer over the crash-reporting client that the engine and the game log to.
#pragma once

#include "zq/stdc/basic_string.h"

#include <string>
#include <string_view>

// The client keeps a local report log, "crash-report.log" in the caches folder: one line per call,
// "start", "log: <text>", "user: <identifier>" or "value: <key> = <value>" (line breaks inside texts
// written as \n, backslashes as \\). Without the host environment there is no file and the calls
// write nothing. Every operation is safe from any thread (one lock guards the client) and never
// reports failure.
namespace zq::CrashReporter {

// Starts the client once, except on the oldest tablets ("iPad2,1" to "iPad2,7") and on systems
// before version 7; the hardware identifier ("hw.machine") and the system version come from the
// host's device profile.
void Start();
// Does nothing; kept for the tear-down's symmetry.
void Stop();
// While the logging switch is on, hands the text to the client's log as it is (never as a format).
void Log(const quarrostl::string& text);
// These reach the client whether or not Start started it.
void SetUserIdentifier(const quarrostl::string& identifier);
// A null value is stored as empty text.
void SetValue(const quarrostl::string& key, const char* value);
// The names other parts of the game use for SetValue.
inline void SetCustomKey(const quarrostl::string& key, const char* value)
{
    SetValue(key, value);
}
inline void SetKeyValue(const quarrostl::string& key, const char* value)
{
    SetValue(key, value);
}

// The process-wide logging switch: off at start; nothing in the engine turns it on.
void SetLoggingEnabled(bool enabled);
bool IsLoggingEnabled();

// Whether Start started the client in this process.
bool IsStarted();
// Whether Start leaves the client off on this hardware and system version.
bool IsSkipped(std::string_view machine, double systemVersion);
// The report log's path; empty without the host environment.
std::string GetReportPath();

} // namespace zq::CrashReporter
