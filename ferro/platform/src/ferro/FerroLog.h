// The SDK's platform log component: one threshold, the system log and an optional log callback.
#pragma once

#include "ferro/FerroBase.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace Quarro::Ferro {

class FerroLog : public FerroComponent
{
public:
    static constexpr const char* kComponentId = "com.quarro.ferro.log";
    std::string getComponentId() const override { return kComponentId; }

    using Callback = std::function<void(int level, const std::string& title, const std::string& message)>;

    static FerroLog* getComponent();

    // The configured "Level" when set (setThresholdLevel), else 100 in the "int" and "stage"
    // configurations and 500 in all others. Any thread.
    int64_t thresholdLevel() const;
    // Replaces the configured level; nullopt returns to the configuration's default.
    void setThresholdLevel(std::optional<int64_t> level);
    // "all", "verbose", ... "silent" (any case) or a decimal number; nullopt for anything else.
    static std::optional<int64_t> parseLevel(const std::string& text);

    // The message is literal text. Below the threshold only an installed callback sees it.
    void write(int level, const std::string& title, const std::string& message);

    // Receives every written message, whatever its level. Empty removes it. Returns the previous one.
    Callback setLogCallback(Callback callback);

private:
    mutable std::mutex m_lock; // guards both fields
    std::optional<int64_t> m_level;
    Callback m_callback;
};

} // namespace Quarro::Ferro
