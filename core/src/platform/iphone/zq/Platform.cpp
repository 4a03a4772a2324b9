// The platform object: singleton, delegates, view stacks, splash image, message box and exit.
#include "zq/Platform.h"

#include "zq/AppDelegate.h"
#include "zq/MainThread.h"
#include "zq/ZQViewController.h"

#include "zq/AppConfig.h"
#include "zq/Assert.h"
#include "zq/IThread.h"

#include "foundation/Environment.h"
#include "foundation/ProcessInfo.h"
#include "uikit/Application.h"
#include "uikit/View.h"
#include "uikit/Window.h"

#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>

namespace zq {

namespace {

constinit std::atomic<bool> gCreated{false};

// Process-wide native state beside the object. Written on the main thread (or the caller's when
// no application runs); gNativeLock guards it so IsSplashScreenShown may ask from any thread.
struct NativeState
{
    std::shared_ptr<host::uikit::View> rootViews[2];
    std::shared_ptr<host::uikit::View> splashView;
    std::string splashPath;
    bool splashRemovable = false;
};
std::mutex gNativeLock;
NativeState& Native()
{
    static NativeState sState;
    return sState;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The component at text[pos]: its digits' value (0 when it starts with a separator),
// saturating rather than wrapping; pos moves past the digits and the separators after them.
uint64_t ReadComponent(const char* text, size_t& pos)
{
    uint64_t value = 0;
    for (; IsDigit(text[pos]); ++pos) {
        const uint64_t digit = static_cast<uint64_t>(text[pos] - '0');
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    while (text[pos] != '\0' && !IsDigit(text[pos])) {
        ++pos;
    }
    return value;
}

host::uikit::MainRunLoop* OtherThreadsLoop()
{
    host::uikit::MainRunLoop* loop = host::uikit::MainRunLoop::Current();
    return loop != nullptr && !loop->IsMainThread() ? loop : nullptr;
}

// Runs work on the main thread and waits; inline on the main thread or without a main loop.
void RunOnMainAndWait(const std::function<void()>& work)
{
    if (host::uikit::MainRunLoop* loop = OtherThreadsLoop()) {
        loop->PerformAndWait(work);
    } else {
        work();
    }
}

host::uikit::Rect MainScreenBounds()
{
    if (host::uikit::Application* app = host::uikit::Application::Shared()) {
        return app->GetMainScreen().GetBounds();
    }
    return host::uikit::Screen(host::foundation::DeviceProfile{}).GetBounds();
}

// ---- The native counterpart (main thread) ----

void ImplCreateRootView()
{
    auto root = std::make_shared<host::uikit::View>(MainScreenBounds());
    root->SetAutoresizesSubviews(false);
    root->SetName("PlatformRootView");
    // The root view is the content of the delegate's window, under the orientation controller, so
    // touches on the window reach the views placed on it.
    if (AppDelegate* delegate = AppDelegate::Get()) {
        auto controller = std::make_shared<ZQViewController>();
        controller->SetView(root);
        delegate->SetRootViewController(controller);
        root->SetFrame(MainScreenBounds());
        if (const auto& window = delegate->GetDeviceWindow()) {
            window->AddSubview(root);
            window->BringSubviewToFront(root.get());
        }
    }
    std::lock_guard lock(gNativeLock);
    Native().rootViews[0] = std::move(root);
}

void ImplPushView(const std::shared_ptr<host::uikit::View>& view, int screen)
{
    if (!view) {
        return;
    }
    std::lock_guard lock(gNativeLock);
    NativeState& state = Native();
    const std::shared_ptr<host::uikit::View>& root = state.rootViews[screen == 1 ? 1 : 0];
    if (!root) {
        return;
    }
    view->SetHidden(false);
    root->AddSubview(view);
    root->BringSubviewToFront(view.get());
    if (state.splashView) {
        root->BringSubviewToFront(state.splashView.get());
    }
    host::uikit::Size size = root->GetFrame().size;
    if (GetAppConfig()->mLandscapeOnly && screen != 1) {
        size = {std::max(size.width, size.height), std::min(size.width, size.height)};
    }
    view->SetFrame({{0.0, 0.0}, size});
}

void ImplRemoveView(const std::shared_ptr<host::uikit::View>& view)
{
    if (!view) {
        return;
    }
    std::lock_guard lock(gNativeLock);
    view->SetHidden(true);
    view->RemoveFromSuperview();
}

// The bundle's splash image for the main screen: a scaled variant when one exists.
std::string FindSplashImage(host::foundation::UserInterfaceIdiom idiom, const host::uikit::Screen* screen)
{
    const host::foundation::Environment* environment = host::foundation::Environment::Current();
    if (environment == nullptr) {
        return {};
    }
    const host::foundation::Bundle& bundle = environment->GetBundle();
    const std::string base = idiom == host::foundation::UserInterfaceIdiom::Pad ? "Default-Landscape" : "Default";
    const std::string type = "png";
    if (screen != nullptr) {
        const double scale = screen->GetScale();
        if (scale == 2.0 || scale == 3.0) {
            const int s = static_cast<int>(scale);
            const host::uikit::Rect bounds = screen->GetBounds();
            const std::string names[] = {
                base + "-" + std::to_string(static_cast<int>(bounds.size.height)) + "h@" + std::to_string(s) + "x",
                base + "-" + std::to_string(static_cast<int>(bounds.size.width)) + "h@" + std::to_string(s) + "x",
                base + "@" + std::to_string(s) + "x",
            };
            for (const std::string& name : names) {
                std::string path = bundle.PathForResource(name, type);
                if (!path.empty()) {
                    return path;
                }
            }
        }
    }
    return bundle.PathForResource(base, type);
}

void ImplShowSplashScreen(const char* systemVersion)
{
    host::uikit::Application* app = host::uikit::Application::Shared();
    const host::foundation::UserInterfaceIdiom idiom =
        app ? app->GetCurrentDevice().GetUserInterfaceIdiom() : host::foundation::UserInterfaceIdiom::Phone;
    const bool tablet = idiom == host::foundation::UserInterfaceIdiom::Pad;
    const int statusBar = app ? static_cast<int>(app->GetStatusBarOrientation()) : 1;

    std::lock_guard lock(gNativeLock);
    NativeState& state = Native();
    if (state.splashView || !state.rootViews[0]) {
        return;
    }
    // A missing image leaves the image view empty, as the phone does.
    std::string path = FindSplashImage(idiom, app ? &app->GetMainScreen() : nullptr);
    auto image = std::make_shared<host::uikit::View>(MainScreenBounds());
    image->SetName(path);
    // An image view takes no touches on the phone: they reach the game's views beneath the splash.
    image->SetUserInteractionEnabled(false);
    state.rootViews[0]->AddSubview(image);
    const host::uikit::Size rootSize = state.rootViews[0]->GetFrame().size;
    // The host's launch images are portrait (narrower than high).
    if (GetAppConfig()->mLandscapeOnly) {
        if (tablet) {
            image->SetRotation(-std::numbers::pi / 2);
        } else {
            image->SetRotation(statusBar == 3 ? -std::numbers::pi / 2 : std::numbers::pi / 2);
        }
        host::uikit::Size size = rootSize;
        if (std::strtod(systemVersion, nullptr) < 8.0) {
            std::swap(size.width, size.height);
        }
        image->SetFrame({{0.0, 0.0}, size});
    } else {
        if (!tablet && statusBar != 1) {
            image->SetRotation(std::numbers::pi);
        }
        image->SetFrame({{0.0, 0.0}, rootSize});
    }
    state.splashView = std::move(image);
    state.splashPath = std::move(path);
}

void ImplRemoveSplashScreen()
{
    std::lock_guard lock(gNativeLock);
    NativeState& state = Native();
    if (state.splashView) {
        state.splashView->RemoveFromSuperview();
        state.splashView.reset();
        state.splashPath.clear();
    }
}

} // namespace

void PostToMainThread(std::function<void()> work)
{
    if (host::uikit::MainRunLoop* loop = OtherThreadsLoop()) {
        loop->Post(std::move(work));
    } else {
        work();
    }
}

// ---- Singleton ----

Platform::Platform()
{
    // The device profile's system version when the host runs, else the kernel release.
    if (const host::foundation::Environment* environment = host::foundation::Environment::Current()) {
        SetSystemVersion(environment->GetProfile().systemVersion.c_str());
    } else {
        utsname names{};
        SetSystemVersion(uname(&names) == 0 ? names.release : "");
    }
    mViews[0].reserve(8);
    mViews[1].reserve(8);
    // The host keeps no URL cache, so there is none to replace.
    RunOnMainAndWait(ImplCreateRootView);
    // The screen never dims while the game runs.
    SetIdleTimerEnabled(false);
    mTimeBaseNumerator = host::foundation::kMachineTimeBaseNumerator;
    mTimeBaseDenominator = host::foundation::kMachineTimeBaseDenominator;
}

Platform::~Platform()
{
    mPermissionCallback = nullptr;
    mViews[0].clear();
    mViews[1].clear();
}

Platform& Platform::Get()
{
    static Platform sPlatform;
    gCreated.store(true, std::memory_order_release);
    return sPlatform;
}

bool Platform::IsCreated()
{
    return gCreated.load(std::memory_order_acquire);
}

void Platform::Shutdown()
{
    while (!mViews[0].empty()) {
        PopView(0);
    }
    while (!mViews[1].empty()) {
        PopView(1);
    }
    SetDeviceToken(nullptr);
}

// ---- Delegates ----

void Platform::AddDelegate(IPlatformDelegate* delegate)
{
    for (std::atomic<IPlatformDelegate*>& slot : mDelegates) {
        IPlatformDelegate* empty = nullptr;
        if (slot.compare_exchange_strong(empty, delegate)) {
            return;
        }
    }
}

void Platform::RemoveDelegate(IPlatformDelegate* delegate)
{
    for (std::atomic<IPlatformDelegate*>& slot : mDelegates) {
        IPlatformDelegate* expected = delegate;
        slot.compare_exchange_strong(expected, nullptr);
    }
}

void Platform::NotifyDelegates(DelegateMember member)
{
    for (int slot = 0; slot < kMaxDelegates; ++slot) {
        if (IPlatformDelegate* delegate = mDelegates[slot].load()) {
            (delegate->*member)();
        }
    }
}

// ---- Views ----

void Platform::ClearInput(int screen)
{
    // By index: a view's ClearInput may not change the stack, but a copy costs nothing here.
    for (size_t i = 0; i < mViews[screen].size(); ++i) {
        mViews[screen][i]->ClearInput();
    }
}

void Platform::AddView(const Ref<IView>& view)
{
    if (!ZQ_ASSERT(view)) {
        return;
    }
    const int screen = view->GetScreenID() == 1 ? 1 : 0;
    mViews[screen].push_back(view);
    if (mViews[screen].size() == 1) {
        SetMainView(view);
    } else {
        PushView(view);
    }
    ClearInput(screen);
}

void Platform::DetachView(const Ref<IView>& view)
{
    if (!ZQ_ASSERT(view)) {
        return;
    }
    const int screen = view->GetScreenID() == 1 ? 1 : 0;
    ClearInput(0);
    ViewStack& stack = mViews[screen];
    auto found = std::find(stack.begin(), stack.end(), view);
    if (found == stack.end()) {
        return;
    }
    RemoveView(view);
    // RemoveView may have let other code change the stack; find the entry again.
    found = std::find(stack.begin(), stack.end(), view);
    if (found != stack.end()) {
        stack.erase(found);
    }
}

void Platform::PopView(int screen)
{
    screen = screen == 1 ? 1 : 0;
    if (!ZQ_ASSERT(!mViews[screen].empty())) {
        return;
    }
    ClearInput(screen);
    Ref<IView> top = mViews[screen].back();
    RemoveView(top);
    mViews[screen].pop_back();
}

void Platform::ClearViewInput(int screen)
{
    ClearInput(screen == 1 ? 1 : 0);
}

std::shared_ptr<host::uikit::View> Platform::GetRootView(int screen) const
{
    std::lock_guard lock(gNativeLock);
    return Native().rootViews[screen == 1 ? 1 : 0];
}

void Platform::SetMainView(const Ref<IView>& view)
{
    PushView(view);
    NotifyDelegates(&IPlatformDelegate::OnOrientationChanged);
}

void Platform::PushView(const Ref<IView>& view)
{
    std::shared_ptr<host::uikit::View> native = view->GetNativeView();
    const int screen = view->GetScreenID();
    NotifyDelegates(&IPlatformDelegate::BeginBlockingWait);
    RunOnMainAndWait([&] { ImplPushView(native, screen); });
    NotifyDelegates(&IPlatformDelegate::EndBlockingWait);
}

void Platform::RemoveView(const Ref<IView>& view)
{
    std::shared_ptr<host::uikit::View> native = view->GetNativeView();
    NotifyDelegates(&IPlatformDelegate::BeginBlockingWait);
    RunOnMainAndWait([&] { ImplRemoveView(native); });
    NotifyDelegates(&IPlatformDelegate::EndBlockingWait);
}

// ---- Splash screen ----

void Platform::ShowSplashScreen(bool show)
{
    if (IsSplashScreenShown() == show) {
        return;
    }
    if (show) {
        PostToMainThread([this] { ImplShowSplashScreen(mSystemVersion); });
        return;
    }
    {
        std::lock_guard lock(gNativeLock);
        if (!Native().splashRemovable) {
            return;
        }
    }
    PostToMainThread(ImplRemoveSplashScreen);
}

bool Platform::IsSplashScreenShown() const
{
    std::lock_guard lock(gNativeLock);
    return Native().splashView != nullptr;
}

void Platform::SetSplashScreenRemovable(bool removable)
{
    std::lock_guard lock(gNativeLock);
    Native().splashRemovable = removable;
}

std::string Platform::GetSplashImagePath() const
{
    std::lock_guard lock(gNativeLock);
    return Native().splashPath;
}

// ---- Message box and exit ----

int Platform::ShowMessageBox(const quarrostl::string& message, const std::vector<quarrostl::string>& buttons)
{
    host::uikit::Application* app = host::uikit::Application::Shared();
    // On the main thread the alert could never be answered while the caller waits.
    if (app == nullptr || !ZQ_ASSERT(!app->GetMainRunLoop().IsMainThread())) {
        return -1;
    }
    struct Result
    {
        std::atomic<bool> done{false};
        std::atomic<int> index{0};
    };
    static Result sResult;
    sResult.done.store(false);
    sResult.index.store(0);
    NotifyDelegates(&IPlatformDelegate::BeginBlockingWait);

    auto alert = std::make_shared<host::uikit::Alert>();
    alert->title = std::string(message.c_str());
    for (size_t i = 0; i < buttons.size(); ++i) {
        alert->actions.push_back({std::string(buttons[i].c_str()), [i] {
                                      sResult.index.store(static_cast<int>(i));
                                      sResult.done.store(true);
                                  }});
    }
    host::uikit::MainRunLoop& loop = app->GetMainRunLoop();
    loop.Post([app, alert] { app->PresentAlert(alert); });
    // Nobody answers once termination has begun, and the main thread then waits for this one.
    bool refused = false;
    while (!sResult.done.load() && !(refused = loop.IsRefusingWaits())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    NotifyDelegates(&IPlatformDelegate::EndBlockingWait);
    return refused ? -1 : sResult.index.load();
}

void Platform::Exit()
{
    NotifyDelegates(&IPlatformDelegate::BeginBlockingWait);
    RunOnMainAndWait([this] {
        NotifyDelegates(&IPlatformDelegate::OnDestroy);
        // Engine shutdown seam: the full system shutdown sequence replaces these two steps.
        SetSystemShuttingDown();
        SystemShutdownItem::ShutdownAll();
        std::exit(0);
    });
    std::exit(0);
}

// ---- System version ----

int Platform::CompareSystemVersion(const char* version) const
{
    return CompareVersions(mSystemVersion, version);
}

int Platform::CompareVersions(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    size_t i = 0;
    size_t j = 0;
    for (;;) {
        if (a[i] == '\0') {
            return b[j] != '\0' ? -1 : 0;
        }
        if (b[j] == '\0') {
            return 1;
        }
        const uint64_t left = ReadComponent(a, i);
        const uint64_t right = ReadComponent(b, j);
        if (left != right) {
            return left < right ? -1 : 1;
        }
    }
}

void Platform::SetSystemVersion(const char* version)
{
    std::snprintf(mSystemVersion, sizeof(mSystemVersion), "%s", version ? version : "");
}

Ref<PosixFileSystem> Platform::GetFileSystem()
{
    std::call_once(mFileSystemOnce, [this] { mFileSystem = MakeRef<PosixFileSystem>(); });
    return mFileSystem;
}

} // namespace zq
