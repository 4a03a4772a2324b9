// Screens: orientation-dependent bounds and safe-area insets.
#include "uikit/Screen.h"

#include <algorithm>

namespace host::uikit {

using foundation::InterfaceOrientation;

Screen::Screen(const foundation::DeviceProfile& profile) : mProfile(profile), mOrientation(profile.orientation) {}

void Screen::SetInterfaceOrientation(InterfaceOrientation orientation)
{
    if (orientation != InterfaceOrientation::Unknown) {
        mOrientation = orientation;
    }
}

std::unique_ptr<DisplayLink> Screen::CreateDisplayLink(std::function<void(DisplayLink&)> callback) const
{
    auto link = std::make_unique<DisplayLink>(std::move(callback));
    link->SetRefreshRate(mProfile.refreshRate);
    return link;
}

Rect Screen::GetBounds() const
{
    bool landscape =
        mOrientation == InterfaceOrientation::LandscapeLeft || mOrientation == InterfaceOrientation::LandscapeRight;
    double shortSide = std::min(mProfile.width, mProfile.height);
    double longSide = std::max(mProfile.width, mProfile.height);
    return landscape ? Rect{{}, {longSide, shortSide}} : Rect{{}, {shortSide, longSide}};
}

Rect Screen::GetNativeBounds() const
{
    return Rect{{}, {static_cast<double>(mProfile.GetNativeWidth()), static_cast<double>(mProfile.GetNativeHeight())}};
}

EdgeInsets Screen::GetSafeAreaInsets() const
{
    EdgeInsets p{mProfile.safeTop, mProfile.safeLeft, mProfile.safeBottom, mProfile.safeRight};
    switch (mOrientation) {
    case InterfaceOrientation::PortraitUpsideDown:
        return EdgeInsets{p.bottom, p.right, p.top, p.left};
    // The device turned a quarter: what was its top edge is now at the side.
    case InterfaceOrientation::LandscapeRight:
        return EdgeInsets{p.right, p.top, p.left, p.bottom};
    case InterfaceOrientation::LandscapeLeft:
        return EdgeInsets{p.left, p.bottom, p.right, p.top};
    default:
        return p;
    }
}

} // namespace host::uikit
