// Tests of the application delegate: start-up order, launch causes, notifications, URLs, the splash minimum and
// termination, driven through the host application's test API.
#include "zq/AppDelegate.h"

#include "zq/AppMain.h"

#include "zq/AppConfig.h"
#include "zq/AppStartup.h"
#include "zq/ApplicationActive.h"
#include "zq/FerroComponent.h"
#include "zq/Platform.h"
#include "zq/RunLoop.h"
#include "zq/System.h"
#include "zq/SystemShutdownItem.h"
#include "zq/application/BaseApplication.h"

#include "HostFixture.h"
#include "ferro/FerroApplicationLifeCycle.h"
#include "foundation/Environment.h"
#include "foundation/Log.h"
#include "uikit/Application.h"
#include "uikit/Window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::foundation::Dictionary;
using host::foundation::Value;
using host::uikit::LifeCycleEvent;

// ---- Child-process harness: launching brings the engine up, and only a process exit takes it down ----

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    _exit(1);
}

void Check(bool condition, const std::string& what)
{
    if (!condition)
        Fail(what);
}

[[noreturn]] void Pass()
{
    std::fprintf(stderr, "PASSED\n");
    std::fflush(stderr);
    _exit(0);
}

// Everything that happened, in order: host log lines, engine start-up phases, and what the
// components, the platform delegates and the application heard. Main thread only.
std::vector<std::string>& Events()
{
    static std::vector<std::string> sEvents;
    return sEvents;
}

void Record(std::string event)
{
    Events().push_back(std::move(event));
}

// The index of the first event starting with prefix, failing when there is none.
size_t IndexOf(const std::string& prefix)
{
    const auto& events = Events();
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].starts_with(prefix))
            return i;
    std::string all;
    for (const auto& e : events)
        all += "\n  " + e;
    Fail("no event \"" + prefix + "\" among:" + all);
}

size_t CountOf(const std::string& prefix)
{
    return static_cast<size_t>(
        std::count_if(Events().begin(), Events().end(), [&](const std::string& e) { return e.starts_with(prefix); }));
}

void CheckOrder(const std::vector<std::string>& prefixes)
{
    for (size_t i = 1; i < prefixes.size(); ++i)
        Check(IndexOf(prefixes[i - 1]) < IndexOf(prefixes[i]),
              "\"" + prefixes[i - 1] + "\" before \"" + prefixes[i] + "\"");
}

class TestApplication : public zq::BaseApplication
{
public:
    ~TestApplication() override { Record("app deleted"); }
    void CreateApplicationView() override {}
    bool RunFrame() override { return false; }
    bool WantsInAppNotifications() override { return wantsInApp; }
    void ShowInAppNotification(const quarrostl::string& message, const quarrostl::string& landingPage) override
    {
        Record("in-app [" + std::string(message.c_str()) + "] [" + std::string(landingPage.c_str()) + "]");
    }
    bool wantsInApp = false;
};

class RecordingDelegate : public zq::IPlatformDelegate
{
public:
    explicit RecordingDelegate(std::string name) : mName(std::move(name)) {}
    void OnDestroy() override { Record(mName + " OnDestroy"); }
    void OnActivate() override { Record(mName + " OnActivate"); }
    void OnDeactivate() override { Record(mName + " OnDeactivate"); }
    void OnMemoryWarning() override { Record(mName + " OnMemoryWarning"); }
    void OnLocalNotification(const quarrostl::string& name) override
    {
        Record(mName + " OnLocalNotification " + name.c_str());
    }
    void OnRemoteNotification(const Dictionary* userInfo) override
    {
        Record(mName + " OnRemoteNotification " + (userInfo ? Value(*userInfo).Describe() : "null"));
    }
    void OnOpenURL(const quarrostl::string& url) override { Record(mName + " OnOpenURL " + url.c_str()); }

private:
    std::string mName;
};

class RecordingComponent : public IApplicationComponent
{
public:
    explicit RecordingComponent(std::string name, bool urlAnswer = false)
        : mName(std::move(name)), mUrlAnswer(urlAnswer)
    {}
    std::optional<bool> DidFinishLaunchingWithOptions(Application*, const host::uikit::LaunchOptions& options) override
    {
        Record(mName + " DidFinishLaunchingWithOptions url=" + options.url);
        return true;
    }
    bool DidBecomeActive(Application*) override
    {
        Record(mName + " DidBecomeActive");
        return true;
    }
    bool WillTerminate(Application*) override
    {
        Record(mName + " WillTerminate");
        return true;
    }
    bool DidReceiveRemoteNotification(Application*, const Dictionary& userInfo) override
    {
        Record(mName + " DidReceiveRemoteNotification " + Value(userInfo).Describe());
        return true;
    }
    bool DidReceiveLocalNotification(Application*, const host::uikit::LocalNotification&) override
    {
        Record(mName + " DidReceiveLocalNotification");
        return true;
    }
    std::optional<bool> OpenURL(Application*, const std::string& url, const std::optional<std::string>& source,
                                const Value* annotation) override
    {
        Record(mName + " OpenURL " + url + " source=" + source.value_or("(none)") +
               " annotation=" + (annotation ? annotation->Describe() : "(none)"));
        return mUrlAnswer;
    }

private:
    std::string mName;
    bool mUrlAnswer;
};

// Stands in for the SDK core's life-cycle component.
class RecordingLifeCycle : public Quarro::Ferro::FerroApplicationLifeCycle
{
public:
    void notifyPushNotificationReceivedWithApplication(host::uikit::Application*, const Dictionary& userInfo) override
    {
        Record("ferro push " + Value(userInfo).Describe());
    }
    bool notifyApplicationOpenedByUrlWithApplication(host::uikit::Application*, const std::string& url,
                                                     const std::optional<std::string>&, const Value*) override
    {
        Record("ferro url " + url);
        return true;
    }
};

struct Options
{
    bool registerFerro = false;
    std::vector<std::pair<std::string, bool>> components; // name, answer to OpenURL
    bool manualClock = false;
};

// A headless host with an application delegate whose factory makes a TestApplication and, as the
// game's application would, registers platform delegates "d0", "d1" and the requested components.
struct Harness
{
    explicit Harness(const Options& options = {})
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zq-delegate-XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
        host::foundation::SetLogSink([](std::string_view line) { Record(std::string(line)); });
        zq::SetSystemPhaseObserver([](std::string_view phase) { Record("phase " + std::string(phase)); });
        host::foundation::HostOptions hostOptions;
        hostOptions.dataRoot = pattern;
        hostOptions.headless = true;
        std::string error;
        environment = host::foundation::Environment::Create(hostOptions, &error);
        Check(environment != nullptr, "environment: " + error);
        app = std::make_unique<host::uikit::Application>(*environment);
        Check(app->Start(&error), "host start: " + error);
        if (options.manualClock)
            app->GetMainRunLoop().UseManualClock(0.0);
        // The application's frames do nothing: these tests are about the delegate.
        zq::SetRunLoopKindSetting(static_cast<int>(zq::RunLoopKind::Threaded));
        zq::SetFrameDriver({{}, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }});
        Quarro::Ferro::FerroApplicationLifeCycle::SetComponent(&lifeCycle);
        zq::SetApplicationFactory([this, options] {
            Record("factory");
            application = new TestApplication();
            // Deletes the application at shutdown, as the game's registration does; the process
            // ends without freeing the holder.
            new zq::SystemShutdownPointer<TestApplication>(application);
            zq::Platform::Get().AddDelegate(&d0);
            zq::Platform::Get().AddDelegate(&d1);
            if (options.registerFerro)
                RegisterFerroComponent();
            for (const auto& [name, answer] : options.components)
                AppDelegate::Get()->AddComponent(std::make_shared<RecordingComponent>(name, answer));
            return application;
        });
        delegate = std::make_unique<AppDelegate>();
        app->SetDelegate(delegate.get());
    }

    void Launch(const host::uikit::LaunchOptions& options = {})
    {
        Check(app->Inject(LifeCycleEvent::Launch, &options), "launch accepted");
    }

    void Activate() { Check(app->Inject(LifeCycleEvent::DidBecomeActive), "did-become-active accepted"); }

    void Advance(double seconds)
    {
        app->GetMainRunLoop().AdvanceClock(seconds);
        app->GetMainRunLoop().RunOnce();
    }

    // Asks to hide the splash screen and reports whether it went.
    bool SplashHides()
    {
        zq::Platform::Get().ShowSplashScreen(false);
        return !zq::Platform::Get().IsSplashScreenShown();
    }

    RecordingDelegate d0{"d0"};
    RecordingDelegate d1{"d1"};
    RecordingLifeCycle lifeCycle;
    TestApplication* application = nullptr;
    std::unique_ptr<host::foundation::Environment> environment;
    std::unique_ptr<host::uikit::Application> app;
    std::unique_ptr<AppDelegate> delegate;
};

Dictionary Payload(Value alert)
{
    return Dictionary{{"aps", Dictionary{{"alert", std::move(alert)}, {"badge", 3}}}, {"custom_LANDING_PAGE", "shop"}};
}

// ---- Cases ----

[[noreturn]] void RunStartUpOrder()
{
    Harness h({.registerFerro = false, .components = {{"c0", false}}, .manualClock = false});
    h.app->SetApplicationIconBadgeNumber(5);
    h.app->ScheduleLocalNotification({});
    h.Launch();

    CheckOrder({"[createGameContainer]", "startApp 1:", "startApp 2:", "startApp 3:", "startApp 4: zq::SystemInit",
                "phase init: open-file limit", "phase init: renderer state",
                "startApp 5:", "startApp 6: zq::Platform::Get", "startApp 7: zq::InitAppConfig",
                "startApp 8:", "factory", "startApp 9:", "startApp 10:", "c0 DidFinishLaunchingWithOptions"});
    host::uikit::Device& device = h.app->GetCurrentDevice();
    Check(device.IsGeneratingDeviceOrientationNotifications() && device.IsBatteryMonitoringEnabled(),
          "orientation and battery monitoring");
    Check(h.delegate->GetDeviceWindow() && h.app->GetKeyWindow() == h.delegate->GetDeviceWindow().get(),
          "the main window is the key window");
    Check(h.delegate->GetScreen(0) == &h.app->GetMainScreen() && h.delegate->GetScreen(1) == nullptr, "screens");
    Check(zq::BaseApplication::Get() == h.application, "the factory's application");
    Check(zq::Platform::Get().IsSplashScreenShown(), "splash shown");
    Check(h.delegate->IsSplashScreenTimerPending(), "splash timer running");
    Check(!h.SplashHides(), "the splash may not hide before its timer");
    Check(h.app->GetApplicationIconBadgeNumber() == 5, "badge kept");
    Check(h.app->GetScheduledLocalNotifications().empty(), "delivered notifications cleared");

    // Landscape-only by default; the game's configuration hook can ask for portrait.
    Check(h.delegate->SupportedInterfaceOrientations() == 24, "landscape mask");
    zq::SetAppConfigHook([](zq::AppConfig* config) { config->mLandscapeOnly = false; });
    zq::InitAppConfig();
    Check(h.delegate->SupportedInterfaceOrientations() == 2, "portrait mask");

    h.Activate();
    Check(zq::IsApplicationActive(), "active flag set");
    Check(h.app->GetApplicationIconBadgeNumber() == 0, "badge cleared on activation");
    CheckOrder({"d0 OnActivate", "d1 OnActivate", "c0 DidBecomeActive"});
    h.app->Inject(LifeCycleEvent::WillResignActive);
    Check(!zq::IsApplicationActive(), "active flag cleared");
    h.app->Inject(LifeCycleEvent::MemoryWarning);
    CheckOrder({"*** Low Memory Warning! ***", "d0 OnMemoryWarning"});
    h.delegate->DidFailToRegisterForRemoteNotifications("no network");
    IndexOf("Device token registration failed: no network");
    Pass();
}

[[noreturn]] void RunLaunchByRemoteNotification(bool alsoLocal)
{
    Harness h({.registerFerro = true, .components = {{"c0", false}}, .manualClock = false});
    host::uikit::LaunchOptions options;
    options.remoteNotification = Payload("Hello");
    if (alsoLocal) {
        host::uikit::LocalNotification local;
        local.userInfo.Set("name", "farm");
        options.localNotification = local;
    }
    h.Launch(options);

    const std::string described = Value(*options.remoteNotification).Describe();
    CheckOrder({"startApp 10:", "c0 DidFinishLaunchingWithOptions", "d0 OnRemoteNotification " + described,
                "d1 OnRemoteNotification " + described, "ferro push " + described,
                "c0 DidReceiveRemoteNotification " + described});
    Check(CountOf("d0 OnRemoteNotification") == 1 && CountOf("d1 OnRemoteNotification") == 1, "each delegate once");
    // Not active yet: the user opened the notification, so nothing is shown.
    Check(h.app->GetPendingAlerts().empty() && CountOf("in-app") == 0, "no alert while launching");
    Check(CountOf("c0 DidReceiveLocalNotification") == 0 && CountOf("d0 OnLocalNotification") == 0,
          "the local notification is not handled");
    Pass();
}

[[noreturn]] void RunRemoteNotificationWhileActive()
{
    Harness h({.registerFerro = false, .components = {{"c0", false}}, .manualClock = false});
    h.Launch();
    h.Activate();

    // In-app: an "alert" dictionary without "body" gives no message.
    h.application->wantsInApp = true;
    const Dictionary noBody = Payload(Dictionary{{"title", "T"}});
    h.app->InjectRemoteNotification(noBody);
    CheckOrder({"in-app [] [shop]", "d0 OnRemoteNotification", "c0 DidReceiveRemoteNotification"});

    // The platform's alert when the application shows none of its own.
    h.application->wantsInApp = false;
    h.app->InjectRemoteNotification(Payload(Dictionary{{"body", "Crops are ready"}}));
    Check(h.app->GetPendingAlerts().size() == 1, "one alert");
    const host::uikit::Alert& alert = *h.app->GetPendingAlerts()[0];
    Check(alert.title == "Crops are ready", "alert message: " + alert.title);
    Check(alert.actions.size() == 2 && alert.actions[0].title == "Close" && alert.actions[1].title == "View",
          "Close and View");
    Check(h.app->AnswerAlert(0, 1), "the answer changes nothing");

    // Without "aps" the delegates still hear it; nothing is shown.
    Events().clear();
    const Dictionary plain{{"custom_LANDING_PAGE", "shop"}};
    h.app->InjectRemoteNotification(plain);
    CheckOrder({"d0 OnRemoteNotification " + Value(plain).Describe(), "d1 OnRemoteNotification",
                "c0 DidReceiveRemoteNotification"});
    Check(h.app->GetPendingAlerts().empty() && CountOf("in-app") == 0, "nothing shown without aps");

    // The fetch form calls the handler once with "no new data", after the components.
    Events().clear();
    int calls = 0;
    h.delegate->DidReceiveRemoteNotificationWithFetch(plain, [&](BackgroundFetchResult result) {
        ++calls;
        Check(result == BackgroundFetchResult::NoData, "no new data");
        Record("handler");
    });
    Check(calls == 1, "handler called once");
    CheckOrder({"d0 OnRemoteNotification", "handler"});
    Pass();
}

[[noreturn]] void RunOpenURL()
{
    Harness h({.registerFerro = false, .components = {{"first", true}, {"second", false}}, .manualClock = false});
    h.Launch();
    Events().clear();
    const bool answer = h.app->InjectOpenURL("pallo://gift?id=7", "com.example.mail");
    Check(!answer, "the second component's answer");
    CheckOrder({"d0 OnOpenURL pallo://gift?id=7", "d1 OnOpenURL pallo://gift?id=7",
                "first OpenURL pallo://gift?id=7 source=com.example.mail annotation=(none)",
                "second OpenURL pallo://gift?id=7 source=com.example.mail"});

    // The options form takes the source application and annotation from the options.
    Events().clear();
    const Dictionary options{{"UIApplicationOpenURLOptionsSourceApplicationKey", "com.example.web"},
                             {"UIApplicationOpenURLOptionsAnnotationKey", "note"}};
    h.delegate->OpenURLWithOptions("pallo://x", options);
    IndexOf("first OpenURL pallo://x source=com.example.web annotation=\"note\"");
    Pass();
}

[[noreturn]] void RunSplashMinimumRestartsAfterDeactivation()
{
    Harness h({.registerFerro = false, .components = {}, .manualClock = true});
    h.Launch();
    h.Activate();
    h.Advance(1.0);
    h.app->Inject(LifeCycleEvent::WillResignActive);
    Check(!h.delegate->IsSplashScreenTimerPending(), "resigning invalidates the timer");
    h.Advance(5.0); // past the first timer's time: it must not fire
    Check(!h.SplashHides(), "no hide while inactive");
    h.Activate(); // at 6 s: a fresh timer
    Check(h.delegate->IsSplashScreenTimerPending(), "a fresh timer on return");
    h.Advance(2.9);
    Check(!h.SplashHides(), "2.9 s after the return the splash stays");
    h.Advance(0.1);
    Check(!h.delegate->IsSplashScreenTimerPending(), "the timer fired");
    Check(h.SplashHides(), "3 s after the return the splash may hide");
    Pass();
}

[[noreturn]] void RunTermination()
{
    Harness h({.registerFerro = false, .components = {{"c0", false}, {"c1", false}}, .manualClock = false});
    h.Launch();
    h.Activate();
    Events().clear();
    h.app->Terminate();
    CheckOrder({"c0 WillTerminate", "c1 WillTerminate", "d0 OnDestroy", "d1 OnDestroy",
                "phase shutdown: shutting-down flag", "app deleted", "phase shutdown: shutdown event (true)"});
    Check(h.app->GetState() == host::uikit::ApplicationState::Terminated, "terminated");
    Pass();
}

// The process entry: the command line's launch cause reaches the components, and the run ends with
// the engine shut down.
[[noreturn]] void RunAppMain()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zq-appmain-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    const std::string payload = pattern + "/push.plist";
    std::ofstream(payload) << "<plist><dict><key>aps</key><dict><key>alert</key><string>Hi</string></dict></dict>"
                              "</plist>";
    host::foundation::SetLogSink([](std::string_view line) { Record(std::string(line)); });
    zq::SetSystemPhaseObserver([](std::string_view phase) { Record("phase " + std::string(phase)); });
    zq::SetRunLoopKindSetting(static_cast<int>(zq::RunLoopKind::Threaded));
    zq::SetFrameDriver({{}, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }});
    zq::SetApplicationFactory([] {
        auto* application = new TestApplication();
        new zq::SystemShutdownPointer<TestApplication>(application);
        AppDelegate::Get()->AddComponent(std::make_shared<RecordingComponent>("c0"));
        // Ends the run on the first pass of the main run loop, after the launch.
        host::uikit::Application* app = host::uikit::Application::Shared();
        app->GetMainRunLoop().Post([app] { app->Terminate(); });
        return application;
    });
    const std::string data = "--host-data=" + pattern + "/data";
    const std::string push = "--host-launch-remote-notification=" + payload;
    const char* argv[] = {"pallo",      data.c_str(), "--host-headless", "--host-launch-url=pallo://start",
                          push.c_str(), nullptr};
    const int status = zq::AppMain(5, const_cast<char**>(argv));
    Check(status == 0, "exit status " + std::to_string(status));
    CheckOrder({"startApp 10:", "c0 DidFinishLaunchingWithOptions url=pallo://start",
                "c0 DidReceiveRemoteNotification {aps = {alert = \"Hi\"; }; }", "app deleted",
                "phase shutdown: shutdown event (true)"});

    const char* bad[] = {"pallo", "--host-launch-remote-notification=/nonexistent/push.plist", nullptr};
    Check(zq::AppMain(2, const_cast<char**>(bad)) == 2, "a missing payload file is a bad option");
    Pass();
}

class AppDelegateProcess : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AppDelegateProcess, StartUpRunsItsStepsInOrderAndLogsEach)
{
    EXPECT_EXIT(RunStartUpOrder(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(AppDelegateProcess, LaunchByRemoteNotificationReachesEveryDelegateAfterTheLaunchIsForwarded)
{
    EXPECT_EXIT(RunLaunchByRemoteNotification(false), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(AppDelegateProcess, LaunchWithRemoteAndLocalNotificationsHandlesOnlyTheRemoteOne)
{
    EXPECT_EXIT(RunLaunchByRemoteNotification(true), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(AppDelegateProcess, RemoteNotificationWhileActiveShowsItsMessageAndAlwaysReachesTheDelegates)
{
    EXPECT_EXIT(RunRemoteNotificationWhileActive(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(AppDelegateProcess, OpenedURLReachesDelegatesThenEveryComponentAndAnswersTheLast)
{
    EXPECT_EXIT(RunOpenURL(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(AppDelegateProcess, SplashMinimumRestartsWhenDeactivatedBeforeItEnds)
{
    EXPECT_EXIT(RunSplashMinimumRestartsAfterDeactivation(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(AppDelegateProcess, TerminationTellsComponentsBeforeDelegatesAndShutsTheEngineDown)
{
    EXPECT_EXIT(RunTermination(), testing::ExitedWithCode(0), "PASSED");
}

TEST_F(AppDelegateProcess, AppMainRunsTheCommandLinesLaunchUntilTermination)
{
    EXPECT_EXIT(RunAppMain(), testing::ExitedWithCode(0), "PASSED");
}

// ---- Creation (no engine start-up) ----

constexpr const char* kRootPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>PreferenceSpecifiers</key>
	<array>
		<dict>
			<key>Type</key>
			<string>PSGroupSpecifier</string>
			<key>Title</key>
			<string>Group</string>
		</dict>
		<dict>
			<key>Type</key>
			<string>PSTitleValueSpecifier</string>
			<key>Key</key>
			<string>version_key</string>
			<key>DefaultValue</key>
			<string>0.9</string>
		</dict>
		<dict>
			<key>Type</key>
			<string>PSToggleSwitchSpecifier</string>
			<key>Key</key>
			<string>sound_on</string>
			<key>DefaultValue</key>
			<true/>
		</dict>
		<dict>
			<key>Type</key>
			<string>PSSliderSpecifier</string>
			<key>Key</key>
			<string>volume</string>
			<key>DefaultValue</key>
			<real>0.75</real>
		</dict>
		<dict>
			<key>Key</key>
			<string>no_default</string>
		</dict>
	</array>
</dict>
</plist>
)";

class AppDelegateCreation : public zq::test::HostFixture
{
};

TEST_F(AppDelegateCreation, SettingsBundleDefaultsAreRegisteredAndTheVersionRefreshed)
{
    StartHost({}, {{"CFBundleVersion", "2.5"}});
    const std::string settings = environment->GetFolders().GetBundlePath() + "/Settings.bundle";
    std::filesystem::create_directories(settings);
    std::ofstream(settings + "/Root.plist") << kRootPlist;

    AppDelegate delegate;
    EXPECT_EQ(AppDelegate::Get(), &delegate);
    host::foundation::UserDefaults& defaults = environment->GetStandardUserDefaults();
    EXPECT_TRUE(defaults.GetBool("sound_on"));
    EXPECT_EQ(defaults.GetDouble("volume"), 0.75);
    EXPECT_FALSE(defaults.HasValue("no_default"));
    // The registered version default counts as a value, so the bundle's version replaces it and is kept.
    EXPECT_EQ(defaults.GetString("version_key"), "2.5");
    host::foundation::UserDefaults reloaded(defaults.GetPath());
    ASSERT_TRUE(reloaded.Load(nullptr));
    EXPECT_EQ(reloaded.GetString("version_key"), "2.5");
    EXPECT_NE(std::find(log.begin(), log.end(), "[createGameContainer]"), log.end());
}

TEST_F(AppDelegateCreation, WithoutSettingsBundleNoVersionIsCreated)
{
    StartHost({});
    {
        AppDelegate delegate;
        EXPECT_FALSE(environment->GetStandardUserDefaults().HasValue("version_key"));
    }
    EXPECT_EQ(AppDelegate::Get(), nullptr);

    environment->GetStandardUserDefaults().Set("version_key", std::string("0.1"));
    AppDelegate delegate;
    EXPECT_EQ(environment->GetStandardUserDefaults().GetString("version_key"), "1.0");
}

TEST_F(AppDelegateCreation, UnreadableSettingsAreLoggedAndSkipped)
{
    StartHost({});
    const std::string settings = environment->GetFolders().GetBundlePath() + "/Settings.bundle";
    std::filesystem::create_directories(settings);
    std::ofstream(settings + "/Root.plist") << "<plist><dict><key>PreferenceSpecifiers</key>";
    AppDelegate delegate;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("settings defaults not registered");
    }));
}

TEST_F(AppDelegateCreation, RootViewControllerWaitsForTheWindow)
{
    StartHost({});
    StartApplication();
    AppDelegate delegate;
    auto controller = std::make_shared<host::uikit::ViewController>();
    delegate.SetRootViewController(controller);
    EXPECT_EQ(delegate.GetRootViewController(), controller);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line == "Warning: AppDelegate::setRootViewController: should be called after window has been set.";
    }));
    delegate.SetWindow(std::make_shared<host::uikit::Window>(host::uikit::Rect{{0, 0}, {320, 480}}));
    delegate.SetRootViewController(controller);
    EXPECT_EQ(delegate.GetWindow()->GetRootViewController(), controller);
}

} // namespace
