// The SDK's log call: one shared format buffer, the platform log's threshold and the entry trace.
#pragma once

#include <cstdint>
#include <string>

namespace Quarro::Ferro::Base {

class LogSource
{
public:
    virtual ~LogSource() = default;
    virtual std::string getLogSourceTitle() = 0;
};

class Log
{
public:
    enum Level : int32_t
    {
        All = 0,
        Verbose = 100,
        Debug = 200,
        Info = 300,
        Warn = 400,
        Error = 500,
        Fatal = 600,
        Silent = 700
    };

    // Formats only when level reaches the platform log's threshold; output is cut at 16383 characters.
    static void write(int32_t level, const std::string& title, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // A finished message, passed on as literal text.
    static void writeMessage(int32_t level, const std::string& title, const std::string& message);
    // The platform log's current threshold.
    static int64_t threshold();
};

} // namespace Quarro::Ferro::Base

// The entry trace every SDK method writes: its full signature and source line.
#define FERRO_LOG_ENTRY(level, title)                                                                                  \
    ::Quarro::Ferro::Base::Log::write((level), (title), "%s [Line %d] called...", __PRETTY_FUNCTION__, __LINE__)
