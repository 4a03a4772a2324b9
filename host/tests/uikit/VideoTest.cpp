// Tests of headless video: the offscreen driver and windows that need no X server.
#include "uikit/Video.h"
#include "UIKitTestSupport.h"
#include "uikit/Window.h"

#include <SDL.h>

namespace host::uikit {
namespace {

class HeadlessVideo : public test::HostTest
{
};

TEST_F(HeadlessVideo, HeadlessRunsUseTheOffscreenDriverAndStillGetWindows)
{
    Start();
    const char* driver = SDL_GetCurrentVideoDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_TRUE(std::string(driver) == "offscreen" || std::string(driver) == "dummy") << driver;
    EXPECT_EQ(GetVideoDriverName(), driver);
    EXPECT_TRUE(IsHeadlessVideo());

    auto window = std::make_unique<Window>(app->GetMainScreen().GetBounds());
    window->MakeKeyAndVisible();
    EXPECT_EQ(app->GetKeyWindow(), window.get());
    EXPECT_TRUE(window->IsKeyWindow());
    ASSERT_NE(window->GetSDLWindow(), nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(window->GetSDLWindow(), &w, &h);
    EXPECT_EQ(w, 375);
    EXPECT_EQ(h, 812);
    window.reset();
    EXPECT_EQ(app->GetKeyWindow(), nullptr);
}

TEST(Video, AMissingDisplayMeansHeadlessEvenWhenNotAsked)
{
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string savedWayland = wayland ? wayland : "";
    unsetenv("WAYLAND_DISPLAY");
    std::string error;
    ASSERT_TRUE(StartVideo(false, &error)) << error;
    EXPECT_TRUE(IsHeadlessVideo()) << GetVideoDriverName();
    StopVideo();
    EXPECT_FALSE(IsVideoStarted());
    EXPECT_EQ(GetVideoDriverName(), "");
    if (!saved.empty()) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
    if (!savedWayland.empty()) {
        setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
    }
}

} // namespace
} // namespace host::uikit
