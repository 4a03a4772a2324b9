// The application component that hands push notifications and opened URLs on to the Ferro SDK.
#pragma once

#include "zq/ComponentForwarder.h"

// Each message goes to the SDK's application life-cycle component
// (Quarro::Ferro::FerroApplicationLifeCycle::getComponent). Completion and restoration handlers
// are not called here: the application delegate calls the fetch handler, and restoration has
// nothing to restore.
class FerroComponent : public IApplicationComponent
{
public:
    bool DidReceiveRemoteNotification(Application* application, const Dictionary& userInfo) override;
    bool DidReceiveRemoteNotificationWithFetch(Application* application, const Dictionary& userInfo,
                                               const FetchCompletionHandler& completionHandler) override;
    std::optional<bool> OpenURL(Application* application, const std::string& url,
                                const std::optional<std::string>& sourceApplication,
                                const host::foundation::Value* annotation) override;
    // Handed on as an opened URL: the activity's web page URL, no source application, no annotation.
    std::optional<bool> ContinueUserActivity(Application* application, const UserActivity& activity,
                                             const RestorationHandler& restorationHandler) override;
};

// Creates a FerroComponent and adds it to the application delegate's components. Called once by the
// game's application constructor; without an application delegate it is dropped with a log line.
void RegisterFerroComponent();
