// The SDK's application life-cycle component: where the application hands it remote notifications and opened URLs.
#pragma once

#include "foundation/Value.h"

#include <optional>
#include <string>

namespace host::uikit {
class Application;
}

namespace Quarro::Ferro {

// The life-cycle component as the application sees it. Main thread.
class FerroApplicationLifeCycle
{
public:
    virtual ~FerroApplicationLifeCycle() = default;

    // The component: the one the SDK core installed (SetComponent), else a minimal built-in one
    // that logs what it receives and handles no URL. Never null.
    static FerroApplicationLifeCycle* getComponent();
    // The SDK core installs its component here while it lives and removes it (null) before it
    // goes. Not owned.
    static void SetComponent(FerroApplicationLifeCycle* component);

    // A received remote notification.
    virtual void notifyPushNotificationReceivedWithApplication(host::uikit::Application* application,
                                                               const host::foundation::Dictionary& userInfo) = 0;
    // The application was opened with a URL; true when the SDK handled it. sourceApplication and
    // annotation may be absent.
    virtual bool notifyApplicationOpenedByUrlWithApplication(host::uikit::Application* application,
                                                             const std::string& url,
                                                             const std::optional<std::string>& sourceApplication,
                                                             const host::foundation::Value* annotation) = 0;
};

} // namespace Quarro::Ferro
