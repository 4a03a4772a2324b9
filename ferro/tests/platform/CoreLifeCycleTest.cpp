// The platform core's activation states and stage runs, driven through the host application's
// life-cycle events, and the life-cycle component's fan-out to observers.
#include "PlatformTestSupport.h"
#include "ferro/FerroApplicationLifeCycleImpl.h"
#include "ferro/FerroNotificationCenter.h"

using namespace Quarro::Ferro;
using host::uikit::LifeCycleEvent;
using Strings = std::vector<std::string>;

namespace {

struct Journal
{
    Strings lines;
};

struct RecordingComponent : FerroComponent
{
    RecordingComponent(std::string name, std::shared_ptr<Journal> journal) : name(std::move(name)), journal(journal) {}
    std::string getComponentId() const override { return "test.lifecycle." + name; }
    void setup() override { journal->lines.push_back(name + ".setup"); }
    void restore() override { journal->lines.push_back(name + ".restore"); }
    void suspend() override { journal->lines.push_back(name + ".suspend"); }
    void resume() override { journal->lines.push_back(name + ".resume"); }
    void cleanup() override { journal->lines.push_back(name + ".cleanup"); }
    void teardown() override { journal->lines.push_back(name + ".teardown"); }
    std::string name;
    // Shared: the component stays registered in the process-wide manager after its test.
    std::shared_ptr<Journal> journal;
};

struct RecordingObserver : FerroApplicationLifecycleObserver
{
    RecordingObserver(std::string name, std::shared_ptr<Journal> journal, bool handles = false)
        : name(std::move(name)), journal(journal), handles(handles)
    {}
    void note(const std::string& what) { journal->lines.push_back(name + "." + what); }
    void onApplicationLaunchWithOptions(const host::foundation::Dictionary& options) override
    {
        note("launch" + std::string(options.Find("UIApplicationLaunchOptionsRemoteNotificationKey") ? "+push" : ""));
    }
    void onApplicationTerminate() override { note("terminate"); }
    void onApplicationForeground() override { note("foreground"); }
    void onApplicationBackground() override { note("background"); }
    void onApplicationActive() override { note("active"); }
    void onApplicationInactive() override { note("inactive"); }
    void onApplicationOpenedByUrl(const std::string& url, const std::optional<std::string>&,
                                  const host::foundation::Value*) override
    {
        note("opened " + url);
    }
    bool handleApplicationOpenedByUrl(const std::string& url, const std::optional<std::string>&,
                                      const host::foundation::Value*) override
    {
        note("handle " + url);
        return handles;
    }
    void onPushNotificationReceivedWithUserInfo(const host::foundation::Dictionary& userInfo) override
    {
        note("push " + *userInfo.Find("app.resume.pn")->AsString());
    }
    std::string name;
    std::shared_ptr<Journal> journal;
    bool handles;
};

struct SetupFinishedObserver : FerroNotificationObserver
{
    explicit SetupFinishedObserver(std::shared_ptr<Journal> journal) : journal(journal) {}
    void onNotificationReceived(const FerroNotification&) override { journal->lines.push_back("setup-finished"); }
    std::shared_ptr<Journal> journal;
};

class CoreLifeCycle : public ferro_test::HostAppTest
{
protected:
    void SetUp() override
    {
        HostAppTest::SetUp();
        core = FerroBaseCore::getInstance();
        ASSERT_TRUE(core);
        a = std::make_shared<RecordingComponent>("a", journalOwner);
        b = std::make_shared<RecordingComponent>("b", journalOwner);
        FerroBase::registerComponent(a, a->getComponentId());
        FerroBase::registerComponent(b, b->getComponentId());
        finished = std::make_shared<SetupFinishedObserver>(journalOwner);
        FerroNotificationCenter::defaultCenter().addObserver(finished,
                                                             "ferro.notification.componentIndependentSetupFinished");
    }
    void TearDown() override
    {
        FerroNotificationCenter::defaultCenter().removeObserver(finished.get());
        // Leave the shared manager at rest for the next test.
        if (FerroBase::componentManager().stage() != FerroComponentManager::Stage::None) {
            FerroBase::componentManager().teardown();
        }
        HostAppTest::TearDown();
    }

    std::shared_ptr<Journal> journalOwner = std::make_shared<Journal>();
    Journal& journal = *journalOwner;
    std::shared_ptr<FerroBaseCore> core;
    std::shared_ptr<RecordingComponent> a, b;
    std::shared_ptr<SetupFinishedObserver> finished;
};

TEST_F(CoreLifeCycle, HostEventsRunTheStagesInRegistrationOrderAndObserversAroundThem)
{
    auto observer = std::make_shared<RecordingObserver>("obs", journalOwner);
    core->applicationLifecycle()->registerApplicationLifecycleObserver(observer);
    EXPECT_TRUE(journal.lines.empty()) << "registration before the launch runs no stage";

    host::uikit::LaunchOptions options;
    options.remoteNotification = host::foundation::Dictionary{{"aps", "x"}};
    ASSERT_TRUE(app->Inject(LifeCycleEvent::Launch, &options));
    EXPECT_EQ(core->state(), FerroBaseCore::LaunchedUp);
    app->Inject(LifeCycleEvent::DidBecomeActive);
    app->EnterBackground();
    app->EnterForeground();
    app->Terminate();
    EXPECT_EQ(
        journal.lines,
        (Strings{"a.setup",    "b.setup",        "setup-finished", "a.restore",    "b.restore",      "obs.launch+push",
                 "obs.active", "obs.inactive",   "obs.background", "b.suspend",    "a.suspend",      "a.resume",
                 "b.resume",   "obs.foreground", "obs.active",     "obs.inactive", "obs.background", "b.suspend",
                 "a.suspend",  "obs.terminate",  "b.cleanup",      "a.cleanup",    "b.teardown",     "a.teardown"}));

    // Destroyed: no core and no lookups until revived.
    EXPECT_EQ(FerroBaseCore::getInstance(), nullptr);
    FerroBaseCore::revive();
    auto fresh = FerroBaseCore::getInstance();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, core);
    EXPECT_EQ(fresh->state(), FerroBaseCore::Created);
}

TEST_F(CoreLifeCycle, BaseComponentsComeFirstInTheirFixedOrder)
{
    auto list = core->componentManager().getComponentList("com.quarro.ferro.");
    ASSERT_GE(list.size(), 10u);
    const Strings expected{"com.quarro.ferro.environment.application",
                           "com.quarro.ferro.log",
                           "com.quarro.ferro.applicationlifecycle",
                           "com.quarro.ferro.persistence",
                           "com.quarro.ferro.network",
                           "com.quarro.ferro.halcyxidmanager",
                           "com.quarro.ferro.environment.halcyx",
                           "com.quarro.ferro.halcyxnetwork",
                           "com.quarro.ferro.base.localNotifications",
                           "com.quarro.ferro.operationaltelemetrydispatch"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i]->getComponentId(), expected[i]);
    }
    auto environments = core->componentManager().getComponentList("com.quarro.ferro.environment.");
    ASSERT_EQ(environments.size(), 2u);
    EXPECT_EQ(environments[1]->getComponentId(), "com.quarro.ferro.environment.halcyx");
    EXPECT_EQ(FerroApplicationLifeCycle::getComponent(), core->applicationLifecycle());
}

TEST_F(CoreLifeCycle, LookupsNeedAnActiveCoreAndARevivedCoreStartsClean)
{
    {
        ferro_test::LogCapture capture(0);
        EXPECT_EQ(FerroBase::getComponent(a->getComponentId()), nullptr);
        EXPECT_TRUE(FerroBase::getComponentList("").empty());
        EXPECT_TRUE(capture.contains("Accessing component before setup, call setupFerro() explicitly to activate it."));
    }
    ASSERT_TRUE(app->Inject(LifeCycleEvent::Launch));
    EXPECT_EQ(FerroBase::getComponent(a->getComponentId()), a);
    EXPECT_EQ(FerroBase::getComponentList(b->getComponentId()).size(), 1u);
    app->Terminate();
    EXPECT_EQ(FerroBase::getComponent(a->getComponentId()), nullptr) << "no core after termination";
    FerroBase::registerComponent(std::make_shared<RecordingComponent>("late", journalOwner), "late");

    ferro_test::LogCapture capture(0);
    FerroBaseCore::revive();
    auto fresh = FerroBaseCore::getInstance();
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(capture.contains("Register module(overwrite)")) << capture.all();
    // Only the base components, none of the old core's nor the one offered while there was none.
    EXPECT_EQ(fresh->componentManager().getComponentList("").size(), 10u);
    EXPECT_EQ(fresh->componentManager().getComponent(a->getComponentId()), nullptr);
    EXPECT_EQ(fresh->componentManager().getComponent("late"), nullptr);
    EXPECT_TRUE(fresh->componentManager().getComponentList("test.").empty());
    EXPECT_EQ(fresh->componentManager().stage(), FerroComponentManager::Stage::None);
    FerroBase::registerComponent(a, a->getComponentId());
    journal.lines.clear();
    fresh->setup(); // the application cannot launch twice, so explicitly
    EXPECT_EQ(FerroBase::getComponent(a->getComponentId()), a);
    EXPECT_EQ(journal.lines, (Strings{"a.setup", "setup-finished", "a.restore"}));
}

TEST_F(CoreLifeCycle, ExplicitSetupAndTeardownFollowTheStateTable)
{
    ferro_test::LogCapture capture(0);
    core->teardown();
    EXPECT_TRUE(capture.contains("Cannot teardownFerro() before setupFerro()."));
    core->onApplicationTerminate();
    EXPECT_TRUE(capture.contains("No app start before app quit, something must be wrong."));
    EXPECT_EQ(core->activeValidate(), nullptr);
    EXPECT_TRUE(capture.contains("Accessing component before setup"));

    app->Inject(LifeCycleEvent::Launch);
    core->setup(); // launched already: only the state moves
    EXPECT_EQ(core->state(), FerroBaseCore::ExplicitUp);
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "a.setup"), 1);
    core->setup();
    EXPECT_TRUE(capture.contains("Multiple setupFerro() calls without teardownFerro()."));

    core->restartWithConfiguration(5); // "manual" is no restart
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "a.teardown"), 0);
    core->restartWithConfiguration(2);
    EXPECT_EQ(core->configuration(), 2);
    EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "a.setup"), 2);

    // Quitting while explicitly set up leaves the components up until the explicit teardown,
    // which only destroys the core.
    journal.lines.clear();
    app->Terminate();
    EXPECT_EQ(core->state(), FerroBaseCore::QuittingExplicit);
    EXPECT_EQ(core->activeValidate(), core.get());
    core->teardown();
    EXPECT_EQ(core->state(), FerroBaseCore::Destroying);
    EXPECT_EQ(journal.lines, (Strings{"b.suspend", "a.suspend"}));
    EXPECT_EQ(FerroBaseCore::getInstance(), nullptr);
}

TEST_F(CoreLifeCycle, UrlsGoToEveryListenerThenTheFirstHandlerOnly)
{
    auto* lifeCycle = core->applicationLifecycle();
    auto first = std::make_shared<RecordingObserver>("one", journalOwner, true);
    auto second = std::make_shared<RecordingObserver>("two", journalOwner, true);
    lifeCycle->registerApplicationLifecycleObserver(first);
    lifeCycle->registerApplicationLifecycleObserver(second);
    EXPECT_TRUE(lifeCycle->notifyApplicationOpenedByUrlWithApplication(app.get(), "game://x", std::nullopt, nullptr));
    EXPECT_EQ(journal.lines, (Strings{"one.opened game://x", "two.opened game://x", "one.handle game://x"}));

    // Twice registered hears twice; one unregistration removes both.
    lifeCycle->registerApplicationLifecycleObserver(first);
    journal.lines.clear();
    lifeCycle->notifyApplicationActive();
    EXPECT_EQ(journal.lines, (Strings{"one.active", "two.active", "one.active"}));
    lifeCycle->unregisterApplicationLifecycleObserver(first.get());
    EXPECT_EQ(lifeCycle->observerCount(), 1u);
}

TEST_F(CoreLifeCycle, PushPayloadSaysWhetherTheUserOpenedTheApplicationWithIt)
{
    auto* lifeCycle = core->applicationLifecycle();
    lifeCycle->registerApplicationLifecycleObserver(std::make_shared<RecordingObserver>("obs", journalOwner));
    app->Inject(LifeCycleEvent::Launch);
    app->Inject(LifeCycleEvent::DidBecomeActive);
    journal.lines.clear();
    const host::foundation::Dictionary payload{{"aps", "hello"}};
    lifeCycle->notifyPushNotificationReceivedWithApplication(app.get(), payload);
    app->EnterBackground();
    lifeCycle->notifyPushNotificationReceivedWithApplication(app.get(), payload);
    EXPECT_EQ(journal.lines.front(), "obs.push FALSE");
    EXPECT_EQ(journal.lines.back(), "obs.push TRUE");
    EXPECT_EQ(payload.Find("app.resume.pn"), nullptr);
}

TEST_F(CoreLifeCycle, WithoutOsNotificationsOnlyDirectCallsReachTheCore)
{
    core->applicationLifecycle()->useOSNotification(false);
    app->Inject(LifeCycleEvent::Launch);
    EXPECT_EQ(core->state(), FerroBaseCore::Created);
    core->applicationLifecycle()->notifyApplicationLaunch({});
    EXPECT_EQ(core->state(), FerroBaseCore::LaunchedUp);
    core->applicationLifecycle()->teardown();
    EXPECT_EQ(core->applicationLifecycle()->observerCount(), 0u);
}

TEST(CoreConfiguration, PropertyListNamesAreCheckedAndCustomFallsBackToLive)
{
    struct Case
    {
        Json::Value value;
        int32_t configuration;
        bool warned;
    };
    const Case cases[] = {{"manual", 5, false}, {"int", 1, false},        {"custom", 3, true},
                          {"Live", 3, true},    {Json::Value(), 3, true}, {"", 3, true}};
    for (const Case& c : cases) {
        ferro_test::LogCapture capture(0);
        Json::Value info(Json::objectValue);
        if (!c.value.isNull()) {
            info["FerroConfiguration"] = c.value;
        }
        FerroBase::setInfoDictionary(info);
        FerroBaseCore::injectMock(nullptr);
        auto core = FerroBaseCore::getInstance();
        EXPECT_EQ(core->configuration(), c.configuration) << c.value.toStyledString();
        EXPECT_EQ(capture.contains("Cannot find valid FerroConfiguration from main info plist"), c.warned);
        EXPECT_TRUE(capture.contains("FERRO VERSION 1.36.35.0123 (Build 1.36.35.0123)"));
    }
    FerroBase::setInfoDictionary(Json::Value(Json::objectValue));
    FerroBaseCore::injectMock(nullptr);
    EXPECT_EQ(FerroBaseCore::configurationToName(4), "custom");
    EXPECT_EQ(FerroBaseCore::configurationToName(9), "unknown");
}

} // namespace
