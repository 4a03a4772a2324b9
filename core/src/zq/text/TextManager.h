// The engine's own text manager and the process-wide instance that engine code asks.
#pragma once

#include "zq/SystemShutdownItem.h"
#include "zq/ThreadLock.h"
#include "zq/stdc/basic_string.h"
#include "zq/text/ITextManager.h"

#include <map>
#include <string>

namespace zq {

// The engine's own manager. It holds no string tables of its own yet, so every key is
// missing; it registers with the shutdown registry, whose call drops the remembered
// missing-key texts.
class TextManager : public ITextManager, public SystemShutdownItem
{
public:
    // The engine's manager, created on first use; never null.
    static TextManager* GetInstance();

    using ITextManager::FindString;
    using ITextManager::GetString;
    const char* GetString(const char* key) override;
    const char* FindString(const char* key) override;
    void SetShowMissingStrings(bool show) override;
    bool GetShowMissingStrings() const override;

    void Shutdown() override;

private:
    TextManager() = default;

    // Guards the option and the remembered texts; GetString may run on any thread.
    mutable ThreadLock mLock;
    bool mbShowMissingStrings = false;
    // Missing-key texts, made once per key (map nodes keep the texts in place).
    std::map<std::string, quarrostl::string, std::less<>> mMissingTexts;
};

} // namespace zq
