// The Ferro application component: push notifications, opened URLs and user activities to the SDK.
#include "zq/FerroComponent.h"

#include "zq/AppDelegate.h"

#include "ferro/FerroApplicationLifeCycle.h"
#include "foundation/Log.h"

using Quarro::Ferro::FerroApplicationLifeCycle;

bool FerroComponent::DidReceiveRemoteNotification(Application* application, const Dictionary& userInfo)
{
    FerroApplicationLifeCycle::getComponent()->notifyPushNotificationReceivedWithApplication(application, userInfo);
    return true;
}

bool FerroComponent::DidReceiveRemoteNotificationWithFetch(Application* application, const Dictionary& userInfo,
                                                           const FetchCompletionHandler& completionHandler)
{
    (void)completionHandler;
    FerroApplicationLifeCycle::getComponent()->notifyPushNotificationReceivedWithApplication(application, userInfo);
    return true;
}

std::optional<bool> FerroComponent::OpenURL(Application* application, const std::string& url,
                                            const std::optional<std::string>& sourceApplication,
                                            const host::foundation::Value* annotation)
{
    return FerroApplicationLifeCycle::getComponent()->notifyApplicationOpenedByUrlWithApplication(
        application, url, sourceApplication, annotation);
}

std::optional<bool> FerroComponent::ContinueUserActivity(Application* application, const UserActivity& activity,
                                                         const RestorationHandler& restorationHandler)
{
    (void)restorationHandler;
    return FerroApplicationLifeCycle::getComponent()->notifyApplicationOpenedByUrlWithApplication(
        application, activity.webpageURL, std::nullopt, nullptr);
}

void RegisterFerroComponent()
{
    AppDelegate* delegate = AppDelegate::Get();
    if (!delegate) {
        host::foundation::Logf("Warning: RegisterFerroComponent without an application delegate; not registered");
        return;
    }
    delegate->AddComponent(std::make_shared<FerroComponent>());
}
