// Screens: bounds, scale, native bounds and scale, safe-area insets, from the device profile.
#pragma once

#include "foundation/DeviceProfile.h"
#include "uikit/DisplayLink.h"
#include "uikit/Geometry.h"

#include <functional>
#include <memory>

namespace host::uikit {

// Bounds follow the interface orientation (a landscape interface has the longer side as width);
// native bounds are always portrait pixels. Read from any thread; SetInterfaceOrientation on the
// main thread.
class Screen
{
public:
    explicit Screen(const foundation::DeviceProfile& profile);

    Rect GetBounds() const;
    double GetScale() const { return mProfile.scale; }
    Rect GetNativeBounds() const;
    double GetNativeScale() const { return mProfile.nativeScale; }
    // The safe area in points for the current interface orientation (the profile's are portrait).
    EdgeInsets GetSafeAreaInsets() const;
    // No screen mirrors this one; the host has no external screens.
    const Screen* GetMirroredScreen() const { return nullptr; }
    double GetRefreshRate() const { return mProfile.refreshRate; }
    // A display link paced by this screen's refresh rate, not yet added to a run loop.
    std::unique_ptr<DisplayLink> CreateDisplayLink(std::function<void(DisplayLink&)> callback) const;
    double GetWindowScale() const { return mProfile.windowScale; }

    foundation::InterfaceOrientation GetInterfaceOrientation() const { return mOrientation; }
    void SetInterfaceOrientation(foundation::InterfaceOrientation orientation);

private:
    foundation::DeviceProfile mProfile;
    foundation::InterfaceOrientation mOrientation;
};

} // namespace host::uikit
