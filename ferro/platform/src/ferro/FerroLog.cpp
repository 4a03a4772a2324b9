#include "ferro/FerroLog.h"

#include "ferro/FerroBase.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Quarro::Ferro {

FerroLog* FerroLog::getComponent()
{
    static FerroLog sLog;
    return &sLog;
}

int64_t FerroLog::thresholdLevel() const
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_level) {
            return *m_level;
        }
    }
    const int configuration = FerroBase::getConfiguration();
    return (configuration == 1 || configuration == 2) ? 100 : 500;
}

void FerroLog::setThresholdLevel(std::optional<int64_t> level)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_level = level;
}

std::optional<int64_t> FerroLog::parseLevel(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, int64_t> kKeywords[] = {{"all", 0},     {"verbose", 100}, {"debug", 200},
                                                                {"info", 300},  {"warn", 400},    {"error", 500},
                                                                {"fatal", 600}, {"silent", 700}};
    for (const auto& [word, level] : kKeywords) {
        if (lower == word) {
            return level;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0') {
        return std::nullopt;
    }
    return value;
}

void FerroLog::write(int level, const std::string& title, const std::string& message)
{
    Callback callback;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        callback = m_callback;
    }
    if (level >= thresholdLevel()) {
        host::foundation::Log(title + "> " + message);
    }
    if (callback) {
        callback(level, title, message);
    }
}

FerroLog::Callback FerroLog::setLogCallback(Callback callback)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::swap(callback, m_callback);
    return callback;
}

} // namespace Quarro::Ferro
