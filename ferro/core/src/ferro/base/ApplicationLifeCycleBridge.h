// The portable side of the application life cycle: portable objects hear launch, suspend,
// resume, quit, opened URLs and opening push notifications, with their details as string maps.
// Main thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ferro/FerroApplicationLifeCycleImpl.h"

namespace Quarro::Ferro::Base {

class ApplicationLifeCycleObserver
{
public:
    virtual ~ApplicationLifeCycleObserver() = default;
    // "mode" "url" or "pn"; "pushId" and "pnType" for a notification that carries a push id.
    virtual void onApplicationLaunch(const std::map<std::string, std::string>& launchInfo) { (void)launchInfo; }
    virtual void onApplicationSuspend() {}
    virtual void onApplicationResume(const std::map<std::string, std::string>& resumeInfo) { (void)resumeInfo; }
    virtual void onApplicationQuit() {}
    virtual void onApplicationOpenedByUrl(const std::string& url) { (void)url; }
    // "messageId", or else "pushId" and "pnType"; empty when the notification has neither.
    virtual void onApplicationOpenedByPushNotification(const std::map<std::string, std::string>& pushInfo)
    {
        (void)pushInfo;
    }
    virtual bool handleApplicationOpenedByUrl(const std::string& url)
    {
        (void)url;
        return false;
    }
};

class FerroCppApplicationLifeCycle
{
public:
    static FerroCppApplicationLifeCycle getComponent() { return {}; }
    // Not owned: the observer stays alive while registered. A second add changes nothing.
    void addObserver(ApplicationLifeCycleObserver* observer) const;
    void removeObserver(ApplicationLifeCycleObserver* observer) const;
};

} // namespace Quarro::Ferro::Base

namespace Quarro::Ferro::BaseInternal {

// The one platform observer that fans the events out to the portable observers.
class ApplicationLifeCycleBridge : public FerroApplicationLifecycleObserver
{
public:
    // Made on first use and registered with the platform life-cycle component of the current core.
    static std::shared_ptr<ApplicationLifeCycleBridge> getInstance();

    void addObserver(Base::ApplicationLifeCycleObserver* observer);
    void removeObserver(Base::ApplicationLifeCycleObserver* observer);

    void onApplicationLaunchWithOptions(const host::foundation::Dictionary& options) override;
    void onApplicationTerminate() override;
    void onApplicationForeground() override;
    void onApplicationBackground() override;
    void onApplicationOpenedByUrl(const std::string& url, const std::optional<std::string>& sourceApplication,
                                  const host::foundation::Value* annotation) override;
    bool handleApplicationOpenedByUrl(const std::string& url, const std::optional<std::string>& sourceApplication,
                                      const host::foundation::Value* annotation) override;
    void onPushNotificationReceivedWithUserInfo(const host::foundation::Dictionary& userInfo) override;

private:
    template <typename F>
    void forEach(F&& call);

    std::vector<Base::ApplicationLifeCycleObserver*> m_observers;
};

} // namespace Quarro::Ferro::BaseInternal
