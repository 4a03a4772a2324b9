// The platform's default notification centre: named notifications delivered synchronously on the
// posting thread to every observer registered for the name.
#pragma once

#include "ferro/PlatformObject.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quarro::Ferro {

struct FerroNotification
{
    std::string name;
    PlatformObjectRef userInfo; // a dictionary, or null for none
};

class FerroNotificationObserver
{
public:
    virtual ~FerroNotificationObserver() = default;
    virtual void onNotificationReceived(const FerroNotification& notification) = 0;
};

class FerroNotificationCenter
{
public:
    static FerroNotificationCenter& defaultCenter();

    // Registering the same observer twice for a name delivers that name twice.
    void addObserver(std::shared_ptr<FerroNotificationObserver> observer, const std::string& name);
    // Every registration of the observer, whatever the name.
    void removeObserver(const FerroNotificationObserver* observer);
    // Delivers on this thread before returning. A registration removed during the delivery
    // (also from inside a handler) receives nothing more.
    void postNotification(const std::string& name, PlatformObjectRef userInfo);

private:
    struct Entry
    {
        uint64_t id;
        std::string name;
        std::shared_ptr<FerroNotificationObserver> observer;
    };
    bool isRegistered(uint64_t id) const;

    mutable std::mutex m_lock; // guards both fields
    std::vector<Entry> m_entries;
    uint64_t m_nextId = 1;
};

} // namespace Quarro::Ferro
