// The SDK's application life-cycle component: platform application notifications become SDK
// events, forwarded to the core and fanned out to the registered observers. Main thread.
#pragma once

#include "ferro/FerroApplicationLifeCycle.h"
#include "ferro/FerroBase.h"
#include "foundation/NotificationCenter.h"

#include <memory>
#include <vector>

namespace Quarro::Ferro {

class FerroBaseCore;

// Every operation is optional: the defaults do nothing and handle no URL.
class FerroApplicationLifecycleObserver
{
public:
    virtual ~FerroApplicationLifecycleObserver() = default;
    virtual void onApplicationLaunchWithOptions(const host::foundation::Dictionary& options) { (void)options; }
    virtual void onApplicationTerminate() {}
    virtual void onApplicationForeground() {}
    virtual void onApplicationBackground() {}
    virtual void onApplicationActive() {}
    virtual void onApplicationInactive() {}
    virtual void onApplicationOpenedByUrl(const std::string& url, const std::optional<std::string>& sourceApplication,
                                          const host::foundation::Value* annotation)
    {
        (void)url, (void)sourceApplication, (void)annotation;
    }
    // True when the observer handled the URL; the first that does ends the search.
    virtual bool handleApplicationOpenedByUrl(const std::string& url,
                                              const std::optional<std::string>& sourceApplication,
                                              const host::foundation::Value* annotation)
    {
        (void)url, (void)sourceApplication, (void)annotation;
        return false;
    }
    // The payload with "app.resume.pn" added.
    virtual void onPushNotificationReceivedWithUserInfo(const host::foundation::Dictionary& userInfo)
    {
        (void)userInfo;
    }
};

class FerroApplicationLifeCycleImpl : public FerroComponent, public FerroApplicationLifeCycle
{
public:
    static constexpr const char* kComponentId = "com.quarro.ferro.applicationlifecycle";

    // Subscribes to the platform's application notifications at once, so the launch is heard
    // even though the core is made before the application finishes launching.
    explicit FerroApplicationLifeCycleImpl(FerroBaseCore* core);
    ~FerroApplicationLifeCycleImpl() override;

    std::string getComponentId() const override { return kComponentId; }
    void setup() override;
    void teardown() override;

    void registerApplicationLifecycleObserver(std::shared_ptr<FerroApplicationLifecycleObserver> observer);
    // Every occurrence.
    void unregisterApplicationLifecycleObserver(const FerroApplicationLifecycleObserver* observer);
    size_t observerCount() const { return m_observers.size(); }
    bool isObserverRegistered(const FerroApplicationLifecycleObserver* observer) const;

    void notifyApplicationLaunch(const host::foundation::Dictionary& options);
    void notifyApplicationTerminate();
    void notifyApplicationForeground();
    void notifyApplicationBackground();
    void notifyApplicationActive();
    void notifyApplicationInactive();

    bool notifyApplicationOpenedByUrlWithApplication(host::uikit::Application* application, const std::string& url,
                                                     const std::optional<std::string>& sourceApplication,
                                                     const host::foundation::Value* annotation) override;
    // "app.resume.pn" is "TRUE" unless the application is active (the user opened it through
    // the notification). The caller's dictionary is not changed.
    void notifyPushNotificationReceivedWithApplication(host::uikit::Application* application,
                                                       const host::foundation::Dictionary& userInfo) override;

    // Switching it off unsubscribes from the platform notifications; the notify operations still work.
    void useOSNotification(bool use);
    bool isUsingOSNotification() const { return m_useOSNotification; }

private:
    void hookNotification();
    void unhookNotification();
    template <typename F>
    void forEachObserver(F&& call);

    FerroBaseCore* m_core; // outlives this component: the core owns it
    std::vector<std::shared_ptr<FerroApplicationLifecycleObserver>> m_observers;
    std::vector<host::foundation::NotificationCenter::Token> m_tokens;
    bool m_useOSNotification = true;
};

} // namespace Quarro::Ferro
