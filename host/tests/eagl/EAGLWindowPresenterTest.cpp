// Showing presented frames in an SDL window, on SDL's offscreen video driver.
#include "EAGLTestSupport.h"

#include "eagl/EAGLWindowPresenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace host::eagl::test {
namespace {

class EAGLWindowPresenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        mWindow = SDL_CreateWindow("eagl", 0, 0, 8, 6, SDL_WINDOW_HIDDEN);
        ASSERT_NE(mWindow, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        if (mWindow) {
            SDL_DestroyWindow(mWindow);
        }
        SDL_Quit();
    }

    // The window surface's pixel as 0xRRGGBB.
    uint32_t WindowPixel(int x, int y)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(mWindow);
        uint32_t raw = 0;
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        std::memcpy(&raw, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(raw, surface->format, &r, &g, &b);
        return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    }

    // Presents a frame of width x height, the top half red and the bottom half green.
    void PresentInto(Screen& screen, int32_t width, int32_t height)
    {
        auto context = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3, {EAGLDeviceProfile::Native});
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(EAGLContext::SetCurrentContext(context));
        ASSERT_TRUE(screen.Create(*context, width, height));
        ClearTo(255, 0, 0, 255);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, width, height / 2);
        ClearTo(0, 255, 0, 255);
        glDisable(GL_SCISSOR_TEST);
        ASSERT_TRUE(context->PresentRenderbuffer(GL_RENDERBUFFER));
        EAGLContext::SetCurrentContext(nullptr);
    }

    SDL_Window* mWindow = nullptr;
};

TEST_F(EAGLWindowPresenterTest, ShowsTheLatestFrameOnceUpright)
{
    Screen screen;
    PresentInto(screen, 8, 6);
    EAGLWindowPresenter presenter(mWindow);
    ASSERT_TRUE(presenter.Show(*screen.layer));
    EXPECT_EQ(WindowPixel(0, 0), 0xFF0000u);
    EXPECT_EQ(WindowPixel(7, 5), 0x00FF00u);
    EXPECT_TRUE(presenter.Show(*screen.layer));
    EXPECT_EQ(presenter.GetShownCount(), 1u);
}

TEST_F(EAGLWindowPresenterTest, ScalesAFrameOfAnotherSize)
{
    Screen screen;
    PresentInto(screen, 4, 2);
    EAGLWindowPresenter presenter(mWindow);
    ASSERT_TRUE(presenter.Show(*screen.layer));
    EXPECT_EQ(WindowPixel(1, 1), 0xFF0000u);
    EXPECT_EQ(WindowPixel(6, 4), 0x00FF00u);
}

TEST_F(EAGLWindowPresenterTest, NothingCapturedMeansNothingShown)
{
    EAGLLayer layer;
    EAGLWindowPresenter presenter(mWindow);
    EXPECT_FALSE(presenter.Show(layer));
    EAGLWindowPresenter noWindow(nullptr);
    EXPECT_FALSE(noWindow.Show(layer));
    EXPECT_EQ(presenter.GetShownCount(), 0u);
}

} // namespace
} // namespace host::eagl::test
