// Passes every application-delegate message on to the application components (SDK components among them).
#pragma once

#include "foundation/Value.h"
#include "uikit/Application.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A continued user activity (a universal link opened the application).
struct UserActivity
{
    std::string activityType;
    std::string webpageURL; // empty when the activity has none
};

// What a background fetch found; numbered as the phone numbers them.
enum class BackgroundFetchResult : int
{
    NewData = 0,
    NoData = 1,
    Failed = 2,
};
using FetchCompletionHandler = std::function<void(BackgroundFetchResult)>;
// Takes the objects that restore the activity's state; the engine hands none.
using RestorationHandler = std::function<void()>;

// An application component sees the same application-delegate messages as the delegate without the
// delegate knowing it. Every message is optional: the defaults answer "not handled" (false, or none
// for a message with a result), so a component overrides only what it handles. A message with a
// result returns it wrapped, so that an answer of NO still counts as handled.
// application is the host application (null when none runs). Main thread only.
class IApplicationComponent
{
public:
    using Application = host::uikit::Application;
    using Dictionary = host::foundation::Dictionary;

    virtual ~IApplicationComponent() = default;

    virtual bool DidFinishLaunching(Application* application)
    {
        (void)application;
        return false;
    }
    virtual std::optional<bool> DidFinishLaunchingWithOptions(Application* application,
                                                              const host::uikit::LaunchOptions& options)
    {
        (void)application;
        (void)options;
        return std::nullopt;
    }
    virtual bool DidBecomeActive(Application* application)
    {
        (void)application;
        return false;
    }
    virtual bool WillResignActive(Application* application)
    {
        (void)application;
        return false;
    }
    virtual bool DidEnterBackground(Application* application)
    {
        (void)application;
        return false;
    }
    virtual bool WillEnterForeground(Application* application)
    {
        (void)application;
        return false;
    }
    virtual bool WillTerminate(Application* application)
    {
        (void)application;
        return false;
    }
    virtual bool DidReceiveMemoryWarning(Application* application)
    {
        (void)application;
        return false;
    }
    virtual bool DidRegisterForRemoteNotifications(Application* application, const std::vector<uint8_t>& deviceToken)
    {
        (void)application;
        (void)deviceToken;
        return false;
    }
    virtual bool DidFailToRegisterForRemoteNotifications(Application* application, const std::string& error)
    {
        (void)application;
        (void)error;
        return false;
    }
    virtual bool DidReceiveRemoteNotification(Application* application, const Dictionary& userInfo)
    {
        (void)application;
        (void)userInfo;
        return false;
    }
    // The completion handler belongs to the application delegate, which calls it once all
    // components have seen the notification.
    virtual bool DidReceiveRemoteNotificationWithFetch(Application* application, const Dictionary& userInfo,
                                                       const FetchCompletionHandler& completionHandler)
    {
        (void)application;
        (void)userInfo;
        (void)completionHandler;
        return false;
    }
    virtual bool DidReceiveLocalNotification(Application* application,
                                             const host::uikit::LocalNotification& notification)
    {
        (void)application;
        (void)notification;
        return false;
    }
    // sourceApplication and annotation may be absent.
    virtual std::optional<bool> OpenURL(Application* application, const std::string& url,
                                        const std::optional<std::string>& sourceApplication,
                                        const host::foundation::Value* annotation)
    {
        (void)application;
        (void)url;
        (void)sourceApplication;
        (void)annotation;
        return std::nullopt;
    }
    virtual std::optional<bool> ContinueUserActivity(Application* application, const UserActivity& activity,
                                                     const RestorationHandler& restorationHandler)
    {
        (void)application;
        (void)activity;
        (void)restorationHandler;
        return std::nullopt;
    }
};

// The list of components in registration order. A message goes to every component, in that order;
// a message with a result answers what the last component that handled it answered, and zero
// (false) when none did. Main thread only; components added while a message is being passed on
// hear the next message, not this one.
class ComponentForwarder
{
public:
    // Null is ignored. The forwarder shares ownership with the caller.
    void AddComponent(std::shared_ptr<IApplicationComponent> component);

    size_t GetComponentCount() const { return m_Components.size(); }

    // A message without a result: true when any component handled it.
    template <class... Params, class... Args>
    bool Forward(bool (IApplicationComponent::*message)(Params...), const Args&... args)
    {
        bool handled = false;
        for (const auto& component : Snapshot()) {
            handled |= (component.get()->*message)(args...);
        }
        return handled;
    }

    // A message with a result: the last handler's answer, R{} when none handled it.
    template <class R, class... Params, class... Args>
    R Forward(std::optional<R> (IApplicationComponent::*message)(Params...), const Args&... args)
    {
        std::optional<R> answer;
        for (const auto& component : Snapshot()) {
            if (std::optional<R> reply = (component.get()->*message)(args...)) {
                answer = std::move(reply);
            }
        }
        return answer ? std::move(*answer) : R{};
    }

private:
    // A copy, so a component may register another while a message is passed on.
    std::vector<std::shared_ptr<IApplicationComponent>> Snapshot() const;

    std::vector<std::shared_ptr<IApplicationComponent>> m_Components;
};
