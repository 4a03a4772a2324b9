// ZQViewController: orientation rules from the application configuration and the rotation notice.
#include "zq/ZQViewController.h"

#include "zq/AppConfig.h"
#include "zq/Platform.h"

#include "uikit/Application.h"

namespace zq {
namespace {

using host::foundation::InterfaceOrientation;

bool IsPortrait(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::Portrait || orientation == InterfaceOrientation::PortraitUpsideDown;
}

bool IsLandscapeOrientation(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::LandscapeRight || orientation == InterfaceOrientation::LandscapeLeft;
}

} // namespace

unsigned ZQViewController::GetSupportedInterfaceOrientations() const
{
    return GetAppConfig()->mLandscapeOnly ? host::uikit::kOrientationMaskLandscape
                                          : host::uikit::kOrientationMaskPortrait;
}

bool ZQViewController::ShouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    if (!GetAppConfig()->mLandscapeOnly) {
        return IsPortrait(orientation);
    }
    if (host::uikit::Application* app = host::uikit::Application::Shared()) {
        app->SetStatusBarHidden(true);
    }
    return mLandscape ? IsLandscapeOrientation(orientation) : IsPortrait(orientation);
}

void ZQViewController::DidRotateFromInterfaceOrientation(InterfaceOrientation from)
{
    (void)from;
    if (!Platform::IsCreated()) {
        return;
    }
    Platform& platform = Platform::Get();
    // Touches in progress lose their meaning in the new orientation.
    platform.ClearViewInput(0);
    platform.NotifyDelegates(&IPlatformDelegate::OnOrientationChanged);
}

} // namespace zq
