// View controllers: the root view of a window and the interface orientations it allows.
#pragma once

#include "foundation/DeviceProfile.h"
#include "uikit/View.h"

#include <memory>

namespace host::uikit {

class Alert;

// Orientation masks numbered as the phone numbers them.
enum InterfaceOrientationMask : unsigned
{
    kOrientationMaskPortrait = 1u << 1,
    kOrientationMaskPortraitUpsideDown = 1u << 2,
    kOrientationMaskLandscapeRight = 1u << 3,
    kOrientationMaskLandscapeLeft = 1u << 4,
    kOrientationMaskLandscape = kOrientationMaskLandscapeLeft | kOrientationMaskLandscapeRight,
    kOrientationMaskAll = 30u,
};

// Main thread only.
class ViewController
{
public:
    ViewController() = default;
    virtual ~ViewController() = default;

    // The controller's view; a plain view is made on first request when none was set.
    const std::shared_ptr<View>& GetView();
    void SetView(std::shared_ptr<View> view) { mView = std::move(view); }

    virtual unsigned GetSupportedInterfaceOrientations() const { return kOrientationMaskPortrait; }
    virtual bool ShouldAutorotateToInterfaceOrientation(foundation::InterfaceOrientation orientation)
    {
        return (GetSupportedInterfaceOrientations() & (1u << static_cast<unsigned>(orientation))) != 0;
    }
    virtual void DidRotateFromInterfaceOrientation(foundation::InterfaceOrientation from) { (void)from; }
    // Screen edges whose system gestures come second (bottom is 4).
    virtual unsigned GetPreferredScreenEdgesDeferringSystemGestures() const { return 0; }

    foundation::InterfaceOrientation GetInterfaceOrientation() const { return mOrientation; }
    void SetInterfaceOrientation(foundation::InterfaceOrientation orientation) { mOrientation = orientation; }

    // Presents an alert through the application (recorded, answered by the user or a test).
    void PresentAlert(std::shared_ptr<Alert> alert);

private:
    std::shared_ptr<View> mView;
    foundation::InterfaceOrientation mOrientation = foundation::InterfaceOrientation::Portrait;
};

} // namespace host::uikit
