// The application delegate: start-up, the splash minimum, life-cycle notifications and component forwarding.
#include "zq/AppDelegate.h"

#include "zq/AppConfig.h"
#include "zq/AppStartup.h"
#include "zq/ApplicationActive.h"
#include "zq/GameController.h"
#include "zq/LocalNotifications.h"
#include "zq/Platform.h"
#include "zq/PlatformConversions.h"
#include "zq/System.h"
#include "zq/application/BaseApplication.h"

#include "foundation/Environment.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "uikit/Screen.h"
#include "uikit/ViewController.h"
#include "uikit/Window.h"

#include <atomic>
#include <map>

namespace {

using host::foundation::Logf;

std::atomic<AppDelegate*> gAppDelegate{nullptr};

constexpr double kSplashScreenMinimumSeconds = 3.0;
constexpr unsigned kLandscapeMask = 24; // landscape left and right
constexpr unsigned kPortraitMask = 2;
constexpr const char* kVersionKey = "version_key";
constexpr const char* kSourceApplicationKey = "UIApplicationOpenURLOptionsSourceApplicationKey";
constexpr const char* kAnnotationKey = "UIApplicationOpenURLOptionsAnnotationKey";

void Step(int number, const char* what)
{
    Logf("startApp %d: %s", number, what);
}

// A settings default as the user defaults store it; nothing for arrays and dictionaries, which the
// store cannot hold.
std::optional<host::foundation::DefaultsValue> ToDefaultsValue(const host::foundation::Value& value)
{
    if (const std::string* text = value.AsString()) {
        return *text;
    }
    if (const bool* flag = value.AsBool()) {
        return *flag;
    }
    if (const int64_t* number = value.AsInt()) {
        return *number;
    }
    if (const double* real = value.AsDouble()) {
        return *real;
    }
    return std::nullopt;
}

// Clears the notifications shown in the notification centre while keeping the badge: setting the
// badge to a number and back to 0 is what clears them on the phone.
void ClearDeliveredNotifications(host::uikit::Application* application)
{
    if (!application) {
        return;
    }
    const int64_t badge = application->GetApplicationIconBadgeNumber();
    application->SetApplicationIconBadgeNumber(1);
    application->SetApplicationIconBadgeNumber(0);
    application->CancelAllLocalNotifications();
    application->SetApplicationIconBadgeNumber(badge);
}

// The payload's "custom_LANDING_PAGE" as text; empty when absent or not a plain value.
std::string LandingPageOf(const host::foundation::Dictionary& payload)
{
    const host::foundation::Value* page = payload.Find("custom_LANDING_PAGE");
    if (!page) {
        return {};
    }
    if (const std::string* text = page->AsString()) {
        return *text;
    }
    if (const int64_t* number = page->AsInt()) {
        return std::to_string(*number);
    }
    return {};
}

void Notify(zq::Platform::DelegateMember member)
{
    zq::Platform::Get().NotifyDelegates(member);
}

} // namespace

// ---- Creation ----

AppDelegate::AppDelegate()
{
    Logf("[createGameContainer]");
    RegisterDefaultsFromSettingsBundle();
    if (host::foundation::Environment* environment = host::foundation::Environment::Current()) {
        host::foundation::UserDefaults& defaults = environment->GetStandardUserDefaults();
        const host::foundation::Bundle& bundle = environment->GetBundle();
        if (defaults.HasValue(kVersionKey) && bundle.HasInfo("CFBundleVersion")) {
            defaults.Set(kVersionKey, bundle.GetInfoString("CFBundleVersion"));
            std::string error;
            if (!defaults.Synchronize(&error)) {
                Logf("user defaults not saved: %s", error.c_str());
            }
        }
    }
    AppDelegate* expected = nullptr;
    if (!gAppDelegate.compare_exchange_strong(expected, this)) {
        Logf("Warning: a second AppDelegate was created; AppDelegate::Get keeps the first");
    }
}

AppDelegate::~AppDelegate()
{
    // The timer's target goes away with us.
    if (m_SplashScreenTimer) {
        if (host::uikit::MainRunLoop* loop = GetMainLoop()) {
            loop->InvalidateTimer(*m_SplashScreenTimer);
        }
    }
    AppDelegate* self = this;
    gAppDelegate.compare_exchange_strong(self, nullptr);
}

AppDelegate* AppDelegate::Get()
{
    return gAppDelegate.load();
}

void AppDelegate::RegisterDefaultsFromSettingsBundle()
{
    host::foundation::Environment* environment = host::foundation::Environment::Current();
    if (!environment) {
        return;
    }
    const std::string settings = environment->GetBundle().PathForResource("Settings", "bundle");
    if (settings.empty()) {
        return;
    }
    host::foundation::Value root;
    std::string error;
    if (!host::foundation::ReadPropertyListFile(settings + "/Root.plist", &root, &error)) {
        Logf("settings defaults not registered: %s", error.c_str());
        return;
    }
    std::map<std::string, host::foundation::DefaultsValue> defaults;
    const host::foundation::Dictionary* dictionary = root.AsDictionary();
    const host::foundation::Value* specifiers = dictionary ? dictionary->Find("PreferenceSpecifiers") : nullptr;
    if (const host::foundation::Array* entries = specifiers ? specifiers->AsArray() : nullptr) {
        for (const host::foundation::Value& entry : *entries) {
            const host::foundation::Dictionary* specifier = entry.AsDictionary();
            const host::foundation::Value* key = specifier ? specifier->Find("Key") : nullptr;
            const std::string* name = key ? key->AsString() : nullptr;
            const host::foundation::Value* value = specifier ? specifier->Find("DefaultValue") : nullptr;
            if (!name || !value) {
                continue;
            }
            if (std::optional<host::foundation::DefaultsValue> stored = ToDefaultsValue(*value)) {
                defaults[*name] = std::move(*stored);
            } else {
                Logf("settings default of \"%s\" skipped: not a plain value", name->c_str());
            }
        }
    }
    environment->GetStandardUserDefaults().RegisterDefaults(defaults);
}

void AppDelegate::AddComponent(std::shared_ptr<IApplicationComponent> component)
{
    m_Forwarder.AddComponent(std::move(component));
}

host::uikit::Screen* AppDelegate::GetScreen(int screenId) const
{
    const std::shared_ptr<host::uikit::Window>& window = screenId == 0 ? m_DeviceWindow : m_ExternalWindow;
    return window ? window->GetScreen() : nullptr;
}

void AppDelegate::SetRootViewController(std::shared_ptr<host::uikit::ViewController> controller)
{
    m_RootViewController = std::move(controller);
    if (m_DeviceWindow) {
        m_DeviceWindow->SetRootViewController(m_RootViewController);
    } else {
        Logf("Warning: AppDelegate::setRootViewController: should be called after window has been set.");
    }
}

host::uikit::MainRunLoop* AppDelegate::GetMainLoop() const
{
    if (Application* application = Application::Shared()) {
        return &application->GetMainRunLoop();
    }
    return host::uikit::MainRunLoop::Current();
}

// ---- Start-up ----

void AppDelegate::StartApp()
{
    Application* application = Application::Shared();

    Step(1, "device orientation notifications and battery monitoring");
    if (application) {
        host::uikit::Device& device = application->GetCurrentDevice();
        device.BeginGeneratingDeviceOrientationNotifications();
        device.SetBatteryMonitoringEnabled(true);
    }

    // The host's music player reports its state changes straight to MusicPlayerStateChanged.
    Step(2, "music player playback notifications");

    Step(3, "main window");
    const host::uikit::Rect bounds = application ? application->GetMainScreen().GetBounds()
                                                 : host::uikit::Screen(host::foundation::DeviceProfile{}).GetBounds();
    m_DeviceWindow = std::make_shared<host::uikit::Window>(bounds);
    if (application) {
        m_DeviceWindow->SetScreen(&application->GetMainScreen());
    }
    m_DeviceWindow->MakeKeyAndVisible();
    m_DeviceWindow->SetHidden(false);
    SetupExternalDisplay();

    Step(4, "zq::SystemInit");
    zq::SystemInit();

    Step(5, "zq::GameControllerManager::Init");
    zq::GameControllerManager::Init();

    Step(6, "zq::Platform::Get");
    zq::Platform::Get();

    Step(7, "zq::InitAppConfig");
    zq::InitAppConfig();

    Step(8, "application factory");
    if (!zq::CreateApplication()) {
        Logf("Warning: no application was created (set one with zq::SetApplicationFactory)");
    }

    Step(9, "splash screen");
    zq::Platform::Get().ShowSplashScreen(true);
    zq::Platform::Get().SetSplashScreenRemovable(false);

    Step(10, "splash screen timer");
    StartSplashScreenTimer();
}

void AppDelegate::StartSplashScreenTimer()
{
    host::uikit::MainRunLoop* loop = GetMainLoop();
    if (!loop) {
        // No run loop could ever fire the timer; a splash that can never go would be worse.
        Logf("Warning: no main run loop for the splash screen timer; the splash screen may hide at once");
        HideSplashScreen();
        return;
    }
    m_SplashScreenTimer = loop->AddTimer(kSplashScreenMinimumSeconds, false, [this] { HideSplashScreen(); });
}

void AppDelegate::HideSplashScreen()
{
    zq::Platform::Get().SetSplashScreenRemovable(true);
    m_SplashScreenTimer.reset();
}

bool AppDelegate::IsSplashScreenTimerPending() const
{
    host::uikit::MainRunLoop* loop = GetMainLoop();
    return m_SplashScreenTimer && loop && loop->IsTimerValid(*m_SplashScreenTimer);
}

bool AppDelegate::DidFinishLaunching(const host::uikit::LaunchOptions& options)
{
    Application* application = Application::Shared();
    StartApp();

    Logf("launch: forwarding to %zu application components", m_Forwarder.GetComponentCount());
    m_Forwarder.Forward(&IApplicationComponent::DidFinishLaunchingWithOptions, application, options);

    if (options.remoteNotification) {
        Logf("launch: by a remote notification");
        DidReceiveRemoteNotification(*options.remoteNotification);
    } else if (options.localNotification) {
        Logf("launch: by a local notification");
        DidReceiveLocalNotification(*options.localNotification);
    } else if (!options.url.empty()) {
        // The components have had the URL with the launch options.
        Logf("launch: by a URL");
    }

    ClearDeliveredNotifications(application);
    return true;
}

void AppDelegate::ApplicationDidFinishLaunching()
{
    StartApp();
    m_Forwarder.Forward(&IApplicationComponent::DidFinishLaunching, Application::Shared());
}

// ---- Life cycle ----

void AppDelegate::DidBecomeActive()
{
    Application* application = Application::Shared();
    zq::SetApplicationActive(true);
    if (application) {
        application->SetApplicationIconBadgeNumber(0);
    }
    zq::LocalNotifications::UpdateBadgeCounters();
    Notify(&zq::IPlatformDelegate::OnActivate);
    // A deactivation before the timer fired restarts the full minimum.
    if (m_SplashScreenTimer && !IsSplashScreenTimerPending()) {
        StartSplashScreenTimer();
    }
    zq::Platform& platform = zq::Platform::Get();
    platform.SetIdleTimerEnabled(platform.IsIdleTimerEnabled());
    m_Forwarder.Forward(&IApplicationComponent::DidBecomeActive, application);
}

void AppDelegate::WillResignActive()
{
    zq::SetApplicationActive(false);
    if (m_SplashScreenTimer) {
        if (host::uikit::MainRunLoop* loop = GetMainLoop()) {
            loop->InvalidateTimer(*m_SplashScreenTimer);
        }
    }
    Notify(&zq::IPlatformDelegate::OnDeactivate);
    m_Forwarder.Forward(&IApplicationComponent::WillResignActive, Application::Shared());
}

void AppDelegate::DidEnterBackground()
{
    Notify(&zq::IPlatformDelegate::OnEnterBackground);
    m_Forwarder.Forward(&IApplicationComponent::DidEnterBackground, Application::Shared());
}

void AppDelegate::WillEnterForeground()
{
    Application* application = Application::Shared();
    ClearDeliveredNotifications(application);
    Notify(&zq::IPlatformDelegate::OnEnterForeground);
    m_Forwarder.Forward(&IApplicationComponent::WillEnterForeground, application);
}

void AppDelegate::WillTerminate()
{
    m_Forwarder.Forward(&IApplicationComponent::WillTerminate, Application::Shared());
    Notify(&zq::IPlatformDelegate::OnDestroy);
    zq::SystemShutdown();
}

void AppDelegate::DidReceiveMemoryWarning()
{
    Logf("*** Low Memory Warning! ***");
    Notify(&zq::IPlatformDelegate::OnMemoryWarning);
    m_Forwarder.Forward(&IApplicationComponent::DidReceiveMemoryWarning, Application::Shared());
}

void AppDelegate::MusicPlayerStateChanged()
{
    Notify(&zq::IPlatformDelegate::OnMusicPlayerStateChanged);
}

// ---- Notifications ----

void AppDelegate::DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken)
{
    zq::Platform::Get().SetDeviceToken(&deviceToken);
    m_Forwarder.Forward(&IApplicationComponent::DidRegisterForRemoteNotifications, Application::Shared(), deviceToken);
}

void AppDelegate::DidFailToRegisterForRemoteNotifications(const std::string& error)
{
    Logf("Device token registration failed: %s", error.c_str());
    m_Forwarder.Forward(&IApplicationComponent::DidFailToRegisterForRemoteNotifications, Application::Shared(), error);
}

void AppDelegate::DidRegisterUserNotificationSettings(unsigned types)
{
    (void)types;
    zq::Platform::Get().OnNotificationSettingsRegistered();
}

void AppDelegate::HandleRemoteNotification(Application* application, const Dictionary& payload)
{
    const bool active = application && application->GetState() == host::uikit::ApplicationState::Active;
    const host::foundation::Value* apsValue = payload.Find("aps");
    const Dictionary* aps = apsValue ? apsValue->AsDictionary() : nullptr;
    const host::foundation::Value* alert = aps && active ? aps->Find("alert") : nullptr;
    if (alert) {
        // A string is the message, a dictionary gives its "body"; anything else gives none.
        std::string message;
        if (const std::string* text = alert->AsString()) {
            message = *text;
        } else if (const Dictionary* fields = alert->AsDictionary()) {
            const host::foundation::Value* body = fields->Find("body");
            if (const std::string* text = body ? body->AsString() : nullptr) {
                message = *text;
            }
        }
        zq::BaseApplication* game = zq::BaseApplication::Get();
        if (game && game->WantsInAppNotifications()) {
            game->ShowInAppNotification(zq::ToEngineString(message), zq::ToEngineString(LandingPageOf(payload)));
        } else if (application) {
            // Nobody waits for the answer; it changes nothing here.
            auto box = std::make_shared<host::uikit::Alert>();
            box->title = message;
            box->actions = {{"Close", {}}, {"View", {}}};
            application->PresentAlert(std::move(box));
        }
    }
    zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnRemoteNotification, &payload);
}

void AppDelegate::DidReceiveRemoteNotification(const Dictionary& payload)
{
    Application* application = Application::Shared();
    HandleRemoteNotification(application, payload);
    m_Forwarder.Forward(&IApplicationComponent::DidReceiveRemoteNotification, application, payload);
}

void AppDelegate::DidReceiveRemoteNotificationWithFetch(const Dictionary& payload,
                                                        const FetchCompletionHandler& completionHandler)
{
    Application* application = Application::Shared();
    HandleRemoteNotification(application, payload);
    m_Forwarder.Forward(&IApplicationComponent::DidReceiveRemoteNotificationWithFetch, application, payload,
                        completionHandler);
    if (completionHandler) {
        completionHandler(BackgroundFetchResult::NoData);
    }
}

void AppDelegate::DidReceiveLocalNotification(const host::uikit::LocalNotification& notification)
{
    zq::LocalNotifications::OnReceived(notification);
    m_Forwarder.Forward(&IApplicationComponent::DidReceiveLocalNotification, Application::Shared(), notification);
}

// ---- URLs ----

bool AppDelegate::OpenURL(const std::string& url, const std::string& sourceApplication)
{
    return OpenURLWithAnnotation(url, sourceApplication.empty() ? std::nullopt : std::optional(sourceApplication),
                                 nullptr);
}

bool AppDelegate::OpenURLWithAnnotation(const std::string& url, const std::optional<std::string>& sourceApplication,
                                        const host::foundation::Value* annotation)
{
    zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnOpenURL, zq::ToEngineString(url));
    return m_Forwarder.Forward(&IApplicationComponent::OpenURL, Application::Shared(), url, sourceApplication,
                               annotation);
}

bool AppDelegate::OpenURLWithOptions(const std::string& url, const Dictionary& options)
{
    const host::foundation::Value* source = options.Find(kSourceApplicationKey);
    const std::string* sourceText = source ? source->AsString() : nullptr;
    return OpenURLWithAnnotation(url, sourceText ? std::optional(*sourceText) : std::nullopt,
                                 options.Find(kAnnotationKey));
}

bool AppDelegate::ContinueUserActivity(const UserActivity& activity, const RestorationHandler& restorationHandler)
{
    return m_Forwarder.Forward(&IApplicationComponent::ContinueUserActivity, Application::Shared(), activity,
                               restorationHandler);
}

unsigned AppDelegate::SupportedInterfaceOrientations()
{
    return zq::GetAppConfig()->mLandscapeOnly ? kLandscapeMask : kPortraitMask;
}
