// The game's text manager: its ordered list of string tables and the per-thread result buffers.
#include "core_plus/CustomTextManager.h"

#include "zq/IThread.h"
#include "zq/ThreadLocal.h"
#include "zq/stdc/FNV.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Pallo {

namespace {

bool SamePathIgnoringCase(const std::string& a, const char* b)
{
    const size_t length = std::strlen(b);
    if (a.size() != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Gives each thread its own result buffer, freed when the thread ends: by the engine's
// thread-exit event on engine threads, by the slot's destructor on any other thread.
class CustomTextThreadManager
{
public:
    static CustomTextThreadManager& Get()
    {
        static CustomTextThreadManager instance; // thread-safe one-time creation
        return instance;
    }

    quarrostl::string& Buffer()
    {
        auto* buffer = static_cast<quarrostl::string*>(mKey.Get());
        if (!buffer) {
            buffer = new quarrostl::string();
            mKey.Set(buffer);
        }
        return *buffer;
    }

private:
    CustomTextThreadManager() : mKey([](void* buffer) { delete static_cast<quarrostl::string*>(buffer); })
    {
        mpExitSubscription = zq::IThread::SubscribeThreadExit([this](unsigned long) {
            delete static_cast<quarrostl::string*>(mKey.Get());
            mKey.Set(nullptr);
        });
    }
    ~CustomTextThreadManager() { zq::IThread::ReleaseThreadExitSubscription(mpExitSubscription); }

    zq::ThreadLocal mKey;
    zq::thalo::EventBinder* mpExitSubscription = nullptr;
};

} // namespace

uint32_t HashTextKey(const char* key)
{
    return Quarro::StdC::FNV1String32(key, Quarro::StdC::kFNV32OffsetBasis, Quarro::StdC::kFNVCaseLower);
}

uint32_t HashTextKey(std::string_view key)
{
    return HashTextKey(std::string(key).c_str());
}

quarrostl::string& CustomTextManager::ThreadBuffer()
{
    return CustomTextThreadManager::Get().Buffer();
}

const char* CustomTextManager::GetString(const zq::Symbol& key)
{
    return GetString(key.c_str());
}

const char* CustomTextManager::GetString(const char* key)
{
    return GetString(HashTextKey(key));
}

const char* CustomTextManager::GetString(const quarrostl::string& key)
{
    return GetString(key.c_str());
}

const char* CustomTextManager::GetString(uint32_t hash)
{
    quarrostl::string& buffer = ThreadBuffer();
    GetString(hash, buffer);
    return buffer.c_str();
}

bool CustomTextManager::GetString(const zq::Symbol& key, quarrostl::string& out)
{
    return GetString(key.c_str(), out);
}

bool CustomTextManager::GetString(const char* key, quarrostl::string& out)
{
    return GetString(HashTextKey(key), out);
}

bool CustomTextManager::GetString(uint32_t hash, quarrostl::string& out)
{
    if (const char* text = FindString(hash)) {
        out = text;
        return true;
    }
    out.clear();
    if (mbShowMissingStrings) {
        char placeholder[32];
        std::snprintf(placeholder, sizeof placeholder, "*** %X ***", hash);
        out = placeholder;
    }
    return false;
}

const char* CustomTextManager::GetText(const zq::Symbol& key)
{
    return GetText(key.c_str());
}

const char* CustomTextManager::GetText(const char* key)
{
    return GetText(HashTextKey(key));
}

const char* CustomTextManager::GetText(const quarrostl::string& key)
{
    return GetText(key.c_str());
}

const char* CustomTextManager::GetText(uint32_t hash)
{
    return GetString(hash);
}

const char* CustomTextManager::FindString(const char* key)
{
    return FindString(HashTextKey(key));
}

const char* CustomTextManager::FindString(uint32_t hash)
{
    for (const auto& table : mTables) {
        if (const char* text = table->FindText(hash)) {
            return text;
        }
    }
    return nullptr;
}

CustomTextManager::TableList::iterator CustomTextManager::FindTable(const char* path)
{
    for (auto it = mTables.begin(); it != mTables.end(); ++it) {
        if (SamePathIgnoringCase((*it)->mPath, path)) {
            return it;
        }
    }
    return mTables.end();
}

void CustomTextManager::LoadTable(const char* path)
{
    if (!path) {
        return;
    }
    auto found = FindTable(path);
    if (found != mTables.end()) {
        mTables.splice(mTables.begin(), mTables, found);
    } else {
        mTables.push_front(std::make_unique<TableFile>(path));
    }
    mTables.front()->Load();
}

void CustomTextManager::LoadPlatformTable(const char* path, const char* anchorPath)
{
    if (!path) {
        return;
    }
    std::unique_ptr<TableFile> record;
    auto found = FindTable(path);
    if (found != mTables.end()) {
        record = std::move(*found);
        mTables.erase(found);
    } else {
        record = std::make_unique<TableFile>(path);
    }
    record->Load();
    auto anchor = anchorPath ? FindTable(anchorPath) : mTables.end();
    if (anchor == mTables.end()) {
        anchor = mTables.begin();
    }
    mTables.insert(anchor, std::move(record));
}

void CustomTextManager::ReloadAll()
{
    for (auto& table : mTables) {
        table->Unload();
        table->Load();
    }
}

void CustomTextManager::UnloadTable(const char* path)
{
    if (!path) {
        return;
    }
    auto found = FindTable(path);
    if (found != mTables.end()) {
        (*found)->Unload();
    }
}

void CustomTextManager::UnloadAll()
{
    for (auto& table : mTables) {
        table->Unload();
    }
}

std::list<std::string> CustomTextManager::GetTablePaths(bool loadedOnly) const
{
    std::list<std::string> paths;
    for (const auto& table : mTables) {
        if (loadedOnly && !table->mpRoot) {
            continue;
        }
        paths.push_back(table->mPath);
    }
    return paths;
}

} // namespace Pallo
