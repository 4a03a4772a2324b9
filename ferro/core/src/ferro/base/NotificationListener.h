// Portable listeners of the platform's named notifications, with JSON payloads.
#pragma once

#include "ferro/base/Json.h"
#include "ferro/base/SharedPointer.h"

#include <functional>
#include <string>

namespace Quarro::Ferro::Base {

class NotificationListener;
// Holds the platform observer while the listener is registered; shared by all copies of a listener.
struct NotificationListenerBridge;

inline constexpr const char* kNotificationNetworkStatusChange = "ferro.notification.networkStatusChange";
inline constexpr const char* kNotificationLanguageChange = "ferro.notification.languageChange";
inline constexpr const char* kNotificationLoginStatusChange = "ferro.notification.loginStatusChange";
inline constexpr const char* kNotificationComponentIndependentSetupFinished =
    "ferro.notification.componentIndependentSetupFinished";
inline constexpr const char* kNotificationPidMapChange = "ferro.notification.pidMapChange";
inline constexpr const char* kNotificationPushComponentSetupComplete = "ferro.pushzuvo.componentSetupComplete";
inline constexpr const char* kNotificationIdentityAuthenticationUpdate =
    "ferro.notification.identity.authentication.update";
inline constexpr const char* kNotificationIdentityAuthenticatorPidInfoUpdate =
    "ferro.notification.identity.authenticator.pid.info.update";
inline constexpr const char* kNotificationIdentityAuthenticatorPersonaInfoUpdate =
    "ferro.notification.identity.authenticator.persona.info.update";
inline constexpr const char* kNotificationIdentityAuthenticatorUserInfoUpdate =
    "ferro.notification.identity.authenticator.user.info.update";
inline constexpr const char* kNotificationIdentityMainAuthenticatorChange =
    "ferro.notification.identity.main.authenticator.change";
inline constexpr const char* kNotificationIdentityUpdate = "ferro.notification.identity.update";
inline constexpr const char* kNotificationStartupRequestsStarted =
    "ferro.environment.notification.startup_requests_started";
inline constexpr const char* kNotificationStartupRequestsFinished =
    "ferro.environment.notification.startup_requests_finished";
inline constexpr const char* kNotificationStartupEnvironmentDataChanged =
    "ferro.environment.notification.startup_environment_data_changed";
inline constexpr const char* kNotificationAppVersionCheckFinished =
    "ferro.environment.notification.app_version_check_finished";
inline constexpr const char* kNotificationRestoredFromPersistent =
    "ferro.environment.notification.restored_from_persistent";

class NotificationListener
{
public:
    // Empty when no handler is set: such a listener receives nothing.
    using Callback =
        std::function<void(const std::string& name, const Json::Value& payload, const NotificationListener& listener)>;

    NotificationListener();
    explicit NotificationListener(Callback callback);

    // The handler runs on the posting thread with the user information as a JSON object (empty
    // when there is none); the third argument can be handed to removeListener from inside it.
    static void addListener(const std::string& name, NotificationListener listener);
    static void removeListener(NotificationListener listener);
    // A null payload posts no user information.
    static void postNotification(const std::string& name, const Json::Value& payload);

    bool isRegistered() const;

private:
    friend class FerroBridgeNotificationListener;
    SharedPointer<NotificationListenerBridge> m_bridge;
    Callback m_callback;
};

} // namespace Quarro::Ferro::Base
