// Collects what the SDK logs while a test runs, at a chosen threshold.
#pragma once

#include "ferro/FerroLog.h"
#include "foundation/Log.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace ferro_test {

struct LogLine
{
    int level;
    std::string title;
    std::string message;
};

class LogCapture
{
public:
    explicit LogCapture(int64_t threshold = 0)
    {
        // The system log would repeat every captured line on stderr.
        m_previousSink = host::foundation::SetLogSink([](std::string_view) {});
        Quarro::Ferro::FerroLog::getComponent()->setThresholdLevel(threshold);
        Quarro::Ferro::FerroLog::getComponent()->setLogCallback(
            [this](int level, const std::string& title, const std::string& message) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_lines.push_back({level, title, message});
            });
    }
    ~LogCapture()
    {
        Quarro::Ferro::FerroLog::getComponent()->setLogCallback({});
        Quarro::Ferro::FerroLog::getComponent()->setThresholdLevel(std::nullopt);
        host::foundation::SetLogSink(m_previousSink);
    }

    std::vector<LogLine> lines() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    // Whether any message contains text.
    bool contains(const std::string& text) const
    {
        auto all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const LogLine& line) { return line.message.find(text) != std::string::npos; });
    }
    size_t count(const std::string& text) const
    {
        auto all = lines();
        return std::count_if(all.begin(), all.end(),
                             [&](const LogLine& line) { return line.message.find(text) != std::string::npos; });
    }
    std::string all() const
    {
        std::string text;
        for (const auto& line : lines()) {
            text += line.title + "> " + line.message + "\n";
        }
        return text;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<LogLine> m_lines;
    std::function<void(std::string_view)> m_previousSink;
};

} // namespace ferro_test
