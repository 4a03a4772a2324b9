// Tests of local-notification scheduling: pending edits, Flush and cumulative badge counters.
#include "zq/LocalNotifications.h"

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq {
namespace {

using Quarro::StdC::DateTime;

constexpr int64_t kNine = 1'700'000'000; // a day at 09:00 (any base will do)

DateTime At(int64_t unixSeconds)
{
    return DateTime::FromUnixTime(unixSeconds);
}

class LocalNotificationsTest : public test::HostFixture
{
protected:
    void SetUp() override
    {
        StartHost({});
        StartApplication();
    }
    void TearDown() override
    {
        // Pending edits outlive the application; leave none for the next test.
        LocalNotifications::Flush();
        test::HostFixture::TearDown();
    }

    // (name, badge) of the system's scheduled set, in its order.
    std::vector<std::pair<std::string, int64_t>> Scheduled() const
    {
        std::vector<std::pair<std::string, int64_t>> out;
        for (const auto& n : app->GetScheduledLocalNotifications()) {
            out.emplace_back(*n.userInfo.Find("name")->AsString(), n.applicationIconBadgeNumber);
        }
        return out;
    }
};

using Pairs = std::vector<std::pair<std::string, int64_t>>;

TEST_F(LocalNotificationsTest, FlushRenumbersInDeliveryOrderWithCumulativeIncrements)
{
    LocalNotifications::Schedule("ten", At(kNine + 3600), "b10", "", "", 1);
    LocalNotifications::Schedule("nine", At(kNine), "b9", "", "", 1);
    LocalNotifications::Schedule("eleven", At(kNine + 7200), "b11", "", "", 2);
    EXPECT_TRUE(app->GetScheduledLocalNotifications().empty()) << "nothing reaches the system before Flush";
    LocalNotifications::Flush();
    EXPECT_FALSE(LocalNotifications::HasPendingChanges());
    EXPECT_EQ(Scheduled(), (Pairs{{"nine", 1}, {"ten", 2}, {"eleven", 4}}));

    const auto& first = app->GetScheduledLocalNotifications()[0];
    EXPECT_DOUBLE_EQ(first.fireDate, static_cast<double>(kNine));
    EXPECT_EQ(first.soundName, host::uikit::kDefaultSoundName);
    EXPECT_TRUE(first.hasAction) << "an empty action keeps the default";
    EXPECT_EQ(first.userInfo.Find("badgeIncrement")->ToInt(), 1);
    EXPECT_EQ(first.userInfo.Size(), 2u);

    // Starting from the badge current at Flush time.
    app->SetApplicationIconBadgeNumber(3);
    LocalNotifications::UpdateBadgeCounters();
    EXPECT_EQ(Scheduled(), (Pairs{{"nine", 4}, {"ten", 5}, {"eleven", 7}}));
}

TEST_F(LocalNotificationsTest, ActionAndSoundAreStoredWhenGiven)
{
    LocalNotifications::Schedule("a", At(kNine), "body", "Play", "chime.caf", 1);
    LocalNotifications::Flush();
    const auto& n = app->GetScheduledLocalNotifications().at(0);
    EXPECT_EQ(n.alertAction, "Play");
    EXPECT_FALSE(n.hasAction);
    EXPECT_EQ(n.soundName, "chime.caf");
    EXPECT_EQ(n.alertBody, "body");
}

TEST_F(LocalNotificationsTest, ScheduleOfAKnownNameReplacesItAtTheNextFlush)
{
    LocalNotifications::Schedule("farm", At(kNine), "old", "", "", 1);
    LocalNotifications::Flush();
    LocalNotifications::Schedule("farm", At(kNine + 60), "new", "", "", 5);
    ASSERT_EQ(app->GetScheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(app->GetScheduledLocalNotifications()[0].alertBody, "old");
    LocalNotifications::Flush();
    ASSERT_EQ(app->GetScheduledLocalNotifications().size(), 1u);
    EXPECT_EQ(app->GetScheduledLocalNotifications()[0].alertBody, "new");
    EXPECT_EQ(app->GetScheduledLocalNotifications()[0].applicationIconBadgeNumber, 5);

    // Twice before one Flush keeps the later only.
    LocalNotifications::Schedule("x", At(kNine), "1", "", "", 1);
    LocalNotifications::Schedule("x", At(kNine), "2", "", "", 1);
    LocalNotifications::Flush();
    EXPECT_EQ(app->GetScheduledLocalNotifications().size(), 2u);
}

TEST_F(LocalNotificationsTest, CancelOfAnUnknownNameStartsNoEditsAndCancelRemovesAtFlush)
{
    LocalNotifications::Schedule("a", At(kNine), "", "", "", 1);
    LocalNotifications::Schedule("b", At(kNine + 1), "", "", "", 1);
    LocalNotifications::Flush();
    LocalNotifications::Cancel("nobody");
    EXPECT_FALSE(LocalNotifications::HasPendingChanges());
    LocalNotifications::Cancel("a");
    EXPECT_TRUE(LocalNotifications::HasPendingChanges());
    EXPECT_EQ(app->GetScheduledLocalNotifications().size(), 2u);
    LocalNotifications::Flush();
    EXPECT_EQ(Scheduled(), (Pairs{{"b", 1}}));
}

TEST_F(LocalNotificationsTest, CancelAllThenFlushLeavesNothingAndSetsNoBadge)
{
    LocalNotifications::Schedule("a", At(kNine), "", "", "", 2);
    LocalNotifications::Flush();
    LocalNotifications::CancelAll();
    EXPECT_EQ(app->GetScheduledLocalNotifications().size(), 1u);
    LocalNotifications::Flush();
    EXPECT_TRUE(app->GetScheduledLocalNotifications().empty());
    EXPECT_EQ(app->GetApplicationIconBadgeNumber(), 0);
}

TEST_F(LocalNotificationsTest, UpdateWhileEditsArePendingChangesNothing)
{
    LocalNotifications::Schedule("a", At(kNine), "", "", "", 1);
    LocalNotifications::Flush();
    LocalNotifications::Schedule("b", At(kNine - 10), "", "", "", 1);
    app->SetApplicationIconBadgeNumber(7);
    LocalNotifications::UpdateBadgeCounters();
    EXPECT_EQ(Scheduled(), (Pairs{{"a", 1}}));
    app->SetApplicationIconBadgeNumber(0);
    LocalNotifications::Flush();
    EXPECT_EQ(Scheduled(), (Pairs{{"b", 1}, {"a", 2}}));
}

struct NameRecorder : IPlatformDelegate
{
    std::vector<std::string> names;
    void OnLocalNotification(const quarrostl::string& name) override { names.emplace_back(name.c_str()); }
};

TEST_F(LocalNotificationsTest, ReceivedNotificationsReachTheDelegatesAndRenumber)
{
    LocalNotifications::Schedule("a", At(kNine), "", "", "", 1);
    LocalNotifications::Schedule("b", At(kNine + 1), "", "", "", 2);
    LocalNotifications::Flush();

    // Delivery of "a": the system drops it and sets its badge; the application comes back at 0.
    host::uikit::LocalNotification delivered = app->GetScheduledLocalNotifications()[0];
    std::vector<host::uikit::LocalNotification> rest{app->GetScheduledLocalNotifications()[1]};
    app->CancelAllLocalNotifications();
    app->ScheduleLocalNotification(rest[0]);
    app->SetApplicationIconBadgeNumber(0);

    NameRecorder recorder;
    Platform::Get().AddDelegate(&recorder);
    LocalNotifications::OnReceived(delivered);
    Platform::Get().RemoveDelegate(&recorder);
    EXPECT_EQ(recorder.names, std::vector<std::string>{"a"});
    EXPECT_EQ(Scheduled(), (Pairs{{"b", 2}}));

    // Without user information the name is empty and nothing breaks.
    Platform::Get().AddDelegate(&recorder);
    LocalNotifications::OnReceived(host::uikit::LocalNotification{});
    Platform::Get().RemoveDelegate(&recorder);
    EXPECT_EQ(recorder.names.back(), "");
}

TEST(LocalNotificationsWithoutApplication, EveryOperationDoesNothing)
{
    ASSERT_EQ(host::uikit::Application::Shared(), nullptr);
    LocalNotifications::Schedule("a", DateTime::FromUnixTime(0), "", "", "", 1);
    LocalNotifications::CancelAll();
    LocalNotifications::UpdateBadgeCounters();
    EXPECT_FALSE(LocalNotifications::HasPendingChanges());
}

} // namespace
} // namespace zq
