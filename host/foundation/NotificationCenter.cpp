#include "foundation/NotificationCenter.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace host::foundation {

NotificationCenter& NotificationCenter::Default()
{
    static NotificationCenter sCenter;
    return sCenter;
}

NotificationCenter::Token NotificationCenter::AddObserver(const std::string& name, Handler handler)
{
    std::lock_guard<std::mutex> guard(mLock);
    const Token token = mNextToken++;
    mEntries.push_back({token, name, std::make_shared<Handler>(std::move(handler))});
    return token;
}

void NotificationCenter::RemoveObserver(Token token)
{
    std::vector<Entry> removed; // handlers are released outside the lock: they may remove others
    std::lock_guard<std::mutex> guard(mLock);
    auto keep =
        std::stable_partition(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.token != token; });
    std::move(keep, mEntries.end(), std::back_inserter(removed));
    mEntries.erase(keep, mEntries.end());
}

bool NotificationCenter::IsRegistered(Token token) const
{
    std::lock_guard<std::mutex> guard(mLock);
    return std::any_of(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.token == token; });
}

void NotificationCenter::Post(const std::string& name, const Dictionary& userInfo)
{
    std::vector<Entry> targets;
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (const Entry& entry : mEntries) {
            if (entry.name.empty() || entry.name == name) {
                targets.push_back(entry);
            }
        }
    }
    const Notification notification{name, userInfo};
    for (const Entry& entry : targets) {
        if (IsRegistered(entry.token)) {
            (*entry.handler)(notification);
        }
    }
}

} // namespace host::foundation
