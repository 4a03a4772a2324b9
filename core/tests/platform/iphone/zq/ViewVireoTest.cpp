// Tests of the render views, their bridge and the root view controller, down to a frame cleared and presented on Mesa.
#include "zq/AppConfig.h"
#include "zq/ApplicationActive.h"
#include "zq/Display.h"
#include "zq/IPlatformDelegate.h"
#include "zq/Platform.h"
#include "zq/ViewVireoBridge.h"
#include "zq/ViewVireoContextBinder.h"
#include "zq/ViewVireoGLES.h"
#include "zq/ViewVireoMetal.h"
#include "zq/ZQViewController.h"
#include "zq/application/PointerEvent.h"
#include "zq/debug/Log.h"
#include "zq/future/JobThread.h"
#include "zq/vireo/NullRendererAPI.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/gles/GLEntryPoints.h"

#include "eagl/EAGLContext.h"
#include "eagl/EAGLLayer.h"
#include "metal/CAMetalLayer.h"
#include "metal/MTLDevice.h"
#include "uikit/Application.h"
#include "uikit/Video.h"

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace zq {
namespace {

using host::eagl::EAGLColorFormat;

DisplayMetrics Metrics(int32_t width, int32_t height, float scale)
{
    DisplayMetrics metrics;
    metrics.width = width;
    metrics.height = height;
    metrics.contentScale = scale;
    return metrics;
}

vireo::RenderDeviceConfig GLESConfig(int32_t red, int32_t green, int32_t blue, int32_t alpha, int32_t version = 3)
{
    vireo::RenderDeviceConfig config;
    config.mAPIType = static_cast<int32_t>(vireo::RendererAPIType::GLES);
    config.mRedBits = red;
    config.mGreenBits = green;
    config.mBlueBits = blue;
    config.mAlphaBits = alpha;
    config.mDepthBits = 24;
    config.mStencilBits = 8;
    config.mAPIMajorVersion = version;
    config.mSecondAPIMajorVersion = 2;
    return config;
}

// A render view that only counts the render buffers asked of it.
class CountingView : public ViewVireo
{
public:
    explicit CountingView(IEventListener* listener = nullptr) : ViewVireo(vireo::RenderDeviceConfig{}, listener, 0) {}
    Ref<vireo::IRenderBuffer> CreateRenderBuffer() override
    {
        ++created;
        return vireo::CreateRenderBufferCall(vireo::ImageFormat::DEVICE, 8, 8, 1);
    }
    bool IsValid() const override { return true; }
    int created = 0;
};

class RenderViewTest : public ::testing::Test
{
protected:
    void SetUp() override { Display::SetMetrics(Metrics(375, 667, 3.0f)); }
};

TEST_F(RenderViewTest, PixelSizeIsMadeEvenAndTheLayerAddsHalfAPixel)
{
    auto view = std::make_shared<ViewVireoGLES>(GLESConfig(8, 8, 8, 8), nullptr, 0);
    EXPECT_EQ(ViewVireo::GetPixelWidth(Display::GetMetrics()), 1126);
    EXPECT_EQ(ViewVireo::GetPixelHeight(Display::GetMetrics()), 2002);
    EXPECT_DOUBLE_EQ(view->GetLayerBounds().size.width, 1126.5 / 3.0);
    EXPECT_DOUBLE_EQ(view->GetLayerBounds().size.height, 2002.5 / 3.0);
    EXPECT_EQ(view->GetLayerBounds().origin, (host::uikit::Point{0.0, 0.0}));
    EXPECT_TRUE(view->IsLayerOpaque());
    EXPECT_DOUBLE_EQ(view->GetContentScaleFactor(), 3.0);
    // The layer's pixels are the bounds times the scale, truncated: the pixel size exactly.
    EXPECT_EQ(view->GetLayer()->GetPixelWidth(), 1126);
    EXPECT_EQ(view->GetLayer()->GetPixelHeight(), 2002);

    DisplayMetrics explicitSize = Metrics(375, 667, 3.0f);
    explicitSize.frameBufferWidth = 1125;
    EXPECT_EQ(ViewVireo::GetPixelWidth(explicitSize), 1125);
}

TEST_F(RenderViewTest, ColourFormatFollowsTheConfiguredBits)
{
    struct Case
    {
        int32_t red, green, blue, alpha;
        EAGLColorFormat expected;
    };
    const Case cases[] = {
        {5, 6, 5, 0, EAGLColorFormat::RGB565}, {8, 8, 8, 8, EAGLColorFormat::RGBA8},
        {6, 6, 5, 0, EAGLColorFormat::RGBA8},  {5, 7, 5, 0, EAGLColorFormat::RGBA8},
        {5, 6, 6, 0, EAGLColorFormat::RGBA8},  {5, 6, 5, 1, EAGLColorFormat::RGBA8},
    };
    for (const Case& c : cases) {
        ViewVireoGLES view(GLESConfig(c.red, c.green, c.blue, c.alpha), nullptr, 0);
        EXPECT_EQ(view.GetLayer()->GetColorFormat(), c.expected) << c.red << c.green << c.blue << c.alpha;
        EXPECT_FALSE(view.GetLayer()->GetRetainedBacking());
        EXPECT_NE(view.GetContextBinder(), nullptr);
    }
}

TEST_F(RenderViewTest, AHeadlessLayerDoesNotCaptureItsPresents)
{
    {
        // No video driver decided yet: a window may still show the frames.
        ViewVireoGLES undecided(GLESConfig(8, 8, 8, 8), nullptr, 0);
        EXPECT_TRUE(undecided.GetLayer()->IsCaptureEnabled());
    }
    std::string error;
    ASSERT_TRUE(host::uikit::StartVideo(true, &error)) << error;
    {
        ViewVireoGLES headless(GLESConfig(8, 8, 8, 8), nullptr, 0);
        EXPECT_FALSE(headless.GetLayer()->IsCaptureEnabled());
    }
    host::uikit::StopVideo();
}

TEST_F(RenderViewTest, ValidityAndTouchSettingsComeWithTheFirstLayout)
{
    ViewVireoGLES gles(GLESConfig(8, 8, 8, 8), nullptr, 0);
    EXPECT_FALSE(gles.IsValid());
    gles.LayoutSubviews();
    EXPECT_TRUE(gles.IsValid());
    EXPECT_TRUE(gles.IsExclusiveTouch());

    vireo::RenderDeviceConfig metalConfig;
    metalConfig.mAPIType = static_cast<int32_t>(vireo::RendererAPIType::Metal);
    ViewVireoMetal metal(metalConfig, nullptr, 0);
    EXPECT_TRUE(metal.IsValid());
    EXPECT_FALSE(metal.DidLayerSizeUpdate());
    metal.LayoutSubviews();
    EXPECT_TRUE(metal.DidLayerSizeUpdate());
    EXPECT_TRUE(metal.IsExclusiveTouch());
    EXPECT_EQ(metal.GetContextBinder(), nullptr);
    EXPECT_EQ(metal.GetMetalLayer()->GetPixelFormat(), host::metal::MTLPixelFormat::BGRA8Unorm);
    EXPECT_EQ(metal.GetMetalLayer()->GetDrawableSize().width, 1126u);
}

TEST_F(RenderViewTest, MetalDrawablesAreRetriedThreeTimesThenNone)
{
    host::metal::SetSystemDefaultDevice(host::metal::MTLDevice::Create());
    vireo::RenderDeviceConfig config;
    config.mAPIType = static_cast<int32_t>(vireo::RendererAPIType::Metal);
    ViewVireoMetal view(config, nullptr, 0);
    host::metal::SetSystemDefaultDevice(nullptr);
    EXPECT_NE(view.NextDrawable(), nullptr);

    view.GetMetalLayer()->SetDrawablesAvailable(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(view.NextDrawable(), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(RenderViewTest, GetRenderBufferAsksTheViewOnce)
{
    auto view = std::make_shared<CountingView>();
    Ref<ViewVireoBridge> bridge(new ViewVireoBridge(view));
    Ref<vireo::IRenderBuffer> first = bridge->GetRenderBuffer();
    Ref<vireo::IRenderBuffer> second = bridge->GetRenderBuffer();
    EXPECT_EQ(view->created, 1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(bridge->GetRenderBufferSlot(), first);
    EXPECT_EQ(view->created, 1);
    // The render buffer and the view stay while the bridge does; the bridge lets the view go.
    std::weak_ptr<CountingView> watch = view;
    view.reset();
    bridge = nullptr;
    EXPECT_TRUE(watch.expired());
    second = nullptr;
    EXPECT_EQ(first->GetRefCount(), 1);
}

TEST_F(RenderViewTest, BridgeAnswersFromTheDisplaySnapshotAndTheView)
{
    struct Listener : IEventListener
    {
        bool OnEvent(const Event& event) override
        {
            types.push_back(event.GetEventType());
            return true;
        }
        std::vector<int32_t> types;
    } listener;

    Ref<IViewVireo> bridge = CreateRenderView(GLESConfig(8, 8, 8, 8), &listener, 0);
    Display::SetMetrics(Metrics(800, 400, 2.0f));
    EXPECT_EQ(bridge->GetWidth(), 375);
    EXPECT_EQ(bridge->GetHeight(), 667);
    EXPECT_FLOAT_EQ(bridge->GetContentScale(), 3.0f);
    EXPECT_EQ(bridge->GetScreenID(), 0);
    EXPECT_EQ(bridge->GetListener(), &listener);
    ASSERT_NE(bridge->GetNativeView(), nullptr);
    EXPECT_NE(bridge->GetContextBinder(), nullptr);

    auto* view = static_cast<ViewVireo*>(bridge->GetNativeView().get());
    host::uikit::Touch touch;
    touch.location = touch.previousLocation = {1, 1};
    view->TouchesBegan({touch});
    bridge->ClearInput();
    EXPECT_TRUE(view->GetTouches().empty());
    EXPECT_EQ(listener.types, (std::vector<int32_t>{PointerCancelEvent::kEventTypeId}));

    bridge->SetSize(100, 50);
    EXPECT_EQ(view->GetBounds().size, (host::uikit::Size{100, 50}));
}

TEST_F(RenderViewTest, OtherApiTypesGiveABridgeWithoutAView)
{
    vireo::RenderDeviceConfig config;
    config.mAPIType = 5;
    Ref<IViewVireo> bridge = CreateRenderView(config, nullptr, 0);
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->GetNativeView(), nullptr);
    EXPECT_EQ(bridge->GetScreenID(), 0);
    EXPECT_EQ(bridge->GetListener(), nullptr);
    EXPECT_EQ(bridge->GetRenderBuffer(), nullptr);
    EXPECT_EQ(bridge->GetRenderBufferSlot(), nullptr);
    EXPECT_EQ(bridge->GetContextBinder(), nullptr);
    bridge->Present(nullptr);
    bridge->ClearInput();
    bridge->SetSize(10, 10);

    config.mAPIType = static_cast<int32_t>(vireo::RendererAPIType::Metal);
    Ref<IViewVireo> metal = CreateRenderView(config, nullptr, 0);
    EXPECT_NE(metal->GetNativeView(), nullptr);
    EXPECT_EQ(metal->GetContextBinder(), nullptr);
}

TEST(ViewVireoContextBinderDeathTest, AnUnsupportedGLVersionStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            log::AddListener(&log::ConsoleListener::Get());
            ViewVireoContextBinder binder(GLESConfig(8, 8, 8, 8, 4));
        },
        "Failed to create GLES context");
}

TEST(RenderViewContextConcurrency, ContextIsReleasedAfterCreationAndForgottenWithItsBinder)
{
    {
        ViewVireoContextBinder binder(GLESConfig(8, 8, 8, 8, 2));
        ASSERT_NE(ViewVireoContextBinder::GetContext(), nullptr);
        EXPECT_EQ(ViewVireoContextBinder::GetContext()->GetAPI(), host::eagl::EAGLRenderingAPI::OpenGLES2);
        // The creating thread let it go, so another thread can take it.
        EXPECT_EQ(host::eagl::EAGLContext::CurrentContext(), nullptr);
        bool bound = false;
        std::thread([&] {
            binder.Bind();
            bound = host::eagl::EAGLContext::CurrentContext() == ViewVireoContextBinder::GetContext().get();
            host::eagl::EAGLContext::SetCurrentContext(nullptr);
        }).join();
        EXPECT_TRUE(bound);
        EXPECT_NE(gles::GetVersion(), 0);
    }
    EXPECT_EQ(ViewVireoContextBinder::GetContext(), nullptr);
}

// A view that notes the thread it ends on and the thread its input is cleared on.
class ThreadNotingView : public CountingView
{
public:
    ThreadNotingView(IEventListener* listener, std::atomic<bool>& ended, std::thread::id& endedOn)
        : CountingView(listener), mEnded(ended), mEndedOn(endedOn)
    {}
    ~ThreadNotingView() override
    {
        mEndedOn = std::this_thread::get_id();
        mEnded = true;
    }

private:
    std::atomic<bool>& mEnded;
    std::thread::id& mEndedOn;
};

class RenderViewBridgeConcurrency : public test::HostFixture
{
};

TEST_F(RenderViewBridgeConcurrency, ClearInputAndReleaseFromAnotherThreadRunOnTheMainThread)
{
    StartHost({});
    StartApplication();
    SetApplicationActive(true);
    struct Listener : IEventListener
    {
        bool OnEvent(const Event& event) override
        {
            cancels += event.GetEventType() == PointerCancelEvent::kEventTypeId ? 1 : 0;
            cancelledOn = std::this_thread::get_id();
            return true;
        }
        int cancels = 0;
        std::thread::id cancelledOn;
    } listener;

    std::atomic<bool> ended{false};
    std::thread::id endedOn;
    auto view = std::make_shared<ThreadNotingView>(&listener, ended, endedOn);
    host::uikit::Touch touch;
    touch.location = touch.previousLocation = {5, 5};
    ViewInteractive* touches = view.get();
    Ref<ViewVireoBridge> bridge(new ViewVireoBridge(std::move(view)));
    touches->TouchesBegan({touch});

    // The frame thread asks and lets go without waiting for the main thread.
    std::thread([&bridge] {
        bridge->ClearInput();
        bridge = nullptr;
    }).join();
    EXPECT_FALSE(ended.load());

    host::uikit::MainRunLoop& loop = app->GetMainRunLoop();
    EXPECT_TRUE(loop.RunUntil([&] { return ended.load(); }, 5.0));
    EXPECT_EQ(endedOn, std::this_thread::get_id());
    // The cancel came first, on the main thread too.
    EXPECT_EQ(listener.cancels, 1);
    EXPECT_EQ(listener.cancelledOn, std::this_thread::get_id());
    SetApplicationActive(false);
}

// ---- Root view controller ----

class ZQViewControllerTest : public test::HostFixture
{
protected:
    void SetUp() override { mLandscape = GetAppConfig()->mLandscapeOnly; }
    void TearDown() override
    {
        GetAppConfig()->mLandscapeOnly = mLandscape;
        HostFixture::TearDown();
    }
    bool mLandscape = false;
};

TEST_F(ZQViewControllerTest, OrientationsFollowTheLandscapeFlag)
{
    using O = host::foundation::InterfaceOrientation;
    StartHost({});
    StartApplication();
    ZQViewController controller;
    EXPECT_TRUE(controller.IsLandscape());
    EXPECT_EQ(controller.GetPreferredScreenEdgesDeferringSystemGestures(), 4u);

    GetAppConfig()->mLandscapeOnly = false;
    EXPECT_EQ(controller.GetSupportedInterfaceOrientations(), 2u);
    EXPECT_TRUE(controller.ShouldAutorotateToInterfaceOrientation(O::Portrait));
    EXPECT_TRUE(controller.ShouldAutorotateToInterfaceOrientation(O::PortraitUpsideDown));
    EXPECT_FALSE(controller.ShouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
    EXPECT_FALSE(app->IsStatusBarHidden());

    GetAppConfig()->mLandscapeOnly = true;
    EXPECT_EQ(controller.GetSupportedInterfaceOrientations(), 24u);
    EXPECT_TRUE(controller.ShouldAutorotateToInterfaceOrientation(O::LandscapeRight));
    EXPECT_TRUE(controller.ShouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
    EXPECT_FALSE(controller.ShouldAutorotateToInterfaceOrientation(O::Portrait));
    EXPECT_TRUE(app->IsStatusBarHidden());

    app->SetStatusBarHidden(false);
    controller.SetOrientationLandscapeOnly(false);
    EXPECT_TRUE(controller.ShouldAutorotateToInterfaceOrientation(O::Portrait));
    EXPECT_TRUE(controller.ShouldAutorotateToInterfaceOrientation(O::PortraitUpsideDown));
    EXPECT_FALSE(controller.ShouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
    EXPECT_TRUE(app->IsStatusBarHidden());
}

TEST_F(ZQViewControllerTest, RotationClearsScreenTouchesThenTellsTheDelegates)
{
    StartHost({});
    Display::SetMetrics(Metrics(375, 667, 2.0f));
    struct Listener : IEventListener
    {
        bool OnEvent(const Event& event) override
        {
            log.push_back("event " + std::to_string(event.GetEventType()));
            return true;
        }
        std::vector<std::string>& log;
        explicit Listener(std::vector<std::string>& out) : log(out) {}
    };
    std::vector<std::string> order;
    Listener listener(order);
    struct OrderedRotations : IPlatformDelegate
    {
        std::vector<std::string>& log;
        explicit OrderedRotations(std::vector<std::string>& out) : log(out) {}
        void OnOrientationChanged() override { log.push_back("rotated"); }
    } delegate(order);

    Ref<IViewVireo> bridge = CreateRenderView(GLESConfig(8, 8, 8, 8), &listener, 0);
    Platform::Get().AddView(bridge);
    Platform::Get().AddDelegate(&delegate);
    auto* view = static_cast<ViewVireo*>(bridge->GetNativeView().get());
    host::uikit::Touch touch;
    touch.location = touch.previousLocation = {1, 1};
    view->TouchesBegan({touch});

    ZQViewController controller;
    controller.DidRotateFromInterfaceOrientation(host::foundation::InterfaceOrientation::Portrait);
    EXPECT_EQ(order, (std::vector<std::string>{"event 4", "rotated"}));

    Platform::Get().RemoveDelegate(&delegate);
    Platform::Get().DetachView(bridge);
}

// ---- End to end: the screen render buffer on Mesa ----

[[noreturn]] void Finish(bool passed, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", passed ? "PASSED" : "FAILED", what);
    std::fflush(stderr);
    _exit(passed ? 0 : 1);
}

#define CHECK_OR_FAIL(condition)                                                                                       \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            Finish(false, #condition);                                                                                 \
    } while (0)

// The renderer runs its own render thread with a device that draws nothing; the test's render
// command clears the screen render buffer through GL and presents it through the bridge.
void ClearAndPresentThroughTheRenderThread()
{
    thalo::JobSystem::Init(2);
    Display::SetMetrics(Metrics(32, 16, 2.0f));
    vireo::Renderer::SetThreadMode(vireo::RendererThreadMode::RenderThread);
    vireo::Renderer::CreateStartMonitor();
    vireo::Renderer::CreateState();
    vireo::RendererAPI::SetActive(new vireo::NullRendererAPI(), 2);
    vireo::Renderer::SetRenderThreadStartHook([] {});
    vireo::Renderer::Init(true, 0x8000, 0x40000);

    Ref<IViewVireo> bridge = CreateRenderView(GLESConfig(8, 8, 8, 8), nullptr, 0);
    auto* view = static_cast<ViewVireoGLES*>(bridge->GetNativeView().get());
    std::shared_ptr<host::eagl::EAGLLayer> layer = view->GetLayer();
    layer->SetCaptureEnabled(true);
    vireo::Renderer::InitAPI();

    // Not the render thread: the storage comes in a resource command of the next frame.
    Ref<vireo::IRenderBuffer> screen = bridge->GetRenderBuffer();
    CHECK_OR_FAIL(screen->GetWidth() == 64 && screen->GetHeight() == 32);
    CHECK_OR_FAIL(screen->GetFormat() == vireo::ImageFormat::DEVICE);

    bool cleared = false;
    vireo::Renderer::BeginFrame();
    vireo::Renderer::EnqueueRenderCommand([&] {
        bridge->GetContextBinder()->Bind();
        const GLuint name = screen->AsRenderBuffer()->GetGLName();
        GLuint framebuffer = 0;
        gles::GenFramebuffers(1, &framebuffer);
        gles::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gles::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, name);
        if (name == 0 || gles::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            return;
        }
        gles::Viewport(0, 0, 64, 32);
        gles::ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        gles::Clear(GL_COLOR_BUFFER_BIT);
        bridge->Present(screen.Get());
        gles::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gles::DeleteFramebuffers(1, &framebuffer);
        cleared = true;
    });
    vireo::Renderer::EndFrame();
    vireo::Renderer::SwapFrames();
    vireo::Renderer::WaitForRenderIdle();
    CHECK_OR_FAIL(cleared);
    CHECK_OR_FAIL(layer->GetPixelWidth() == 64 && layer->GetPixelHeight() == 32);

    host::eagl::EAGLFrame frame;
    CHECK_OR_FAIL(layer->CopyPresentedFrame(frame));
    CHECK_OR_FAIL(frame.width == 64 && frame.height == 32);
    CHECK_OR_FAIL(frame.PixelAt(0, 0) == 0x00FF00FFu);
    CHECK_OR_FAIL(frame.PixelAt(63, 31) == 0x00FF00FFu);
    CHECK_OR_FAIL(layer->GetPresentCount() == 1);

    vireo::Renderer::Shutdown();
    bridge = nullptr;
    CHECK_OR_FAIL(ViewVireoContextBinder::GetContext() == nullptr);
    Finish(true, "cleared colour read back");
}

TEST(RenderViewEndToEndConcurrency, ScreenRenderBufferIsClearedAndPresentedOnMesa)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ClearAndPresentThroughTheRenderThread(), testing::ExitedWithCode(0), "PASSED");
}

} // namespace
} // namespace zq
