// The game's text manager: string-table files searched front to back by 32-bit key hash.
#pragma once

#include "zq/IInputStream.h"
#include "zq/text/ITextManager.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace Pallo {

// 32-bit FNV-1 hash of a key folded to ASCII lower case; bytes of 0x80 and above enter
// sign-extended. The string tables store their keys hashed the same way.
uint32_t HashTextKey(const char* key);
uint32_t HashTextKey(std::string_view key);

// Installed once as the process's text manager before any string table loads. Table
// operations (LoadTable to SetShowMissingStrings) must not run while another thread looks
// texts up; the text-returning look-ups keep their result in a buffer private to the
// calling thread, valid until that thread's next text-returning call.
class CustomTextManager : public zq::ITextManager
{
public:
    // One string-table file; loaded exactly while mpRoot is set. Records are freed only
    // with the manager.
    struct TableFile
    {
        explicit TableFile(std::string path) : mPath(std::move(path)) {}

        // Loads the file once; a file that is missing, not named ".bin", shorter than 4
        // bytes or not a well-formed string table stays unloaded. Returns whether loaded.
        bool Load();
        // Takes bytes read elsewhere as this file's content; false (unloaded) when they
        // are not a well-formed string table.
        bool Adopt(zq::ByteVector bytes);
        void Unload();
        // The text of key inside this file, or null.
        const char* FindText(uint32_t key) const;

        zq::ByteVector mBytes;
        const uint8_t* mpRoot = nullptr;
        std::string mPath;
    };

    CustomTextManager() = default;
    ~CustomTextManager() override = default;
    CustomTextManager(const CustomTextManager&) = delete;
    CustomTextManager& operator=(const CustomTextManager&) = delete;

    const char* GetString(const zq::Symbol& key) override;
    const char* GetString(const char* key) override;
    const char* GetString(const quarrostl::string& key) override;
    const char* GetString(uint32_t hash) override;
    bool GetString(const zq::Symbol& key, quarrostl::string& out) override;
    bool GetString(const char* key, quarrostl::string& out) override;
    // Found: out holds the text, true. Missed: out is empty, or "*** %X ***" with the hash
    // while the show-missing flag is set; false.
    bool GetString(uint32_t hash, quarrostl::string& out) override;
    const char* GetText(const zq::Symbol& key) override;
    const char* GetText(const char* key) override;
    const char* GetText(const quarrostl::string& key) override;
    const char* GetText(uint32_t hash) override;
    // Puts the table (listed already or new) at the front and loads it.
    void LoadTable(const char* path) override;
    // Puts the table just before the anchor's table (the front when the anchor is not listed).
    void LoadPlatformTable(const char* path, const char* anchorPath) override;
    void ReloadAll() override;
    // Unloads the first listed table with this path (ignoring case); it stays listed.
    void UnloadTable(const char* path) override;
    void UnloadAll() override;
    void SetShowMissingStrings(bool show) override { mbShowMissingStrings = show; }
    bool GetShowMissingStrings() const override { return mbShowMissingStrings; }
    const char* FindString(const char* key) override;
    const char* FindString(uint32_t hash) override;

    // Table paths front to back (only the loaded ones when asked), for tests and diagnostics.
    std::list<std::string> GetTablePaths(bool loadedOnly = false) const;

private:
    using TableList = std::list<std::unique_ptr<TableFile>>;
    TableList::iterator FindTable(const char* path);
    static quarrostl::string& ThreadBuffer();

    bool mbShowMissingStrings = false;
    TableList mTables; // searched from the front
};

} // namespace Pallo
