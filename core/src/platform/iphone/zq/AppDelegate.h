// The application delegate: starts the engine and the game at launch and turns the system's application calls into
// platform notifications, passing each on to the application components.
#pragma once

#include "zq/ComponentForwarder.h"

#include "foundation/Value.h"
#include "uikit/Application.h"
#include "uikit/RunLoop.h"

#include <memory>
#include <optional>
#include <string>

namespace host::uikit {
class Screen;
class ViewController;
class Window;
} // namespace host::uikit

// The host drives it: the system's launch, life-cycle, notification and URL calls arrive here on
// the main thread. Start-up (StartApp) brings up the engine, the platform object and the game's
// application (through zq::SetApplicationFactory) and keeps the splash screen up for at least 3
// seconds. Every life-cycle call becomes a notification of the platform delegates and is passed on
// to the application components. Each start-up step is logged.
//
// One per process; Get finds it. Main thread only.
class AppDelegate : public host::uikit::IApplicationDelegate
{
public:
    using Application = host::uikit::Application;
    using Dictionary = host::foundation::Dictionary;

    // Registers the settings bundle's defaults, refreshes the "version_key" default and creates the
    // component forwarder. Needs the host environment for the bundle and the defaults (without
    // one those steps are skipped).
    AppDelegate();
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The one application delegate; null when none exists.
    static AppDelegate* Get();

    // Null is ignored.
    void AddComponent(std::shared_ptr<IApplicationComponent> component);
    ComponentForwarder& GetForwarder() { return m_Forwarder; }

    // Screen 0: the main window's screen (the main screen before the window exists); any other id:
    // the external window's, which never exists, so null.
    host::uikit::Screen* GetScreen(int screenId) const;
    const std::shared_ptr<host::uikit::Window>& GetDeviceWindow() const { return m_DeviceWindow; }
    const std::shared_ptr<host::uikit::Window>& GetWindow() const { return m_DeviceWindow; }
    void SetWindow(std::shared_ptr<host::uikit::Window> window) { m_DeviceWindow = std::move(window); }
    const std::shared_ptr<host::uikit::Window>& GetExternalWindow() const { return m_ExternalWindow; }
    const std::shared_ptr<host::uikit::ViewController>& GetRootViewController() const { return m_RootViewController; }
    // Installs the controller in the device window; without a window it is only kept (and a warning
    // logged).
    void SetRootViewController(std::shared_ptr<host::uikit::ViewController> controller);

    // ---- The system's calls ----
    // Start-up, forwarding, the launch cause (a remote notification first, else a local one), then
    // the delivered notifications cleared with the badge kept. Always true.
    bool DidFinishLaunching(const host::uikit::LaunchOptions& options) override;
    // The older launch call: start-up and forwarding only.
    void ApplicationDidFinishLaunching();
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    // Components first, then the platform delegates' OnDestroy, then the engine's shutdown.
    void WillTerminate() override;
    void DidReceiveMemoryWarning() override;
    void MusicPlayerStateChanged() override;
    void DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken) override;
    void DidFailToRegisterForRemoteNotifications(const std::string& error) override;
    void DidRegisterUserNotificationSettings(unsigned types) override;
    void DidReceiveRemoteNotification(const Dictionary& payload) override;
    // Handles and forwards the payload, then calls the handler with "no new data".
    void DidReceiveRemoteNotificationWithFetch(const Dictionary& payload,
                                               const FetchCompletionHandler& completionHandler);
    void DidReceiveLocalNotification(const host::uikit::LocalNotification& notification) override;
    // The platform delegates' OnOpenURL, then the components; answers what they answered (false when
    // none handled it). An empty source application counts as none.
    bool OpenURL(const std::string& url, const std::string& sourceApplication) override;
    bool OpenURLWithAnnotation(const std::string& url, const std::optional<std::string>& sourceApplication,
                               const host::foundation::Value* annotation);
    // The newer form: the source application and annotation come from the options
    // ("UIApplicationOpenURLOptionsSourceApplicationKey", "UIApplicationOpenURLOptionsAnnotationKey").
    bool OpenURLWithOptions(const std::string& url, const Dictionary& options);
    // Forwarded only.
    bool ContinueUserActivity(const UserActivity& activity, const RestorationHandler& restorationHandler);
    // Landscape (24) when the configuration is landscape-only, else portrait (2).
    unsigned SupportedInterfaceOrientations() override;

    // Whether the splash minimum's timer is scheduled and valid.
    bool IsSplashScreenTimerPending() const;

private:
    void StartApp();
    void RegisterDefaultsFromSettingsBundle();
    void SetupExternalDisplay() {}
    void StartSplashScreenTimer();
    // The timer's target: the splash screen may now be hidden.
    void HideSplashScreen();
    void HandleRemoteNotification(Application* application, const Dictionary& payload);
    host::uikit::MainRunLoop* GetMainLoop() const;

    std::shared_ptr<host::uikit::Window> m_DeviceWindow;
    std::shared_ptr<host::uikit::Window> m_ExternalWindow; // never created
    std::shared_ptr<host::uikit::ViewController> m_RootViewController;
    std::optional<host::uikit::TimerId> m_SplashScreenTimer;
    ComponentForwarder m_Forwarder;
};
