// Tests of the application's services: URLs, alerts, notifications, pasteboard, idle timer and the accelerometer.
#include "UIKitTestSupport.h"
#include "uikit/MotionManager.h"
#include "uikit/Pasteboard.h"
#include "uikit/ViewController.h"

namespace host::uikit {
namespace {

class Services : public test::HostTest
{
};

TEST_F(Services, OpeningAURLIsRecordedAndLoggedButNeverDone)
{
    std::vector<bool> results;
    app->OpenURL("https://example.org/page", [&](bool ok) { results.push_back(ok); });
    EXPECT_TRUE(results.empty()); // completes on a later pass, as the phone does
    app->SetOpenURLResult(false);
    app->OpenURL("mailto:someone", [&](bool ok) { results.push_back(ok); });
    app->GetMainRunLoop().RunOnce();
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_EQ(app->GetOpenedURLs(), (std::vector<std::string>{"https://example.org/page", "mailto:someone"}));
    EXPECT_NE(
        std::find_if(log.begin(), log.end(),
                     [](const std::string& l) { return l.find("https://example.org/page") != std::string::npos; }),
        log.end());
    EXPECT_TRUE(app->CanOpenURL("HTTPS://x"));
    EXPECT_TRUE(app->CanOpenURL(Application::kOpenSettingsURLString));
    EXPECT_FALSE(app->CanOpenURL("fb://profile"));
    EXPECT_FALSE(app->CanOpenURL("no scheme"));
}

TEST_F(Services, AlertsWaitForAnAnswerThatRunsTheChosenButton)
{
    std::vector<int> chosen;
    auto alert = std::make_shared<Alert>();
    alert->title = "Title";
    alert->actions = {{"Close", [&] { chosen.push_back(0); }}, {"View", [&] { chosen.push_back(1); }}};
    ViewController controller;
    controller.PresentAlert(alert);
    ASSERT_EQ(app->GetPendingAlerts().size(), 1u);
    EXPECT_FALSE(app->AnswerAlert(0, 2));
    EXPECT_FALSE(app->AnswerAlert(1, 0));
    EXPECT_TRUE(app->AnswerAlert(0, 1));
    EXPECT_EQ(chosen, (std::vector<int>{1}));
    EXPECT_TRUE(app->GetPendingAlerts().empty());
}

TEST_F(Services, NotificationRequestsAreGrantedOnALaterPass)
{
    struct Delegate : test::RecordingDelegate
    {
        unsigned types = 99;
        std::vector<uint8_t> token;
        void DidRegisterUserNotificationSettings(unsigned t) override { types = t; }
        void DidRegisterForRemoteNotifications(const std::vector<uint8_t>& t) override { token = t; }
    } d;
    app->SetDelegate(&d);
    app->RegisterUserNotificationSettings(kNotificationTypeBadge | kNotificationTypeAlert | 0x100);
    app->RegisterForRemoteNotifications();
    EXPECT_EQ(d.types, 99u);
    app->GetMainRunLoop().RunOnce();
    EXPECT_EQ(d.types, kNotificationTypeBadge | kNotificationTypeAlert);
    EXPECT_EQ(app->GetCurrentNotificationTypes(), d.types);
    EXPECT_EQ(d.token.size(), 32u);

    LocalNotification n;
    n.alertBody = "Done";
    n.userInfo.Set("name", "build");
    app->ScheduleLocalNotification(n);
    ASSERT_EQ(app->GetScheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(*app->GetScheduledLocalNotifications()[0].userInfo.Find("name")->AsString(), "build");
    app->CancelAllLocalNotifications();
    EXPECT_TRUE(app->GetScheduledLocalNotifications().empty());
}

TEST_F(Services, HeadlessPasteboardAndIdleTimerKeepTheirValues)
{
    Start();
    Pasteboard::General().SetString("copied \xe2\x9c\x93");
    EXPECT_EQ(Pasteboard::General().GetString(), "copied \xe2\x9c\x93");
    app->SetIdleTimerDisabled(true);
    EXPECT_TRUE(app->IsIdleTimerDisabled());
    app->SetIdleTimerDisabled(false);
    EXPECT_FALSE(app->IsIdleTimerDisabled());
}

TEST(MotionManager, ReportsNothingUntilStartedThenTheInjectedReadings)
{
    MotionManager& motion = MotionManager::Shared();
    EXPECT_FALSE(motion.IsAccelerometerActive());
    EXPECT_FALSE(motion.InjectAccelerometerData({1.0, 0.5, -0.25, -1.0}));
    std::vector<AccelerometerData> readings;
    int errors = 0;
    motion.SetAccelerometerUpdateInterval(1.0 / 60.0);
    motion.SetAccelerometerUpdateInterval(0.0); // meaningless: kept at 1/60
    EXPECT_DOUBLE_EQ(motion.GetAccelerometerUpdateInterval(), 1.0 / 60.0);
    motion.StartAccelerometerUpdates([&](const AccelerometerData& d, const std::string* error) {
        if (error) {
            ++errors;
        } else {
            readings.push_back(d);
        }
    });
    EXPECT_TRUE(motion.InjectAccelerometerData({100.125, 0.5, -0.25, -1.0}));
    EXPECT_TRUE(motion.InjectAccelerometerError("sensor"));
    motion.StopAccelerometerUpdates();
    EXPECT_FALSE(motion.InjectAccelerometerData({101.0, 0, 0, 0}));
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].timestamp, 100.125);
    EXPECT_EQ(readings[0].y, -0.25);
    EXPECT_EQ(errors, 1);
}

} // namespace
} // namespace host::uikit
