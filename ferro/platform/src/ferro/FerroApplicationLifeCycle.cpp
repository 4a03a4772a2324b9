// The life-cycle component's facade and the minimal component used while the SDK core installs none.
#include "ferro/FerroApplicationLifeCycle.h"

#include "foundation/Log.h"

#include <atomic>

namespace Quarro::Ferro {

namespace {

class MinimalLifeCycle : public FerroApplicationLifeCycle
{
public:
    void notifyPushNotificationReceivedWithApplication(host::uikit::Application* application,
                                                       const host::foundation::Dictionary& userInfo) override
    {
        (void)application;
        host::foundation::Logf("notifyPushNotificationReceivedWithApplication userInfo(%s)",
                               host::foundation::Value(userInfo).Describe().c_str());
    }

    bool notifyApplicationOpenedByUrlWithApplication(host::uikit::Application* application, const std::string& url,
                                                     const std::optional<std::string>& sourceApplication,
                                                     const host::foundation::Value* annotation) override
    {
        (void)application;
        (void)annotation;
        host::foundation::Logf("notifyApplicationOpenedByUrlWithApplication url(%s) sourceApplication(%s)", url.c_str(),
                               sourceApplication ? sourceApplication->c_str() : "(null)");
        return false;
    }
};

std::atomic<FerroApplicationLifeCycle*> gInstalled{nullptr};

} // namespace

FerroApplicationLifeCycle* FerroApplicationLifeCycle::getComponent()
{
    if (FerroApplicationLifeCycle* installed = gInstalled.load()) {
        return installed;
    }
    static MinimalLifeCycle sMinimal;
    return &sMinimal;
}

void FerroApplicationLifeCycle::SetComponent(FerroApplicationLifeCycle* component)
{
    gInstalled.store(component);
}

} // namespace Quarro::Ferro
