// Tests of the platform object's delegate fan-out and its view stacks.
#include "zq/AppConfig.h"
#include "zq/Assert.h"
#include "zq/Platform.h"

#include "uikit/View.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Log = std::vector<std::string>;

struct RecordingDelegate : zq::IPlatformDelegate
{
    RecordingDelegate(Log* log, std::string name) : mpLog(log), mName(std::move(name)) {}
    void OnFrame() override { mpLog->push_back(mName + ":frame"); }
    void OnOrientationChanged() override { mpLog->push_back(mName + ":orientation"); }
    void BeginBlockingWait() override { mpLog->push_back(mName + ":begin"); }
    void EndBlockingWait() override { mpLog->push_back(mName + ":end"); }
    void OnOpenURL(const quarrostl::string& url) override { mpLog->push_back(mName + ":url " + url.c_str()); }
    void OnDeviceTokenChanged() override { mpLog->push_back(mName + ":token"); }
    Log* mpLog;
    std::string mName;
};

// Leaves the singleton as it found it.
class PlatformDelegates : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (int slot = 0; slot < zq::Platform::kMaxDelegates; ++slot) {
            if (zq::IPlatformDelegate* delegate = mPlatform.GetDelegate(slot)) {
                mPlatform.RemoveDelegate(delegate);
            }
        }
        while (!mPlatform.GetViews(0).empty()) {
            mPlatform.PopView(0);
        }
        while (!mPlatform.GetViews(1).empty()) {
            mPlatform.PopView(1);
        }
        zq::GetAppConfig()->mLandscapeOnly = false;
    }
    zq::Platform& mPlatform = zq::Platform::Get();
    Log mLog;
};

TEST_F(PlatformDelegates, SixteenSlotsNotifiedInSlotOrderAndTheSeventeenthIgnored)
{
    std::vector<std::unique_ptr<RecordingDelegate>> delegates;
    for (int i = 0; i < 17; ++i) {
        delegates.push_back(std::make_unique<RecordingDelegate>(&mLog, std::to_string(i)));
        mPlatform.AddDelegate(delegates.back().get());
    }
    mPlatform.NotifyDelegates(&zq::IPlatformDelegate::OnFrame);
    ASSERT_EQ(mLog.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(mLog[i], std::to_string(i) + ":frame");
    }
}

TEST_F(PlatformDelegates, FreedSlotIsReusedAndKeepsItsPosition)
{
    RecordingDelegate a(&mLog, "a"), b(&mLog, "b"), c(&mLog, "c");
    mPlatform.AddDelegate(&a);
    mPlatform.AddDelegate(&b);
    mPlatform.RemoveDelegate(&a);
    mPlatform.AddDelegate(&c); // takes slot 0, ahead of b
    mPlatform.NotifyDelegates(&zq::IPlatformDelegate::OnFrame);
    EXPECT_EQ(mLog, (Log{"c:frame", "b:frame"}));
}

TEST_F(PlatformDelegates, TwiceRegisteredDelegateHearsTwiceAndOneRemovalClearsBoth)
{
    RecordingDelegate a(&mLog, "a");
    mPlatform.AddDelegate(&a);
    mPlatform.AddDelegate(&a);
    mPlatform.NotifyDelegates(&zq::IPlatformDelegate::OnOpenURL, quarrostl::string("x://y"));
    EXPECT_EQ(mLog, (Log{"a:url x://y", "a:url x://y"}));
    mLog.clear();
    mPlatform.RemoveDelegate(&a);
    mPlatform.NotifyDelegates(&zq::IPlatformDelegate::OnFrame);
    EXPECT_TRUE(mLog.empty());
}

// Removes a later delegate while the walk is on.
struct RemovingDelegate : RecordingDelegate
{
    using RecordingDelegate::RecordingDelegate;
    void OnFrame() override
    {
        RecordingDelegate::OnFrame();
        zq::Platform::Get().RemoveDelegate(mpVictim);
    }
    zq::IPlatformDelegate* mpVictim = nullptr;
};

TEST_F(PlatformDelegates, DelegateRemovedDuringTheWalkIsSkipped)
{
    RemovingDelegate a(&mLog, "a");
    RecordingDelegate b(&mLog, "b"), c(&mLog, "c");
    a.mpVictim = &b;
    mPlatform.AddDelegate(&a);
    mPlatform.AddDelegate(&b);
    mPlatform.AddDelegate(&c);
    mPlatform.NotifyDelegates(&zq::IPlatformDelegate::OnFrame);
    EXPECT_EQ(mLog, (Log{"a:frame", "c:frame"}));
}

TEST_F(PlatformDelegates, DeviceTokenChangesAreAnnounced)
{
    RecordingDelegate a(&mLog, "a");
    mPlatform.AddDelegate(&a);
    const std::vector<uint8_t> token{1, 2, 3};
    mPlatform.SetDeviceToken(&token);
    EXPECT_EQ(mPlatform.GetDeviceToken(), token);
    mPlatform.SetDeviceToken(nullptr);
    EXPECT_FALSE(mPlatform.GetDeviceToken().has_value());
    EXPECT_EQ(mLog, (Log{"a:token", "a:token"}));
}

struct TestView : zq::IView
{
    TestView(Log* log, std::string name, int screen) : mpLog(log), mName(std::move(name)), mScreen(screen)
    {
        mNative->SetName(mName);
    }
    std::shared_ptr<host::uikit::View> GetNativeView() const override { return mNative; }
    void SetSize(int width, int height) override { mNative->SetBoundsSize({double(width), double(height)}); }
    int GetWidth() const override { return int(mNative->GetFrame().size.width); }
    int GetHeight() const override { return int(mNative->GetFrame().size.height); }
    int GetScreenID() const override { return mScreen; }
    void ClearInput() override { mpLog->push_back(mName + ":clear"); }

    Log* mpLog;
    std::string mName;
    int mScreen;
    std::shared_ptr<host::uikit::View> mNative = std::make_shared<host::uikit::View>();
};

TEST_F(PlatformDelegates, FirstViewBecomesMainViewAndRaisesOrientation)
{
    RecordingDelegate d(&mLog, "d");
    mPlatform.AddDelegate(&d);
    zq::Ref<zq::IView> first = zq::MakeRef<TestView>(&mLog, "v1", 0);
    zq::Ref<zq::IView> second = zq::MakeRef<TestView>(&mLog, "v2", 0);
    mPlatform.AddView(first);
    EXPECT_EQ(mLog, (Log{"d:begin", "d:end", "d:orientation", "v1:clear"}));
    mLog.clear();
    mPlatform.AddView(second);
    EXPECT_EQ(mLog, (Log{"d:begin", "d:end", "v1:clear", "v2:clear"}));

    const auto root = mPlatform.GetRootView(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(first->GetNativeView()->GetSuperview(), root.get());
    EXPECT_EQ(root->GetSubviews().back(), second->GetNativeView()); // the newest is in front
    EXPECT_EQ(first->GetNativeView()->GetFrame().size, root->GetFrame().size);

    mLog.clear();
    mPlatform.DetachView(first);
    EXPECT_EQ(mLog, (Log{"v1:clear", "v2:clear", "d:begin", "d:end"}));
    EXPECT_EQ(first->GetNativeView()->GetSuperview(), nullptr);
    EXPECT_TRUE(first->GetNativeView()->IsHidden());
    ASSERT_EQ(mPlatform.GetViews(0).size(), 1u);
    EXPECT_EQ(mPlatform.GetViews(0)[0], second);

    mLog.clear();
    mPlatform.DetachView(first); // no longer on the stack: only input is cleared
    EXPECT_EQ(mLog, (Log{"v2:clear"}));
}

TEST_F(PlatformDelegates, ExternalScreenViewsGoToTheSecondStackAndNoNativeRoot)
{
    zq::Ref<zq::IView> external = zq::MakeRef<TestView>(&mLog, "ext", 1);
    mPlatform.AddView(external);
    EXPECT_TRUE(mPlatform.GetViews(0).empty());
    ASSERT_EQ(mPlatform.GetViews(1).size(), 1u);
    EXPECT_EQ(mPlatform.GetRootView(1), nullptr);
    EXPECT_EQ(external->GetNativeView()->GetSuperview(), nullptr);
}

TEST_F(PlatformDelegates, LandscapeConfigurationGivesMainScreenViewsTheLandscapeSize)
{
    zq::GetAppConfig()->mLandscapeOnly = true;
    const auto root = mPlatform.GetRootView(0);
    ASSERT_NE(root, nullptr);
    const host::uikit::Size rootSize = root->GetFrame().size;
    ASSERT_LT(rootSize.width, rootSize.height); // the root view reports a portrait size
    zq::Ref<zq::IView> view = zq::MakeRef<TestView>(&mLog, "v", 0);
    mPlatform.AddView(view);
    EXPECT_EQ(view->GetWidth(), int(rootSize.height));
    EXPECT_EQ(view->GetHeight(), int(rootSize.width));
}

TEST_F(PlatformDelegates, ShutdownEmptiesBothStacksAndClearsTheToken)
{
    RecordingDelegate d(&mLog, "d");
    mPlatform.AddView(zq::MakeRef<TestView>(&mLog, "a", 0));
    mPlatform.AddView(zq::MakeRef<TestView>(&mLog, "b", 1));
    mPlatform.AddDelegate(&d);
    mLog.clear();
    mPlatform.Shutdown();
    EXPECT_TRUE(mPlatform.GetViews(0).empty());
    EXPECT_TRUE(mPlatform.GetViews(1).empty());
    EXPECT_EQ(mLog, (Log{"a:clear", "d:begin", "d:end", "b:clear", "d:begin", "d:end", "d:token"}));
}

TEST_F(PlatformDelegates, SplashStaysUntilRemovable)
{
    mPlatform.SetSplashScreenRemovable(false);
    mPlatform.ShowSplashScreen(true);
    EXPECT_TRUE(mPlatform.IsSplashScreenShown());
    mPlatform.ShowSplashScreen(true); // already up: nothing changes
    mPlatform.ShowSplashScreen(false);
    EXPECT_TRUE(mPlatform.IsSplashScreenShown());
    // A view placed later stays below the splash image.
    zq::Ref<zq::IView> view = zq::MakeRef<TestView>(&mLog, "v", 0);
    mPlatform.AddView(view);
    EXPECT_NE(mPlatform.GetRootView(0)->GetSubviews().back(), view->GetNativeView());
    // Like the phone's image view, the splash takes no touches: they reach the view beneath it.
    EXPECT_EQ(mPlatform.GetRootView(0)->HitTest({1.0, 1.0}), view->GetNativeView().get());
    mPlatform.SetSplashScreenRemovable(true);
    mPlatform.ShowSplashScreen(false);
    EXPECT_FALSE(mPlatform.IsSplashScreenShown());
    mPlatform.SetSplashScreenRemovable(false);
}

// The frame thread walks the slots while the main thread registers and removes delegates.
TEST(PlatformDelegatesConcurrency, SlotsChangeWhileAnotherThreadNotifies)
{
    struct CountingDelegate : zq::IPlatformDelegate
    {
        void OnFrame() override { frames.fetch_add(1); }
        std::atomic<int> frames{0};
    };
    zq::Platform& platform = zq::Platform::Get();
    CountingDelegate resident;
    CountingDelegate visitor;
    platform.AddDelegate(&resident);
    std::atomic<bool> stop{false};
    std::thread frames([&] {
        while (!stop.load()) {
            platform.NotifyDelegates(&zq::IPlatformDelegate::OnFrame);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        platform.AddDelegate(&visitor);
        platform.RemoveDelegate(&visitor);
    }
    while (resident.frames.load() == 0) {
        std::this_thread::yield();
    }
    stop = true;
    frames.join();
    platform.RemoveDelegate(&resident);
    for (int slot = 0; slot < zq::Platform::kMaxDelegates; ++slot) {
        EXPECT_EQ(platform.GetDelegate(slot), nullptr) << slot;
    }
}

} // namespace
