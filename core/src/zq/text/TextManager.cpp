// The installed text manager and the engine's own manager with its missing-key texts.
#include "zq/text/TextManager.h"

#include <atomic>

namespace zq {

namespace {

std::atomic<ITextManager*> gInstalled{nullptr};

class LockScope
{
public:
    explicit LockScope(ThreadLock& lock) : mLock(lock) { mLock.Lock(); }
    ~LockScope() { mLock.Unlock(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    ThreadLock& mLock;
};

} // namespace

ITextManager* ITextManager::GetInstance()
{
    if (ITextManager* manager = gInstalled.load(std::memory_order_acquire)) {
        return manager;
    }
    InstallIfNone(TextManager::GetInstance());
    return gInstalled.load(std::memory_order_acquire);
}

void ITextManager::InstallIfNone(ITextManager* manager)
{
    ITextManager* expected = nullptr;
    gInstalled.compare_exchange_strong(expected, manager, std::memory_order_acq_rel);
}

bool ITextManager::GetString(const char* key, quarrostl::string& out)
{
    if (const char* text = FindString(key)) {
        out = text;
        return true;
    }
    out = GetString(key);
    return false;
}

bool ITextManager::GetString(uint32_t, quarrostl::string& out)
{
    out.clear();
    return false;
}

TextManager* TextManager::GetInstance()
{
    // Never deleted: engine code may ask for texts until the process ends.
    static TextManager* instance = new TextManager();
    return instance;
}

const char* TextManager::FindString(const char*)
{
    return nullptr; // no string tables are loaded
}

const char* TextManager::GetString(const char* key)
{
    if (const char* text = FindString(key)) {
        return text;
    }
    LockScope lock(mLock);
    if (!mbShowMissingStrings) {
        return "";
    }
    const std::string_view name = key ? key : "";
    auto found = mMissingTexts.find(name);
    if (found == mMissingTexts.end()) {
        quarrostl::string text = "XXXXX[";
        text.append(name);
        text.append("]XXXXX");
        found = mMissingTexts.emplace(std::string(name), std::move(text)).first;
    }
    return found->second.c_str();
}

void TextManager::SetShowMissingStrings(bool show)
{
    LockScope lock(mLock);
    mbShowMissingStrings = show;
}

bool TextManager::GetShowMissingStrings() const
{
    LockScope lock(mLock);
    return mbShowMissingStrings;
}

void TextManager::Shutdown()
{
    LockScope lock(mLock);
    mMissingTexts.clear();
}

} // namespace zq
