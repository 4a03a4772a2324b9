// The root view controller: which interface orientations the application allows, and what a rotation tells the engine.
#pragma once

#include "uikit/ViewController.h"

namespace zq {

// Main thread only. The application configuration's landscape-only flag chooses landscape or
// portrait; a rotation clears screen 0's touches and tells the platform delegates.
class ZQViewController : public host::uikit::ViewController
{
public:
    // Full screen, landscape allowed.
    ZQViewController() = default;

    void SetOrientationLandscapeOnly(bool landscape) { mLandscape = landscape; }
    bool IsLandscape() const { return mLandscape; }

    // The landscape mask (24) with the landscape-only flag, else the portrait mask (2).
    unsigned GetSupportedInterfaceOrientations() const override;
    // Without the flag: the portrait orientations. With it: hides the status bar, then the
    // landscape orientations when landscape is allowed, else the portrait ones.
    bool ShouldAutorotateToInterfaceOrientation(host::foundation::InterfaceOrientation orientation) override;
    void DidRotateFromInterfaceOrientation(host::foundation::InterfaceOrientation from) override;
    // The bottom edge (4).
    unsigned GetPreferredScreenEdgesDeferringSystemGestures() const override { return 4; }

private:
    bool mLandscape = true;
};

} // namespace zq
