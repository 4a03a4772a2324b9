// The application: life cycle to a delegate, SDL events to windows, and the application-wide services.
#pragma once

#include "foundation/Environment.h"
#include "foundation/Value.h"
#include "uikit/Device.h"
#include "uikit/RunLoop.h"
#include "uikit/Screen.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

union SDL_Event;

namespace host::uikit {

class Window;
class ViewController;

enum class LifeCycleEvent
{
    Launch,
    DidBecomeActive,
    WillResignActive,
    DidEnterBackground,
    WillEnterForeground,
    WillTerminate,
    MemoryWarning,
};
const char* LifeCycleEventName(LifeCycleEvent event);

enum class ApplicationState
{
    NotRunning,
    Inactive,
    Active,
    Background,
    Terminated,
};

// A local notification as the application schedules it.
struct LocalNotification
{
    double fireDate = 0.0; // seconds since 1970
    std::string alertBody;
    std::string alertAction;
    bool hasAction = true;
    std::string soundName; // empty: none; kDefaultSoundName: the default sound
    int64_t applicationIconBadgeNumber = 0;
    foundation::Dictionary userInfo;
};
inline constexpr const char* kDefaultSoundName = "UILocalNotificationDefaultSoundName";

enum NotificationType : unsigned
{
    kNotificationTypeBadge = 1u << 0,
    kNotificationTypeSound = 1u << 1,
    kNotificationTypeAlert = 1u << 2,
};

struct LaunchOptions
{
    std::optional<foundation::Dictionary> remoteNotification;
    std::optional<LocalNotification> localNotification;
    std::string url;
    std::string sourceApplication;
};

// A modal alert: a title, a message and buttons in order. The chosen button's handler runs on
// the main thread with the button's index.
struct Alert
{
    struct Action
    {
        std::string title;
        std::function<void()> handler;
    };
    std::string title;
    std::string message;
    std::vector<Action> actions;
};

// What the operating system tells the application. Every call on the main thread. Defaults do
// nothing (and answer false where there is an answer).
class IApplicationDelegate
{
public:
    virtual ~IApplicationDelegate() = default;
    virtual bool DidFinishLaunching(const LaunchOptions& options)
    {
        (void)options;
        return true;
    }
    virtual void DidBecomeActive() {}
    virtual void WillResignActive() {}
    virtual void DidEnterBackground() {}
    virtual void WillEnterForeground() {}
    virtual void WillTerminate() {}
    virtual void DidReceiveMemoryWarning() {}
    virtual bool OpenURL(const std::string& url, const std::string& sourceApplication)
    {
        (void)url;
        (void)sourceApplication;
        return false;
    }
    virtual void DidReceiveRemoteNotification(const foundation::Dictionary& payload) { (void)payload; }
    virtual void DidReceiveLocalNotification(const LocalNotification& notification) { (void)notification; }
    virtual void DidRegisterUserNotificationSettings(unsigned types) { (void)types; }
    virtual void DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) { (void)deviceToken; }
    virtual void DidFailToRegisterForRemoteNotifications(const std::string& error) { (void)error; }
    virtual void MusicPlayerStateChanged() {}
    // The interface orientations windows may take (a mask of InterfaceOrientationMask bits).
    virtual unsigned SupportedInterfaceOrientations() { return 2u; }
};

// One per process while it lives (Shared). Owns the main run loop, the main screen and the
// current device. Everything on the main thread unless a method says otherwise.
//
// Life cycle: NotRunning -Launch-> Inactive -DidBecomeActive-> Active -WillResignActive->
// Inactive -DidEnterBackground-> Background -WillEnterForeground-> Inactive; WillTerminate from
// any launched state ends in Terminated and stops the run loop; MemoryWarning in any launched
// state. An event that does not fit the current state is refused (logged, false) so the
// delegate never hears an order the phone would not produce.
//
// Drivers: SDL window events (focus lost/gained, minimised/restored, close, low memory),
// SIGTERM and SIGINT (the termination sequence), and the Inject calls of tests.
//
// A host program's main:
//   HostOptions options;  ParseHostOptions(argc, argv, &options, &error);
//   auto environment = Environment::Create(options, &error);
//   Application app(*environment);
//   MyDelegate delegate;            // the system's application delegate
//   return app.Run(delegate);       // returns after will-terminate (or Stop)
class Application
{
public:
    explicit Application(foundation::Environment& environment);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Shared();

    // Starts SDL video (headless as the options say or when there is no display), applies the
    // unpaced option to the run loop and installs the SIGTERM/SIGINT handlers, then unblocks
    // those signals on the calling thread (a process entry may block them until then, so that a
    // signal during start-up waits for the handlers instead of killing the process). Binds the run loop
    // to the calling (main) thread. Failure: false with a message. Idempotent.
    bool Start(std::string* error);

    // Start, Launch with the options, DidBecomeActive, then the run loop until it stops
    // (termination or Stop). Returns the process exit status: 0, or 1 when start-up failed.
    int Run(IApplicationDelegate& delegate, const LaunchOptions& options = {});

    void SetDelegate(IApplicationDelegate* delegate) { mpDelegate = delegate; }
    IApplicationDelegate* GetDelegate() const { return mpDelegate; }
    foundation::Environment& GetEnvironment() { return mEnvironment; }
    MainRunLoop& GetMainRunLoop() { return mLoop; }
    Screen& GetMainScreen() { return mScreen; }
    Device& GetCurrentDevice() { return mDevice; }

    // ---- Life cycle ----
    ApplicationState GetState() const { return mState.load(); }
    // Delivers one event if the state allows it. options only for Launch.
    bool Inject(LifeCycleEvent event, const LaunchOptions* options = nullptr);
    // The phone's sequences: to the background (resign, enter background), back (enter
    // foreground, become active) and termination (resign and enter background as needed, then
    // will-terminate). Each skips the steps the current state has already passed. Termination
    // first refuses other threads' waits on the main run loop (MainRunLoop::RefuseWaits).
    void EnterBackground();
    void EnterForeground();
    void Terminate();
    // Any thread: the same as the signal handler does (wakes the watcher, which posts Terminate).
    static void RequestTermination();

    // ---- Events ----
    // Handles every pending SDL event (also run by the run loop on each pass once started).
    void PumpEvents();
    // Handles one SDL event: window events drive the life cycle, mouse and fingers become touches
    // of the window they belong to (the key window when none), keys and text go to its first
    // responder.
    void HandleEvent(const SDL_Event& event);
    // Touches in progress from SDL (mouse and fingers).
    size_t GetActivePointerCount() const { return mPointers.size(); }

    // ---- Windows ----
    Window* GetKeyWindow() const { return mpKeyWindow; }
    void MakeKeyWindow(Window* window);
    void ForgetWindow(Window* window);

    // Rotates the interface when the key window's root view controller allows it: the screen and
    // the controller take the new orientation, then the controller hears DidRotateFrom. False
    // when refused.
    bool InjectInterfaceOrientation(foundation::InterfaceOrientation orientation);
    foundation::InterfaceOrientation GetStatusBarOrientation() const { return mScreen.GetInterfaceOrientation(); }
    void SetStatusBarHidden(bool hidden) { mStatusBarHidden = hidden; }
    bool IsStatusBarHidden() const { return mStatusBarHidden; }

    // ---- Services ----
    void SetApplicationIconBadgeNumber(int64_t number) { mBadge = number; }
    int64_t GetApplicationIconBadgeNumber() const { return mBadge; }

    // Disabled keeps the screen on; with a display this also turns the screen saver off.
    void SetIdleTimerDisabled(bool disabled);
    bool IsIdleTimerDisabled() const { return mIdleTimerDisabled; }

    // Opening URLs is recorded and logged, never executed. The completion runs on a later pass
    // of the run loop with the configured result (true unless SetOpenURLResult(false)).
    void OpenURL(const std::string& url, std::function<void(bool)> completion);
    // True for the schemes http, https, mailto, itms-apps and app-settings (SetCanOpenSchemes
    // replaces the list).
    bool CanOpenURL(const std::string& url) const;
    void SetCanOpenSchemes(std::vector<std::string> schemes) { mOpenSchemes = std::move(schemes); }
    void SetOpenURLResult(bool succeeds) { mOpenURLSucceeds = succeeds; }
    const std::vector<std::string>& GetOpenedURLs() const { return mOpenedURLs; }
    static constexpr const char* kOpenSettingsURLString = "app-settings:";

    // Store review requests are only counted.
    void RequestReview() { ++mReviewRequests; }
    int GetReviewRequestCount() const { return mReviewRequests; }

    // Alerts wait for an answer: AnswerAlert (a test, or the user through an SDL message box
    // when a display is shown) runs the chosen action's handler and removes the alert.
    void PresentAlert(std::shared_ptr<Alert> alert);
    const std::vector<std::shared_ptr<Alert>>& GetPendingAlerts() const { return mAlerts; }
    // Failure: false when there is no pending alert at that index or no such button.
    bool AnswerAlert(size_t alertIndex, size_t actionIndex);

    // Local notifications are kept, never shown; InjectLocalNotification stands for a delivery.
    void ScheduleLocalNotification(const LocalNotification& notification);
    void CancelAllLocalNotifications() { mScheduled.clear(); }
    const std::vector<LocalNotification>& GetScheduledLocalNotifications() const { return mScheduled; }

    // Permission requests are granted as asked: the delegate hears the settings on a later pass.
    void RegisterUserNotificationSettings(unsigned types);
    unsigned GetCurrentNotificationTypes() const { return mNotificationTypes; }
    // The delegate hears a device token made from the vendor id on a later pass.
    void RegisterForRemoteNotifications();

    // Tests and the host stand for the system here.
    void InjectRemoteNotification(const foundation::Dictionary& payload);
    void InjectLocalNotification(const LocalNotification& notification);
    bool InjectOpenURL(const std::string& url, const std::string& sourceApplication = {});
    void InjectMusicPlayerStateChanged();

    // Whether another program plays audio, and whether secondary audio should be silenced for
    // it: never on the host.
    bool IsOtherAudioPlaying() const { return false; }
    bool SecondaryAudioShouldBeSilencedHint() const { return false; }

private:
    void Deliver(LifeCycleEvent event, const LaunchOptions* options);
    void HandleWindowEvent(const SDL_Event& event);
    Window* WindowFor(uint32_t windowId) const;
    int32_t AcquirePointer(int64_t source);
    std::optional<int32_t> FindPointer(int64_t source) const;
    void ReleasePointer(int64_t source);
    void StartSignalWatcher();
    void StopSignalWatcher();

    foundation::Environment& mEnvironment;
    MainRunLoop mLoop;
    Screen mScreen;
    Device mDevice;
    IApplicationDelegate* mpDelegate = nullptr;
    std::atomic<ApplicationState> mState{ApplicationState::NotRunning};
    bool mStarted = false;
    bool mVideo = false;
    std::vector<Window*> mWindows;
    Window* mpKeyWindow = nullptr;
    std::map<int64_t, int32_t> mPointers; // SDL source (mouse: -1, else finger id) -> pointer id
    bool mStatusBarHidden = false;
    int64_t mBadge = 0;
    bool mIdleTimerDisabled = false;
    std::vector<std::string> mOpenSchemes{"http", "https", "mailto", "itms-apps", "app-settings"};
    bool mOpenURLSucceeds = true;
    std::vector<std::string> mOpenedURLs;
    int mReviewRequests = 0;
    std::vector<std::shared_ptr<Alert>> mAlerts;
    std::vector<LocalNotification> mScheduled;
    unsigned mNotificationTypes = 0;
    std::thread mSignalWatcher;
    Application* mpPrevious = nullptr;
};

} // namespace host::uikit
