// Portable observers hear the host application's events through the life-cycle bridge.
#include "PlatformTestSupport.h"
#include "ferro/base/ApplicationLifeCycleBridge.h"

using namespace Quarro::Ferro;
using host::uikit::LifeCycleEvent;
using Info = std::map<std::string, std::string>;

namespace {

struct Recorder : Base::ApplicationLifeCycleObserver
{
    explicit Recorder(bool handles = false) : handles(handles) {}
    void onApplicationLaunch(const Info& info) override { events.push_back("launch" + describe(info)); }
    void onApplicationSuspend() override { events.push_back("suspend"); }
    void onApplicationResume(const Info& info) override { events.push_back("resume" + describe(info)); }
    void onApplicationQuit() override { events.push_back("quit"); }
    void onApplicationOpenedByUrl(const std::string& url) override { events.push_back("url " + url); }
    void onApplicationOpenedByPushNotification(const Info& info) override { events.push_back("push" + describe(info)); }
    bool handleApplicationOpenedByUrl(const std::string& url) override
    {
        events.push_back("handle " + url);
        return handles;
    }
    static std::string describe(const Info& info)
    {
        std::string text;
        for (const auto& [k, v] : info) {
            text += " " + k + "=" + v;
        }
        return text;
    }
    bool handles;
    std::vector<std::string> events;
};

class LifeCycleBridge : public ferro_test::HostAppTest
{
protected:
    void SetUp() override
    {
        HostAppTest::SetUp();
        FerroBaseCore::getInstance();
        Base::FerroCppApplicationLifeCycle::getComponent().addObserver(&first);
        Base::FerroCppApplicationLifeCycle::getComponent().addObserver(&first); // once only
        Base::FerroCppApplicationLifeCycle::getComponent().addObserver(&second);
    }
    void TearDown() override
    {
        Base::FerroCppApplicationLifeCycle::getComponent().removeObserver(&first);
        Base::FerroCppApplicationLifeCycle::getComponent().removeObserver(&second);
        if (FerroBase::componentManager().stage() != FerroComponentManager::Stage::None) {
            FerroBase::componentManager().teardown();
        }
        HostAppTest::TearDown();
    }
    Recorder first{true}, second{true};
};

TEST_F(LifeCycleBridge, HostEventsReachPortableObserversWithTheirDetails)
{
    host::uikit::LaunchOptions options;
    options.remoteNotification = host::foundation::Dictionary{{"pushId", int64_t{77}}, {"aps", "x"}};
    app->Inject(LifeCycleEvent::Launch, &options);
    app->Inject(LifeCycleEvent::DidBecomeActive);
    auto* lifeCycle = FerroBaseCore::getInstance()->applicationLifecycle();
    lifeCycle->notifyPushNotificationReceivedWithApplication(app.get(), {{"messageId", "m1"}}); // active: dropped
    app->EnterBackground();
    lifeCycle->notifyPushNotificationReceivedWithApplication(app.get(), {{"messageId", "m1"}, {"pushId", "p"}});
    lifeCycle->notifyPushNotificationReceivedWithApplication(app.get(), {});
    app->EnterForeground();
    EXPECT_TRUE(lifeCycle->notifyApplicationOpenedByUrlWithApplication(app.get(), "game://x", std::nullopt, nullptr));
    app->Terminate();
    EXPECT_EQ(first.events,
              (std::vector<std::string>{"launch mode=pn pnType= pushId=77", "suspend", "push messageId=m1", "push",
                                        "resume", "url game://x", "handle game://x", "suspend", "quit"}));
    EXPECT_EQ(second.events.back(), "quit");
    EXPECT_EQ(std::count(second.events.begin(), second.events.end(), "handle game://x"), 0)
        << "the first handler ends the search";
}

TEST_F(LifeCycleBridge, ALaunchWithAUrlReportsOnlyTheUrlMode)
{
    host::uikit::LaunchOptions options;
    options.url = "game://open";
    options.remoteNotification = host::foundation::Dictionary{{"pushId", "p"}};
    app->Inject(LifeCycleEvent::Launch, &options);
    EXPECT_EQ(first.events, (std::vector<std::string>{"launch mode=url"}));
}

} // namespace
