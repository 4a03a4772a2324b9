#include "ferro/base/Log.h"

#include "ferro/FerroLog.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace Quarro::Ferro::Base {

namespace {

struct LogBuffer
{
    std::mutex lock; // guards text
    char text[16384];
};

// Made once, never destroyed: threads may log while the process ends.
std::shared_ptr<LogBuffer>& logBuffer()
{
    static auto* sBuffer = new std::shared_ptr<LogBuffer>(std::make_shared<LogBuffer>());
    return *sBuffer;
}

} // namespace

int64_t Log::threshold()
{
    return FerroLog::getComponent()->thresholdLevel();
}

void Log::write(int32_t level, const std::string& title, const char* format, ...)
{
    LogBuffer& buffer = *logBuffer();
    if (level < threshold()) {
        return;
    }
    std::lock_guard<std::mutex> guard(buffer.lock);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer.text, sizeof(buffer.text), format, arguments);
    va_end(arguments);
    writeMessage(level, title, buffer.text);
}

void Log::writeMessage(int32_t level, const std::string& title, const std::string& message)
{
    FerroLog::getComponent()->write(level, title, message);
}

} // namespace Quarro::Ferro::Base
