// The engine's text-manager interface: localised texts by key, key object or 32-bit key hash.
#pragma once

#include "zq/Symbol.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>

namespace zq {

// Localised texts. Text-returning forms never return null; their texts stay valid as each
// implementation says (the engine's own manager: until its tables are unloaded; the game's:
// until the calling thread's next text-returning call). The key-object forms only supply
// the key's characters. The hash forms take the 32-bit key hash of managers that key their
// tables by hash; a manager that keys by name answers them as missing (empty text, false,
// empty text, null). Operations in declaration order are the interface's slots.
class ITextManager
{
public:
    virtual ~ITextManager() = default;

    virtual const char* GetString(const Symbol& key) { return GetString(key.c_str()); }
    // The text of key, or, when it has none, a visible placeholder while the show-missing
    // option is on and the empty text otherwise. A null key counts as "".
    virtual const char* GetString(const char* key) = 0;
    virtual const char* GetString(const quarrostl::string& key) { return GetString(key.c_str()); }
    virtual const char* GetString(uint32_t /*hash*/) { return ""; }
    virtual bool GetString(const Symbol& key, quarrostl::string& out) { return GetString(key.c_str(), out); }
    // Replaces out with the text of key and returns true; on a miss out holds what the
    // text-returning form gives (empty or the placeholder) and the result is false.
    virtual bool GetString(const char* key, quarrostl::string& out);
    virtual bool GetString(uint32_t hash, quarrostl::string& out);

    virtual const char* GetText(const Symbol& key) { return GetString(key); }
    virtual const char* GetText(const char* key) { return GetString(key); }
    virtual const char* GetText(const quarrostl::string& key) { return GetString(key); }
    virtual const char* GetText(uint32_t hash) { return GetString(hash); }

    // String-table management; a manager without tables ignores these.
    virtual void LoadTable(const char* /*path*/) {}
    // Loads the table at path and places it to be searched just before the anchor's table.
    virtual void LoadPlatformTable(const char* /*path*/, const char* /*anchorPath*/) {}
    virtual void ReloadAll() {}
    virtual void UnloadTable(const char* /*path*/) {}
    virtual void UnloadAll() {}

    virtual void SetShowMissingStrings(bool show) = 0;
    virtual bool GetShowMissingStrings() const = 0;

    // The text of key, or null when it has none.
    virtual const char* FindString(const char* key) = 0;
    virtual const char* FindString(uint32_t /*hash*/) { return nullptr; }

    // The installed manager; when none is installed, the engine's own TextManager is created,
    // installed and returned. Any thread.
    static ITextManager* GetInstance();
    // Installs manager as the process-wide one only when none is installed yet (the caller
    // keeps it alive for the rest of the process).
    static void InstallIfNone(ITextManager* manager);
};

} // namespace zq
