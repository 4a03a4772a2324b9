// The application: life-cycle state machine, SDL event translation, signal-driven termination and services.
#include "uikit/Application.h"
#include "uikit/ApplicationNotifications.h"

#include "foundation/Log.h"
#include "uikit/Video.h"
#include "uikit/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <fcntl.h>
#include <unistd.h>

namespace host::uikit {

using foundation::Logf;

namespace {

std::atomic<Application*> gShared{nullptr};

// ---- Signals ----
// The handler only writes one byte to a pipe (async-signal-safe); a watcher thread reads it and
// posts the termination sequence to the main run loop. 't' asks for termination, 'q' ends the
// watcher.
int gSignalPipe[2] = {-1, -1};
struct sigaction gPreviousTerm;
struct sigaction gPreviousInt;

void OnTerminationSignal(int)
{
    int saved = errno;
    char c = 't';
    if (gSignalPipe[1] >= 0) {
        ssize_t ignored = write(gSignalPipe[1], &c, 1);
        (void)ignored;
    }
    errno = saved;
}

constexpr int64_t kMouseSource = INT64_MIN;

} // namespace

const char* LifeCycleEventName(LifeCycleEvent event)
{
    switch (event) {
    case LifeCycleEvent::Launch:
        return "launch";
    case LifeCycleEvent::DidBecomeActive:
        return "did-become-active";
    case LifeCycleEvent::WillResignActive:
        return "will-resign-active";
    case LifeCycleEvent::DidEnterBackground:
        return "did-enter-background";
    case LifeCycleEvent::WillEnterForeground:
        return "will-enter-foreground";
    case LifeCycleEvent::WillTerminate:
        return "will-terminate";
    case LifeCycleEvent::MemoryWarning:
        return "memory-warning";
    }
    return "?";
}

Application::Application(foundation::Environment& environment)
    : mEnvironment(environment), mScreen(environment.GetProfile()), mDevice(environment)
{
    mpPrevious = gShared.exchange(this);
}

Application::~Application()
{
    StopSignalWatcher();
    mWindows.clear();
    mpKeyWindow = nullptr;
    Application* self = this;
    gShared.compare_exchange_strong(self, mpPrevious);
    if (mVideo) {
        StopVideo();
    }
}

Application* Application::Shared()
{
    return gShared.load();
}

bool Application::Start(std::string* error)
{
    if (mStarted) {
        return true;
    }
    mLoop.BindToCurrentThread();
    const auto& options = mEnvironment.GetOptions();
    if (!StartVideo(options.headless, error)) {
        return false;
    }
    mVideo = true;
    Logf("video driver: %s", GetVideoDriverName().c_str());
    mLoop.SetUnpaced(options.unpaced);
    mLoop.SetEventSource([this] { PumpEvents(); });
    StartSignalWatcher();
    mStarted = true;
    return true;
}

int Application::Run(IApplicationDelegate& delegate, const LaunchOptions& options)
{
    std::string error;
    if (!Start(&error)) {
        Logf("start-up failed: %s", error.c_str());
        return 1;
    }
    mpDelegate = &delegate;
    Inject(LifeCycleEvent::Launch, &options);
    Inject(LifeCycleEvent::DidBecomeActive);
    if (mState.load() != ApplicationState::Terminated) {
        mLoop.Run();
    }
    return 0;
}

// ---- Life cycle ----

bool Application::Inject(LifeCycleEvent event, const LaunchOptions* options)
{
    ApplicationState state = mState.load();
    bool allowed = false;
    switch (event) {
    case LifeCycleEvent::Launch:
        allowed = state == ApplicationState::NotRunning;
        break;
    case LifeCycleEvent::DidBecomeActive:
    case LifeCycleEvent::DidEnterBackground:
        allowed = state == ApplicationState::Inactive;
        break;
    case LifeCycleEvent::WillResignActive:
        allowed = state == ApplicationState::Active;
        break;
    case LifeCycleEvent::WillEnterForeground:
        allowed = state == ApplicationState::Background;
        break;
    case LifeCycleEvent::WillTerminate:
    case LifeCycleEvent::MemoryWarning:
        allowed = state != ApplicationState::NotRunning && state != ApplicationState::Terminated;
        break;
    }
    if (!allowed) {
        Logf("life cycle: %s refused in the current state", LifeCycleEventName(event));
        return false;
    }
    Deliver(event, options);
    return true;
}

void Application::Deliver(LifeCycleEvent event, const LaunchOptions* options)
{
    Logf("life cycle: %s", LifeCycleEventName(event));
    // Observers of the notifications hear each event after the delegate, as on the phone.
    struct PostAfter
    {
        LifeCycleEvent event;
        const LaunchOptions* options;
        ~PostAfter() { PostLifeCycleNotification(event, options); }
    } postAfter{event, options};
    IApplicationDelegate* d = mpDelegate;
    switch (event) {
    case LifeCycleEvent::Launch:
        mState = ApplicationState::Inactive;
        if (d) {
            d->DidFinishLaunching(options ? *options : LaunchOptions{});
        }
        break;
    case LifeCycleEvent::DidBecomeActive:
        mState = ApplicationState::Active;
        if (d) {
            d->DidBecomeActive();
        }
        break;
    case LifeCycleEvent::WillResignActive:
        // The phone cancels touches in progress when the application stops being active.
        for (Window* window : mWindows) {
            window->CancelAllTouches(mLoop.Now());
        }
        mPointers.clear();
        if (d) {
            d->WillResignActive();
        }
        mState = ApplicationState::Inactive;
        break;
    case LifeCycleEvent::DidEnterBackground:
        mState = ApplicationState::Background;
        if (d) {
            d->DidEnterBackground();
        }
        break;
    case LifeCycleEvent::WillEnterForeground:
        if (d) {
            d->WillEnterForeground();
        }
        mState = ApplicationState::Inactive;
        break;
    case LifeCycleEvent::WillTerminate:
        // The delegate waits for the application's threads to end; none may wait on this thread.
        mLoop.RefuseWaits();
        if (d) {
            d->WillTerminate();
        }
        mState = ApplicationState::Terminated;
        mLoop.Stop();
        break;
    case LifeCycleEvent::MemoryWarning:
        if (d) {
            d->DidReceiveMemoryWarning();
        }
        break;
    }
}

void Application::EnterBackground()
{
    if (mState.load() == ApplicationState::Active) {
        Inject(LifeCycleEvent::WillResignActive);
    }
    if (mState.load() == ApplicationState::Inactive) {
        Inject(LifeCycleEvent::DidEnterBackground);
    }
}

void Application::EnterForeground()
{
    if (mState.load() == ApplicationState::Background) {
        Inject(LifeCycleEvent::WillEnterForeground);
    }
    if (mState.load() == ApplicationState::Inactive) {
        Inject(LifeCycleEvent::DidBecomeActive);
    }
}

void Application::Terminate()
{
    ApplicationState state = mState.load();
    if (state == ApplicationState::NotRunning || state == ApplicationState::Terminated) {
        return;
    }
    // From here on the main thread runs the termination sequence to its end and waits for the
    // application's threads; a thread waiting for it now would wait for ever.
    mLoop.RefuseWaits();
    EnterBackground();
    Inject(LifeCycleEvent::WillTerminate);
}

void Application::RequestTermination()
{
    if (gSignalPipe[1] >= 0) {
        OnTerminationSignal(SIGTERM);
    } else if (Application* app = Shared()) {
        app->mLoop.Post([app] { app->Terminate(); });
    }
}

void Application::StartSignalWatcher()
{
    if (gSignalPipe[0] >= 0 || pipe2(gSignalPipe, O_CLOEXEC) != 0) {
        return;
    }
    struct sigaction action
    {
    };
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &gPreviousTerm);
    sigaction(SIGINT, &action, &gPreviousInt);
    int readEnd = gSignalPipe[0];
    mSignalWatcher = std::thread([this, readEnd] {
        // Only this thread takes the signals when the process holds them elsewhere (the game
        // holds them from its first statement): the handler then always runs on a thread that
        // waits in read, never on one that may sleep in a wait a sanitizer cannot interrupt.
        sigset_t termination;
        sigemptyset(&termination);
        sigaddset(&termination, SIGTERM);
        sigaddset(&termination, SIGINT);
        pthread_sigmask(SIG_UNBLOCK, &termination, nullptr);
        for (;;) {
            // Waiting in poll, not in read: a sanitizer runs a handler it deferred only when the
            // thread is in a wait it knows to be interruptible.
            pollfd ready{readEnd, POLLIN, 0};
            if (poll(&ready, 1, -1) < 0) {
                continue;
            }
            char c = 0;
            ssize_t n = read(readEnd, &c, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0 || c == 'q') {
                return;
            }
            Logf("termination signal");
            mLoop.Post([this] { Terminate(); });
        }
    });
}

void Application::StopSignalWatcher()
{
    if (!mSignalWatcher.joinable()) {
        return;
    }
    sigaction(SIGTERM, &gPreviousTerm, nullptr);
    sigaction(SIGINT, &gPreviousInt, nullptr);
    char c = 'q';
    ssize_t ignored = write(gSignalPipe[1], &c, 1);
    (void)ignored;
    mSignalWatcher.join();
    close(gSignalPipe[0]);
    close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
}

// ---- Events ----

void Application::PumpEvents()
{
    if (mVideo) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            HandleEvent(event);
        }
    }
    std::vector<Window*> windows = mWindows;
    for (Window* window : windows) {
        window->LayoutPass();
    }
}

Window* Application::WindowFor(uint32_t windowId) const
{
    for (Window* window : mWindows) {
        if (windowId != 0 && window->GetSDLWindowId() == windowId) {
            return window;
        }
    }
    return mpKeyWindow;
}

int32_t Application::AcquirePointer(int64_t source)
{
    if (auto existing = FindPointer(source)) {
        return *existing;
    }
    int32_t id = 0;
    for (bool taken = true; taken;) {
        taken = false;
        for (const auto& [key, value] : mPointers) {
            if (value == id) {
                ++id;
                taken = true;
                break;
            }
        }
    }
    mPointers[source] = id;
    return id;
}

std::optional<int32_t> Application::FindPointer(int64_t source) const
{
    auto it = mPointers.find(source);
    return it == mPointers.end() ? std::nullopt : std::optional<int32_t>(it->second);
}

void Application::ReleasePointer(int64_t source)
{
    mPointers.erase(source);
}

void Application::HandleEvent(const SDL_Event& event)
{
    double now = mLoop.Now();
    switch (event.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
        Terminate();
        break;
    case SDL_APP_LOWMEMORY:
        Inject(LifeCycleEvent::MemoryWarning);
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        if (mState.load() == ApplicationState::Active) {
            Inject(LifeCycleEvent::WillResignActive);
        }
        break;
    case SDL_APP_DIDENTERBACKGROUND:
        EnterBackground();
        break;
    case SDL_APP_WILLENTERFOREGROUND:
        if (mState.load() == ApplicationState::Background) {
            Inject(LifeCycleEvent::WillEnterForeground);
        }
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        EnterForeground();
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(event);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) {
            break;
        }
        Window* window = WindowFor(event.button.windowID);
        if (!window) {
            break;
        }
        Point at = window->FromWindowCoordinates(event.button.x, event.button.y);
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            window->SendTouch(AcquirePointer(kMouseSource), TouchPhase::Began, at, now);
        } else if (auto id = FindPointer(kMouseSource)) {
            ReleasePointer(kMouseSource);
            window->SendTouch(*id, TouchPhase::Ended, at, now);
        }
        break;
    }
    case SDL_MOUSEMOTION: {
        if (event.motion.which == SDL_TOUCH_MOUSEID) {
            break;
        }
        auto id = FindPointer(kMouseSource);
        Window* window = WindowFor(event.motion.windowID);
        if (id && window) {
            window->SendTouch(*id, TouchPhase::Moved, window->FromWindowCoordinates(event.motion.x, event.motion.y),
                              now);
        }
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) {
            break;
        }
        Window* window = WindowFor(event.tfinger.windowID);
        if (!window) {
            break;
        }
        // Finger positions are fractions of the window.
        Size size = window->GetFrame().size;
        Point at{event.tfinger.x * size.width, event.tfinger.y * size.height};
        // Finger ids are unique per touch device; fold the device in so two devices never collide.
        int64_t source = static_cast<int64_t>((static_cast<uint64_t>(event.tfinger.fingerId) & 0xffffffffull) ^
                                              (static_cast<uint64_t>(event.tfinger.touchId) << 32));
        if (source == kMouseSource) {
            source = 0;
        }
        if (event.type == SDL_FINGERDOWN) {
            window->SendTouch(AcquirePointer(source), TouchPhase::Began, at, now);
        } else if (auto id = FindPointer(source)) {
            if (event.type == SDL_FINGERUP) {
                ReleasePointer(source);
            }
            window->SendTouch(*id, event.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved, at, now);
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (Window* window = WindowFor(event.key.windowID)) {
            KeyPress key{event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod, event.key.repeat != 0};
            window->SendKey(event.type == SDL_KEYDOWN, key);
        }
        break;
    }
    case SDL_TEXTINPUT:
        if (Window* window = WindowFor(event.text.windowID)) {
            window->SendText(event.text.text);
        }
        break;
    default:
        break;
    }
}

void Application::HandleWindowEvent(const SDL_Event& event)
{
    switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (mState.load() == ApplicationState::Active) {
            Inject(LifeCycleEvent::WillResignActive);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        EnterForeground();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
        EnterBackground();
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
        if (mState.load() == ApplicationState::Background) {
            EnterForeground();
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Terminate();
        break;
    default:
        break;
    }
}

// ---- Windows ----

void Application::MakeKeyWindow(Window* window)
{
    if (std::find(mWindows.begin(), mWindows.end(), window) == mWindows.end()) {
        mWindows.push_back(window);
    }
    mpKeyWindow = window;
    if (!window->GetScreen()) {
        window->SetScreen(&mScreen);
    }
}

void Application::ForgetWindow(Window* window)
{
    mWindows.erase(std::remove(mWindows.begin(), mWindows.end(), window), mWindows.end());
    if (mpKeyWindow == window) {
        mpKeyWindow = mWindows.empty() ? nullptr : mWindows.back();
    }
}

bool Application::InjectInterfaceOrientation(foundation::InterfaceOrientation orientation)
{
    ViewController* controller = mpKeyWindow ? mpKeyWindow->GetRootViewController().get() : nullptr;
    if (!controller || orientation == foundation::InterfaceOrientation::Unknown ||
        !controller->ShouldAutorotateToInterfaceOrientation(orientation)) {
        return false;
    }
    foundation::InterfaceOrientation from = controller->GetInterfaceOrientation();
    mScreen.SetInterfaceOrientation(orientation);
    controller->SetInterfaceOrientation(orientation);
    Rect bounds = mScreen.GetBounds();
    mpKeyWindow->SetFrame(bounds);
    if (const auto& view = controller->GetView(); view && view->GetSuperview() == mpKeyWindow) {
        view->SetFrame(bounds);
    }
    controller->DidRotateFromInterfaceOrientation(from);
    return true;
}

// ---- Services ----

void Application::SetIdleTimerDisabled(bool disabled)
{
    mIdleTimerDisabled = disabled;
    if (mVideo && !IsHeadlessVideo()) {
        if (disabled) {
            SDL_DisableScreenSaver();
        } else {
            SDL_EnableScreenSaver();
        }
    }
}

void Application::OpenURL(const std::string& url, std::function<void(bool)> completion)
{
    mOpenedURLs.push_back(url);
    Logf("open URL (recorded, not opened): %s", url.c_str());
    bool result = mOpenURLSucceeds;
    if (completion) {
        mLoop.Post([completion = std::move(completion), result] { completion(result); });
    }
}

bool Application::CanOpenURL(const std::string& url) const
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(mOpenSchemes.begin(), mOpenSchemes.end(), scheme) != mOpenSchemes.end();
}

void Application::PresentAlert(std::shared_ptr<Alert> alert)
{
    if (!alert) {
        return;
    }
    Logf("alert: %s (%zu buttons)", alert->title.c_str(), alert->actions.size());
    mAlerts.push_back(alert);
    if (!mVideo || IsHeadlessVideo() || alert->actions.empty()) {
        return;
    }
    // With a display the user answers in a message box; it blocks the main thread while shown,
    // as the alert is modal anyway. Posted, so the presenter returns first.
    mLoop.Post([this, alert] {
        std::vector<SDL_MessageBoxButtonData> buttons;
        for (size_t i = 0; i < alert->actions.size(); ++i) {
            buttons.push_back(SDL_MessageBoxButtonData{0, static_cast<int>(i), alert->actions[i].title.c_str()});
        }
        SDL_Window* parent = mpKeyWindow ? mpKeyWindow->GetSDLWindow() : nullptr;
        SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION,
                                parent,
                                alert->title.c_str(),
                                alert->message.c_str(),
                                static_cast<int>(buttons.size()),
                                buttons.data(),
                                nullptr};
        int chosen = -1;
        if (SDL_ShowMessageBox(&data, &chosen) == 0 && chosen >= 0) {
            auto it = std::find(mAlerts.begin(), mAlerts.end(), alert);
            if (it != mAlerts.end()) {
                AnswerAlert(static_cast<size_t>(it - mAlerts.begin()), static_cast<size_t>(chosen));
            }
        }
    });
}

bool Application::AnswerAlert(size_t alertIndex, size_t actionIndex)
{
    if (alertIndex >= mAlerts.size() || actionIndex >= mAlerts[alertIndex]->actions.size()) {
        return false;
    }
    std::shared_ptr<Alert> alert = mAlerts[alertIndex];
    mAlerts.erase(mAlerts.begin() + static_cast<std::ptrdiff_t>(alertIndex));
    if (alert->actions[actionIndex].handler) {
        alert->actions[actionIndex].handler();
    }
    return true;
}

void Application::ScheduleLocalNotification(const LocalNotification& notification)
{
    mScheduled.push_back(notification);
}

void Application::RegisterUserNotificationSettings(unsigned types)
{
    mNotificationTypes = types & (kNotificationTypeBadge | kNotificationTypeSound | kNotificationTypeAlert);
    unsigned granted = mNotificationTypes;
    mLoop.Post([this, granted] {
        if (mpDelegate) {
            mpDelegate->DidRegisterUserNotificationSettings(granted);
        }
    });
}

void Application::RegisterForRemoteNotifications()
{
    std::vector<uint8_t> token;
    for (char c : mEnvironment.GetVendorIdentifier()) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            token.push_back(static_cast<uint8_t>(c));
        }
    }
    mLoop.Post([this, token] {
        if (mpDelegate) {
            mpDelegate->DidRegisterForRemoteNotifications(token);
        }
    });
}

void Application::InjectRemoteNotification(const foundation::Dictionary& payload)
{
    if (mpDelegate) {
        mpDelegate->DidReceiveRemoteNotification(payload);
    }
}

void Application::InjectLocalNotification(const LocalNotification& notification)
{
    if (mpDelegate) {
        mpDelegate->DidReceiveLocalNotification(notification);
    }
}

bool Application::InjectOpenURL(const std::string& url, const std::string& sourceApplication)
{
    return mpDelegate ? mpDelegate->OpenURL(url, sourceApplication) : false;
}

void Application::InjectMusicPlayerStateChanged()
{
    if (mpDelegate) {
        mpDelegate->MusicPlayerStateChanged();
    }
}

// ---- View controllers (here for the application they present through) ----

const std::shared_ptr<View>& ViewController::GetView()
{
    if (!mView) {
        mView = std::make_shared<View>();
    }
    return mView;
}

void ViewController::PresentAlert(std::shared_ptr<Alert> alert)
{
    if (Application* app = Application::Shared()) {
        app->PresentAlert(std::move(alert));
    }
}

} // namespace host::uikit
