// The text manager: localised texts by key, and the process-wide instance that engine code asks.
#pragma once

#include "zq/SystemShutdownItem.h"
#include "zq/ThreadLock.h"
#include "zq/stdc/basic_string.h"

#include <map>
#include <string>

namespace zq {

// Localised texts by key. Returned texts stay valid until the manager's tables are unloaded.
class ITextManager
{
public:
    virtual ~ITextManager() = default;

    // The text of key, or, when it has none, "XXXXX[key]XXXXX" while the show-missing option is
    // on and the empty text otherwise. A null key counts as "". Never null.
    virtual const char* GetString(const char* key) = 0;
    // The text of key, or null when it has none.
    virtual const char* FindString(const char* key) = 0;
    virtual void SetShowMissingStrings(bool show) = 0;
    virtual bool GetShowMissingStrings() const = 0;

    // The installed manager; when none is installed, the engine's own TextManager is created,
    // installed and returned. Any thread.
    static ITextManager* GetInstance();
    // Installs manager as the process-wide one only when none is installed yet (the caller
    // keeps it alive for the rest of the process).
    static void InstallIfNone(ITextManager* manager);
};

// The engine's own manager. It holds no string tables of its own yet, so every key is
// missing; it registers with the shutdown registry, whose call drops the remembered
// missing-key texts.
class TextManager : public ITextManager, public SystemShutdownItem
{
public:
    // The engine's manager, created on first use; never null.
    static TextManager* GetInstance();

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
