// The general pasteboard: text through SDL's clipboard with a display, kept in memory when headless.
#pragma once

#include <mutex>
#include <string>

namespace host::uikit {

// Safe from any thread (mLock guards the in-memory text); the SDL clipboard is used only from
// the main thread, other threads fall back to the in-memory copy.
class Pasteboard
{
public:
    static Pasteboard& General();

    void SetString(const std::string& text);
    std::string GetString() const;

private:
    mutable std::mutex mLock;
    std::string mText;
};

} // namespace host::uikit
