#include "uikit/ApplicationNotifications.h"

#include "foundation/NotificationCenter.h"

namespace host::uikit {

void PostLifeCycleNotification(LifeCycleEvent event, const LaunchOptions* options)
{
    foundation::Dictionary userInfo;
    const char* name = nullptr;
    switch (event) {
    case LifeCycleEvent::Launch:
        name = kDidFinishLaunchingNotification;
        if (options && !options->url.empty()) {
            userInfo.Set(kLaunchOptionsURLKey, options->url);
            if (!options->sourceApplication.empty()) {
                userInfo.Set(kLaunchOptionsSourceApplicationKey, options->sourceApplication);
            }
        }
        if (options && options->remoteNotification) {
            userInfo.Set(kLaunchOptionsRemoteNotificationKey, *options->remoteNotification);
        }
        break;
    case LifeCycleEvent::DidBecomeActive:
        name = kDidBecomeActiveNotification;
        break;
    case LifeCycleEvent::WillResignActive:
        name = kWillResignActiveNotification;
        break;
    case LifeCycleEvent::DidEnterBackground:
        name = kDidEnterBackgroundNotification;
        break;
    case LifeCycleEvent::WillEnterForeground:
        name = kWillEnterForegroundNotification;
        break;
    case LifeCycleEvent::WillTerminate:
        name = kWillTerminateNotification;
        break;
    case LifeCycleEvent::MemoryWarning:
        name = kDidReceiveMemoryWarningNotification;
        break;
    }
    foundation::NotificationCenter::Default().Post(name, userInfo);
}

} // namespace host::uikit
