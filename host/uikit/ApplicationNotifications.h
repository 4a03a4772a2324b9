// The application's life-cycle notifications, posted on the default notification centre after
// the delegate has heard the event. The launch notification's user info holds the launch options
// ("UIApplicationLaunchOptionsRemoteNotificationKey" with the payload when there is one).
#pragma once

#include "uikit/Application.h"

namespace host::uikit {

inline constexpr const char* kDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* kLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

void PostLifeCycleNotification(LifeCycleEvent event, const LaunchOptions* options);

} // namespace host::uikit
