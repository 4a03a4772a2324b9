// Tests of the screen and device facts the device profile gives, and of interface rotation.
#include "UIKitTestSupport.h"
#include "uikit/Window.h"

namespace host::uikit {
namespace {

using foundation::InterfaceOrientation;

TEST(Screen, PortraitDefaultsAndLandscapeTurnBoundsAndInsetsButNotNativeBounds)
{
    foundation::DeviceProfile profile;
    Screen screen(profile);
    EXPECT_EQ(screen.GetBounds(), (Rect{{}, {375, 812}}));
    EXPECT_EQ(screen.GetNativeBounds(), (Rect{{}, {1125, 2436}}));
    EXPECT_EQ(screen.GetScale(), 3.0);
    EXPECT_EQ(screen.GetNativeScale(), 3.0);
    EXPECT_EQ(screen.GetSafeAreaInsets(), (EdgeInsets{44, 0, 34, 0}));
    EXPECT_EQ(screen.GetMirroredScreen(), nullptr);

    screen.SetInterfaceOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(screen.GetBounds(), (Rect{{}, {812, 375}}));
    EXPECT_EQ(screen.GetNativeBounds(), (Rect{{}, {1125, 2436}}));
    EdgeInsets landscape = screen.GetSafeAreaInsets();
    // The notch and the home indicator move to the sides and the bottom.
    EXPECT_EQ(landscape.top + landscape.bottom + landscape.left + landscape.right, 78.0);
    EXPECT_EQ(landscape.top, 0.0);
    screen.SetInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown);
    EXPECT_EQ(screen.GetSafeAreaInsets(), (EdgeInsets{34, 0, 44, 0}));
}

class DeviceFacts : public test::HostTest
{
protected:
    void SetUp() override
    {
        profileSettings = {{"idiom", "pad"},
                           {"machine", "iPad6,11"},
                           {"system_version", "9.3"},
                           {"name", "Test Pad"},
                           {"orientation", "landscape_left"}};
        HostTest::SetUp();
    }
};

TEST_F(DeviceFacts, TheDeviceReportsWhatTheProfileSays)
{
    Device& device = app->GetCurrentDevice();
    EXPECT_EQ(device.GetUserInterfaceIdiom(), foundation::UserInterfaceIdiom::Pad);
    EXPECT_EQ(device.GetMachine(), "iPad6,11");
    EXPECT_EQ(device.GetSystemVersion(), "9.3");
    EXPECT_EQ(device.GetSystemName(), "iOS");
    EXPECT_EQ(device.GetName(), "Test Pad");
    EXPECT_EQ(device.GetIdentifierForVendor(), environment->GetVendorIdentifier());
    EXPECT_LE(device.GetFoundationVersionNumber(), 1299.0);
    EXPECT_EQ(app->GetMainScreen().GetBounds(), (Rect{{}, {812, 375}}));
    EXPECT_EQ(app->GetStatusBarOrientation(), InterfaceOrientation::LandscapeLeft);
}

class LandscapeOnly : public ViewController
{
public:
    std::vector<InterfaceOrientation> rotatedFrom;
    unsigned GetSupportedInterfaceOrientations() const override { return kOrientationMaskLandscape; }
    void DidRotateFromInterfaceOrientation(InterfaceOrientation from) override { rotatedFrom.push_back(from); }
};

TEST_F(DeviceFacts, RotationFollowsWhatTheRootControllerAllows)
{
    Window window(app->GetMainScreen().GetBounds());
    auto controller = std::make_shared<LandscapeOnly>();
    window.SetRootViewController(controller);
    window.MakeKeyAndVisible();
    EXPECT_FALSE(app->InjectInterfaceOrientation(InterfaceOrientation::Portrait));
    EXPECT_TRUE(app->InjectInterfaceOrientation(InterfaceOrientation::LandscapeRight));
    EXPECT_EQ(controller->GetInterfaceOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(controller->rotatedFrom, (std::vector<InterfaceOrientation>{InterfaceOrientation::Portrait}));
    EXPECT_EQ(controller->GetView()->GetFrame().size, (Size{812, 375}));
    EXPECT_EQ(controller->GetView()->GetSafeAreaInsets(), app->GetMainScreen().GetSafeAreaInsets());
}

} // namespace
} // namespace host::uikit
