// The SDK's notification centre and the host's are one: posts on either reach observers of both.
#include "foundation/NotificationCenter.h"
#include "ferro/FerroNotificationCenter.h"

#include <gtest/gtest.h>

using namespace Quarro::Ferro;

namespace {

struct Recorder : FerroNotificationObserver
{
    void onNotificationReceived(const FerroNotification& n) override { heard.push_back(n); }
    std::vector<FerroNotification> heard;
};

TEST(NotificationCenter, SdkAndHostPostsReachObserversOfBoth)
{
    auto& sdk = FerroNotificationCenter::defaultCenter();
    auto& host = host::foundation::NotificationCenter::Default();
    auto recorder = std::make_shared<Recorder>();
    sdk.addObserver(recorder, "test.merge");
    std::vector<host::foundation::Dictionary> hostHeard;
    const auto token = host.AddObserver(
        "test.merge", [&](const host::foundation::Notification& n) { hostHeard.push_back(n.userInfo); });

    // From the SDK: its observers get the object itself, the host's its host form (the object
    // with no host form left out).
    const auto info = PlatformObject::dictionary({{"count", PlatformObject::number("i", int64_t{3})},
                                                  {"on", PlatformObject::boolean(true)},
                                                  {"names", PlatformObject::array({PlatformObject::string("a")})},
                                                  {"opaque", PlatformObject::other("UIView")}});
    sdk.postNotification("test.merge", info);
    ASSERT_EQ(recorder->heard.size(), 1u);
    EXPECT_EQ(recorder->heard[0].userInfo, info);
    ASSERT_EQ(hostHeard.size(), 1u);
    EXPECT_EQ(hostHeard[0].Find("count")->ToInt(), 3);
    EXPECT_EQ(*hostHeard[0].Find("on")->AsBool(), true);
    EXPECT_EQ(*hostHeard[0].Find("names")->AsArray()->at(0).AsString(), "a");
    EXPECT_EQ(hostHeard[0].Find("opaque"), nullptr);

    // From the host: the SDK observer gets the converted user info; none becomes null.
    host.Post("test.merge", host::foundation::Dictionary{{"url", "app://x"}, {"n", 2.5}});
    host.Post("test.merge");
    ASSERT_EQ(recorder->heard.size(), 3u);
    const auto* entries = recorder->heard[1].userInfo->asDictionary();
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries->at(0).second->asString(), "app://x");
    EXPECT_EQ(entries->at(1).second->asNumber()->asDouble(), 2.5);
    EXPECT_EQ(recorder->heard[2].userInfo, nullptr);

    // Removal takes every registration of the observer off the shared centre.
    sdk.removeObserver(recorder.get());
    host.Post("test.merge");
    sdk.postNotification("test.merge", nullptr);
    EXPECT_EQ(recorder->heard.size(), 3u);
    EXPECT_EQ(hostHeard.size(), 5u) << "the host observer still hears both";
    host.RemoveObserver(token);
}

// An observer that removes itself while being told keeps working, and nothing is delivered to it after.
TEST(NotificationCenter, AnObserverMayRemoveItselfDuringDelivery)
{
    struct SelfRemoving : FerroNotificationObserver
    {
        void onNotificationReceived(const FerroNotification&) override
        {
            ++count;
            FerroNotificationCenter::defaultCenter().removeObserver(this);
        }
        int count = 0;
    };
    auto observer = std::make_shared<SelfRemoving>();
    FerroNotificationCenter::defaultCenter().addObserver(observer, "test.self");
    FerroNotificationCenter::defaultCenter().addObserver(observer, "test.self");
    FerroNotificationCenter::defaultCenter().postNotification("test.self", nullptr);
    FerroNotificationCenter::defaultCenter().postNotification("test.self", nullptr);
    EXPECT_EQ(observer->count, 1);
}

} // namespace
