#include "ferro/FerroNotificationCenter.h"

#include <algorithm>

namespace Quarro::Ferro {

FerroNotificationCenter& FerroNotificationCenter::defaultCenter()
{
    static FerroNotificationCenter sCenter;
    return sCenter;
}

void FerroNotificationCenter::addObserver(std::shared_ptr<FerroNotificationObserver> observer, const std::string& name)
{
    if (!observer) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(Entry{m_nextId++, name, std::move(observer)});
}

void FerroNotificationCenter::removeObserver(const FerroNotificationObserver* observer)
{
    std::vector<Entry> removed; // observers are released outside the lock
    std::lock_guard<std::mutex> guard(m_lock);
    auto keep = std::stable_partition(m_entries.begin(), m_entries.end(),
                                      [observer](const Entry& e) { return e.observer.get() != observer; });
    std::move(keep, m_entries.end(), std::back_inserter(removed));
    m_entries.erase(keep, m_entries.end());
}

bool FerroNotificationCenter::isRegistered(uint64_t id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return std::any_of(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
}

void FerroNotificationCenter::postNotification(const std::string& name, PlatformObjectRef userInfo)
{
    std::vector<Entry> targets;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Entry& entry : m_entries) {
            if (entry.name == name) {
                targets.push_back(entry);
            }
        }
    }
    const FerroNotification notification{name, std::move(userInfo)};
    for (const Entry& entry : targets) {
        if (isRegistered(entry.id)) {
            entry.observer->onNotificationReceived(notification);
        }
    }
}

} // namespace Quarro::Ferro
