// Collects what the SDK logs while a test runs, at a chosen threshold.
#pragma once

#include "ferro/FerroLog.h"

#include <algorithm>
#include <memory>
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
        Quarro::Ferro::FerroLog::getComponent()->setThresholdLevel(threshold);
        // Shared with the callback: a pool thread may still be inside it after this capture ends.
        auto state = m_state;
        Quarro::Ferro::FerroLog::getComponent()->setLogCallback(
            [state](int level, const std::string& title, const std::string& message) {
                std::lock_guard<std::mutex> guard(state->lock);
                state->lines.push_back({level, title, message});
            });
    }
    ~LogCapture()
    {
        Quarro::Ferro::FerroLog::getComponent()->setLogCallback({});
        Quarro::Ferro::FerroLog::getComponent()->setThresholdLevel(std::nullopt);
    }

    std::vector<LogLine> lines() const
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        return m_state->lines;
    }
    // Whether any message contains text.
    bool contains(const std::string& text) const
    {
        auto all = lines();
        return std::any_of(all.begin(), all.end(),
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
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->lines.clear();
    }

private:
    struct State
    {
        std::mutex lock; // guards lines
        std::vector<LogLine> lines;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace ferro_test
