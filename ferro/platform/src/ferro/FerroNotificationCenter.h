// The SDK's view of the platform's one default notification centre (the host's): SDK observers
// also hear what the host posts, and host observers hear the SDK's posts, each delivered
// synchronously on the posting thread.
#pragma once

#include "ferro/PlatformObject.h"
#include "foundation/Value.h"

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

    // Registering the same observer twice for a name delivers that name twice; an empty name
    // observes every notification.
    void addObserver(std::shared_ptr<FerroNotificationObserver> observer, const std::string& name);
    // Every registration of the observer, whatever the name.
    void removeObserver(const FerroNotificationObserver* observer);
    // Delivers on this thread before returning. A registration removed during the delivery
    // (also from inside a handler) receives nothing more. SDK observers get the user info as
    // posted; host observers get its host-value form.
    void postNotification(const std::string& name, PlatformObjectRef userInfo);

    // The user info's forms on either side: errors and other objects have no host form and are left out.
    static host::foundation::Dictionary toHostUserInfo(const PlatformObjectRef& userInfo);
    static PlatformObjectRef fromHostUserInfo(const host::foundation::Dictionary& userInfo);

private:
    struct Entry
    {
        const FerroNotificationObserver* observer;
        uint64_t token;
    };

    mutable std::mutex m_lock; // guards m_entries
    std::vector<Entry> m_entries;
};

} // namespace Quarro::Ferro
