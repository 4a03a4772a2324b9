// Tests of the platform services: clocks, folders, system facts, command-line options, URLs, clipboard and permissions.
#include "zq/Assert.h"
#include "zq/Platform.h"

#include "HostFixture.h"

#include "foundation/Locale.h"
#include "uikit/Pasteboard.h"
#include "uikit/View.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

TEST(PlatformCommandLine, FindsSlashOptions)
{
    struct Case
    {
        const char* line;
        const char* name;
        const char* expected;
        bool present; // an empty value is present, an absent option is not
    };
    const Case cases[] = {
        {"/app/pallo /BridgePort:9000 word", "BridgePort", "9000", true},
        {"/app/pallo \"/BridgePort:9000\" word", "BridgePort", "9000", true},
        {"/app/pallo /BridgePort:\"90 00\" word", "BridgePort", "90 00", true},
        {"/app/pallo word", "BridgePort", "", false},
        {"/app/pallo /bridgeport:1", "BridgePort", "", false}, // letter case counts
        {"/app/pallo /BridgePort", "BridgePort", "", false},   // no colon
        {"\"/my app/pallo\" /BridgePort:7", "BridgePort", "7", true},
        {"/app/pallo /Other:1 /BridgePort:8", "BridgePort", "8", true},
        {"/app/pallo /BridgePort:", "BridgePort", "", true},
        {"/app/pallo /x:1 file", "", "file", true},
        {"/app/pallo /x:1 \"my file\" more", "", "my file", true},
        {"/app/pallo /x:1", "", "", false},
        {"", "BridgePort", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(zq::Platform::FindCommandLineOption(c.line, c.name).c_str(), c.expected)
            << c.line << " / " << c.name;
        const std::optional<quarrostl::string> found = zq::Platform::LookUpCommandLineOption(c.line, c.name);
        EXPECT_EQ(found.has_value(), c.present) << c.line << " / " << c.name;
        if (found) {
            EXPECT_STREQ(found->c_str(), c.expected) << c.line << " / " << c.name;
        }
    }
}

TEST(PlatformServices, SmallPureQueries)
{
    EXPECT_EQ(zq::Platform::ParseNotificationTypes("UIRemoteNotificationTypeBadge, UIRemoteNotificationTypeSound"), 3u);
    EXPECT_EQ(zq::Platform::ParseNotificationTypes("Alert"), 4u);
    EXPECT_EQ(zq::Platform::ParseNotificationTypes("Aler"), 0u);
    EXPECT_EQ(zq::Platform::ParseNotificationTypes("alert badge"), 0u);

    EXPECT_STREQ(zq::Platform::TrimLanguageCode("zh-Hans-US").c_str(), "zh-Hans");
    EXPECT_STREQ(zq::Platform::TrimLanguageCode("zh-Hant-HK").c_str(), "zh-Hant");
    EXPECT_STREQ(zq::Platform::TrimLanguageCode("en-GB").c_str(), "en-GB");

    EXPECT_EQ(zq::Platform::MapInterfaceOrientation(1), 1);
    EXPECT_EQ(zq::Platform::MapInterfaceOrientation(2), 2);
    EXPECT_EQ(zq::Platform::MapInterfaceOrientation(3), 4); // landscape right
    EXPECT_EQ(zq::Platform::MapInterfaceOrientation(4), 3); // landscape left
    EXPECT_EQ(zq::Platform::MapInterfaceOrientation(7), 0);

    zq::Platform& platform = zq::Platform::Get();
    const std::string own = platform.GetSystemVersion();
    EXPECT_EQ(platform.CompareSystemVersion(own.c_str()), 0);
    EXPECT_EQ(platform.CompareSystemVersion((own + ".0").c_str()), -1);
    EXPECT_STREQ(platform.GetDeviceProperty(zq::DeviceProperty::BuildModel).c_str(), "");
    EXPECT_FALSE(platform.IsOverlaySuppressed());
    EXPECT_TRUE(zq::Platform::IsCreated());
}

TEST(PlatformServices, ClocksAgreeWithTheCLibrary)
{
    zq::Platform& platform = zq::Platform::Get();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t expected = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    EXPECT_NEAR(double(platform.GetMilliseconds()), double(expected), 1000.0);

    EXPECT_EQ(platform.GetTicksPerSecond(), 1000000000);
    const int64_t first = platform.GetMicroseconds();
    const int64_t ticks = platform.GetTicks();
    EXPECT_LE(first, platform.GetMicroseconds());
    EXPECT_LE(ticks, platform.GetTicks());

    // The kernel's own uptime (whole seconds of boot time make the wall-clock answer up to 1 s
    // larger; a wall clock that was set since boot may differ more).
    std::ifstream uptime("/proc/uptime");
    double seconds = 0.0;
    if (uptime >> seconds) {
        EXPECT_NEAR(double(platform.GetUptimeMilliseconds()), seconds * 1000.0, 120000.0);
    }

    zq::MemoryInfo memory;
    EXPECT_TRUE(platform.GetMemoryInfo(&memory));
    EXPECT_EQ(memory.totalBytes, int64_t(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE));
    EXPECT_GT(memory.usedBytes, 0);
    EXPECT_EQ(memory.reserved0, 0);
}

using PlatformHost = zq::test::HostFixture;

TEST_F(PlatformHost, FoldersAndFreeSpaceComeFromTheEnvironment)
{
    StartHost({});
    zq::Platform& platform = zq::Platform::Get();
    const host::foundation::Folders& folders = environment->GetFolders();
    EXPECT_EQ(platform.GetDocumentsPath().c_str(), folders.GetDocumentsPath());
    EXPECT_EQ(platform.GetWritablePath().c_str(), folders.GetDocumentsPath());
    EXPECT_EQ(platform.GetCachesPath().c_str(), folders.GetCachesPath());
    EXPECT_EQ(platform.GetTemporaryPath().c_str(), folders.GetTemporaryPath());
    EXPECT_EQ(platform.GetResourcePath().c_str(), environment->GetBundle().GetResourcePath());

    struct statvfs fs
    {
    };
    ASSERT_EQ(statvfs(folders.GetDocumentsPath().c_str(), &fs), 0);
    const double expected = double(uint64_t(fs.f_bavail) * fs.f_frsize / 1048576u);
    EXPECT_NEAR(double(platform.GetFreeDiskSpaceMB()), expected, 64.0);

    EXPECT_TRUE(zq::Platform::SetIncludedInBackup(platform.GetCachesPath(), false));
    EXPECT_TRUE(folders.IsExcludedFromBackup(folders.GetCachesPath()));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Set NSURLIsExcludedFromBackupKey=1 file://" + folders.GetCachesPath());
    EXPECT_FALSE(zq::Platform::SetIncludedInBackup("/no/such/path", false));
    EXPECT_EQ(log.back().rfind("Failed to set NSURLIsExcludedFromBackupKey for file:///no/such/path: ", 0), 0u);
}

TEST_F(PlatformHost, BuildVersionAddsTheFirstLineOfTheBuildNumberFile)
{
    const std::string published = MakeFolder("");
    StartHost({}, {{"CFBundleVersion", "1.0"}}, published);
    zq::Platform& platform = zq::Platform::Get();
    EXPECT_STREQ(platform.GetBuildVersion().c_str(), "1.0");
    struct Case
    {
        const char* content;
        const char* expected;
    };
    for (const Case& c : {Case{"57\nmore\n", "1.0 (57)"}, Case{"", "1.0 ()"}, Case{"58\r\n", "1.0 (58)"}}) {
        std::ofstream(published + "/hbn", std::ios::binary) << c.content;
        EXPECT_STREQ(platform.GetBuildVersion().c_str(), c.expected) << c.content;
    }
}

TEST_F(PlatformHost, CommandLineIsTheProgramsArguments)
{
    StartHost({}, {}, {}, {"/app/pallo", "/BridgePort:9001", "level1"});
    zq::Platform& platform = zq::Platform::Get();
    EXPECT_STREQ(platform.GetCommandLine().c_str(), "/app/pallo /BridgePort:9001 level1");
    EXPECT_STREQ(platform.GetCommandLineOption("BridgePort").c_str(), "9001");
    EXPECT_STREQ(platform.GetCommandLineOption("").c_str(), "level1");
}

struct UrlDelegate : zq::IPlatformDelegate
{
    void OnOpenURL(const quarrostl::string& url) override { urls.push_back(url.c_str()); }
    std::vector<std::string> urls;
};

TEST_F(PlatformHost, ActionsReachTheApplication)
{
    StartHost({{"name", "Test Phone"}, {"vendor_id", "ABC-123"}}, {{"UIRemoteNotificationType", "Badge|Alert"}});
    StartApplication();
    zq::Platform& platform = zq::Platform::Get();
    EXPECT_STREQ(platform.GetDeviceName().c_str(), "Test Phone");
    EXPECT_STREQ(platform.GetVendorIdentifier().c_str(), "ABC-123");

    platform.SetIdleTimerEnabled(false);
    EXPECT_FALSE(platform.IsIdleTimerEnabled());
    EXPECT_TRUE(app->IsIdleTimerDisabled()); // the screen stays on
    platform.SetIdleTimerEnabled(true);
    EXPECT_FALSE(app->IsIdleTimerDisabled());
    platform.SetIdleTimerEnabled(false);

    UrlDelegate delegate;
    platform.AddDelegate(&delegate);
    platform.OpenURL("https://example.org/a");
    EXPECT_STREQ(platform.GetLastOpenedURL().c_str(), "https://example.org/a");
    EXPECT_TRUE(delegate.urls.empty()); // the completion comes on a later pass
    app->GetMainRunLoop().RunOnce();
    EXPECT_EQ(delegate.urls, std::vector<std::string>{"https://example.org/a"});
    app->SetOpenURLResult(false);
    platform.OpenURL("https://example.org/b");
    app->GetMainRunLoop().RunOnce();
    EXPECT_EQ(delegate.urls.size(), 1u); // a failed open notifies nobody
    platform.RemoveDelegate(&delegate);
    EXPECT_EQ(app->GetOpenedURLs().size(), 2u);

    EXPECT_TRUE(platform.CanOpenURL("https://x"));
    EXPECT_FALSE(platform.CanOpenURL("ftp://x"));
    platform.RequestStoreReview();
    EXPECT_EQ(app->GetReviewRequestCount(), 1);

    platform.CopyToClipboard("copied text");
    EXPECT_EQ(host::uikit::Pasteboard::General().GetString(), "copied text");

    int permissionReplies = 0;
    EXPECT_TRUE(platform.RegisterForRemoteNotifications([&] { ++permissionReplies; }));
    EXPECT_TRUE(platform.AreNotificationsEnabled());
    platform.OnNotificationSettingsRegistered();
    platform.OnNotificationSettingsRegistered(); // runs once
    EXPECT_EQ(permissionReplies, 1);

    EXPECT_EQ(platform.GetExternalDisplayState(), 0);
    EXPECT_TRUE(platform.CanPlayMusic());
    EXPECT_EQ(platform.GetOrientation(), 1);
    app->GetMainScreen().SetInterfaceOrientation(host::foundation::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(platform.GetOrientation(), 3);
}

TEST_F(PlatformHost, PreferredLanguagesKeepTheirOrder)
{
    StartHost({});
    const std::vector<std::string> host = host::foundation::PreferredLanguages();
    const std::vector<quarrostl::string> languages = zq::Platform::Get().GetPreferredLanguages();
    ASSERT_EQ(languages.size(), host.size());
    for (size_t i = 0; i < host.size(); ++i) {
        EXPECT_STREQ(languages[i].c_str(), zq::Platform::TrimLanguageCode(host[i]).c_str());
    }
}

} // namespace

namespace {

using PlatformMainThreadConcurrency = zq::test::HostFixture;

// A frame thread asks for main-thread work while the main thread runs its loop.
TEST_F(PlatformMainThreadConcurrency, MessageBoxReturnsTheChosenButton)
{
    StartHost({});
    StartApplication();
    zq::Platform& platform = zq::Platform::Get();
    std::atomic<int> answer{-2};
    std::thread frame([&] {
        answer = platform.ShowMessageBox("Quit?", {quarrostl::string("No"), quarrostl::string("Yes")});
    });
    host::uikit::MainRunLoop& loop = app->GetMainRunLoop();
    ASSERT_TRUE(loop.RunUntil([&] { return !app->GetPendingAlerts().empty(); }, 10.0));
    const auto& alert = *app->GetPendingAlerts().front();
    EXPECT_EQ(alert.title, "Quit?");
    ASSERT_EQ(alert.actions.size(), 2u);
    EXPECT_EQ(alert.actions[1].title, "Yes");
    EXPECT_TRUE(app->AnswerAlert(0, 1));
    frame.join();
    EXPECT_EQ(answer.load(), 1);

    // On the main thread the alert could never be answered: refused at once.
    zq::SetAssertObserver([](const char*, const char*, int) {});
    EXPECT_EQ(platform.ShowMessageBox("x", {quarrostl::string("ok")}), -1);
    zq::SetAssertObserver(nullptr);

    // Termination begins while a box waits: no answer will come, the caller gets none.
    const size_t pending = app->GetPendingAlerts().size();
    frame = std::thread([&] { answer = platform.ShowMessageBox("Save?", {quarrostl::string("ok")}); });
    ASSERT_TRUE(loop.RunUntil([&] { return app->GetPendingAlerts().size() > pending; }, 10.0));
    loop.RefuseWaits();
    frame.join();
    EXPECT_EQ(answer.load(), -1);
}

// The native side of a view placed from a frame thread is changed on the main thread, inside the
// blocking-wait bracket.
struct ThreadView : zq::IView
{
    std::shared_ptr<host::uikit::View> GetNativeView() const override { return native; }
    void SetSize(int, int) override {}
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
    int GetScreenID() const override { return 0; }
    std::shared_ptr<host::uikit::View> native = std::make_shared<host::uikit::View>();
};

struct WaitRecorder : zq::IPlatformDelegate
{
    void BeginBlockingWait() override { threads.push_back(std::this_thread::get_id()); }
    void EndBlockingWait() override { threads.push_back(std::this_thread::get_id()); }
    std::vector<std::thread::id> threads;
};

TEST_F(PlatformMainThreadConcurrency, ViewsPlacedFromAFrameThread)
{
    StartHost({});
    StartApplication();
    zq::Platform& platform = zq::Platform::Get();
    WaitRecorder recorder;
    platform.AddDelegate(&recorder);
    zq::Ref<ThreadView> view = zq::MakeRef<ThreadView>();
    std::atomic<bool> done{false};
    std::thread::id frameId;
    bool placed = false;
    std::thread frame([&] {
        frameId = std::this_thread::get_id();
        platform.AddView(view);
        placed = view->native->GetSuperview() == platform.GetRootView(0).get();
        platform.PopView(0);
        done = true;
    });
    EXPECT_TRUE(app->GetMainRunLoop().RunUntil([&] { return done.load(); }, 10.0));
    frame.join();
    platform.RemoveDelegate(&recorder);
    EXPECT_TRUE(placed);
    EXPECT_EQ(view->native->GetSuperview(), nullptr);
    ASSERT_EQ(recorder.threads.size(), 4u);
    for (const std::thread::id& id : recorder.threads) {
        EXPECT_EQ(id, frameId);
    }
}

} // namespace
