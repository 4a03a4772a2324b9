// Log lines of the host stand-ins: stderr or a test's sink, one line at a time.
#include "foundation/Log.h"

#include "foundation/String.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace host::foundation {

namespace {

// gLogLock guards gSink and keeps lines whole.
std::mutex gLogLock;
std::function<void(std::string_view)> gSink;

} // namespace

void Log(std::string_view text)
{
    std::lock_guard lock(gLogLock);
    if (gSink) {
        gSink(text);
        return;
    }
    // Lines quote outside text (paths, URLs, names); a terminal must not take it for control codes.
    const std::string printable = ToPrintable(text);
    std::fprintf(stderr, "[host] %s\n", printable.c_str());
}

void Logf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Log(buffer);
}

std::function<void(std::string_view)> SetLogSink(std::function<void(std::string_view)> sink)
{
    std::lock_guard lock(gLogLock);
    auto previous = std::move(gSink);
    gSink = std::move(sink);
    return previous;
}

} // namespace host::foundation
