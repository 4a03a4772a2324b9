#include "ferro/base/NotificationListener.h"

#include "ferro/FerroNotificationCenter.h"
#include "ferro/base/BridgeConversions.h"

#include <memory>
#include <mutex>

namespace Quarro::Ferro::Base {

struct NotificationListenerBridge
{
    std::mutex lock; // guards observer
    std::shared_ptr<FerroNotificationObserver> observer;
};

namespace {
void deleteBridge(NotificationListenerBridge* bridge)
{
    delete bridge;
}
} // namespace

// The observer the notification centre calls. It shares the listener's cell: while registered the
// cell holds the observer and the observer a share of the cell, until removeListener.
class FerroBridgeNotificationListener : public FerroNotificationObserver
{
public:
    FerroBridgeNotificationListener(const NotificationListener::Callback& callback,
                                    const SharedPointer<NotificationListenerBridge>& listener)
        : m_callback(callback), m_listener(listener)
    {}

    void onNotificationReceived(const FerroNotification& notification) override
    {
        if (!m_callback) {
            return;
        }
        const Json::Value payload =
            Bridge::convertDictionary(notification.userInfo ? notification.userInfo->asDictionary() : nullptr);
        NotificationListener fired;
        fired.m_bridge = m_listener;
        m_callback(notification.name, payload, fired);
    }

private:
    NotificationListener::Callback m_callback;
    SharedPointer<NotificationListenerBridge> m_listener;
};

NotificationListener::NotificationListener() : m_bridge(new NotificationListenerBridge, deleteBridge) {}

NotificationListener::NotificationListener(Callback callback) : NotificationListener()
{
    m_callback = std::move(callback);
}

void NotificationListener::addListener(const std::string& name, NotificationListener listener)
{
    std::shared_ptr<FerroNotificationObserver> observer;
    {
        std::lock_guard<std::mutex> guard(listener.m_bridge->lock);
        if (!listener.m_bridge->observer) {
            listener.m_bridge->observer =
                std::make_shared<FerroBridgeNotificationListener>(listener.m_callback, listener.m_bridge);
        }
        observer = listener.m_bridge->observer;
    }
    FerroNotificationCenter::defaultCenter().addObserver(observer, name);
}

void NotificationListener::removeListener(NotificationListener listener)
{
    std::shared_ptr<FerroNotificationObserver> observer;
    {
        std::lock_guard<std::mutex> guard(listener.m_bridge->lock);
        observer = std::move(listener.m_bridge->observer);
    }
    if (observer) {
        FerroNotificationCenter::defaultCenter().removeObserver(observer.get());
    }
}

void NotificationListener::postNotification(const std::string& name, const Json::Value& payload)
{
    FerroNotificationCenter::defaultCenter().postNotification(name, payload.isObject() ? Bridge::convertJson(payload)
                                                                                       : nullptr);
}

bool NotificationListener::isRegistered() const
{
    std::lock_guard<std::mutex> guard(m_bridge->lock);
    return static_cast<bool>(m_bridge->observer);
}

} // namespace Quarro::Ferro::Base
