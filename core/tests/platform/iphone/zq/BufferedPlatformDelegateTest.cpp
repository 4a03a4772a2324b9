// Tests of the buffered platform delegate: what passes through at once, what waits for Flush.
#include "zq/BufferedPlatformDelegate.h"
#include "zq/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Log = std::vector<std::string>;

struct Target : zq::IPlatformDelegate
{
    void OnCreate() override { log.push_back("create"); }
    void OnDestroy() override { log.push_back("destroy"); }
    void PlatformWillTerminate() override { log.push_back("willTerminate"); }
    void PlatformDidBecomeActive() override { log.push_back("didBecomeActive"); }
    void PlatformWillResignActive() override { log.push_back("willResignActive"); }
    void PlatformDidEnterBackground() override { log.push_back("didEnterBackground"); }
    void PlatformWillEnterForeground() override { log.push_back("willEnterForeground"); }
    void OnActivate() override { log.push_back("activate"); }
    void OnMemoryWarning() override { log.push_back("memory"); }
    void OnDeviceTokenChanged() override
    {
        log.push_back("token");
        if (onToken) {
            onToken();
        }
    }
    void OnFrame() override { log.push_back("frame"); }
    void OnOpenURL(const quarrostl::string& url) override { log.push_back(std::string("url ") + url.c_str()); }
    void OnLocalNotification(const quarrostl::string& name) override
    {
        log.push_back(std::string("local ") + name.c_str());
    }
    void OnTextMessage(const quarrostl::string& text) override { log.push_back(std::string("text ") + text.c_str()); }
    void BeginBlockingWait() override { log.push_back("begin"); }
    void EndBlockingWait() override { log.push_back("end"); }
    void OnFocusLost() override { log.push_back("focusLost"); }
    void OnFocusGained() override { log.push_back("focusGained"); }
    void OnStateChanged(bool state) override { log.push_back(state ? "state true" : "state false"); }
    void MarkTerminating() override { log.push_back("markTerminating"); }

    Log log;
    std::function<void()> onToken;
};

bool IsRegistered(zq::IPlatformDelegate* delegate)
{
    for (int slot = 0; slot < zq::Platform::kMaxDelegates; ++slot) {
        if (zq::Platform::Get().GetDelegate(slot) == delegate) {
            return true;
        }
    }
    return false;
}

TEST(BufferedPlatformDelegate, BufferedCallsWaitForFlushAndReplayInOrder)
{
    Target target;
    zq::BufferedPlatformDelegate buffered(&target);
    buffered.SetBuffering(true);
    buffered.OnMemoryWarning();
    buffered.OnOpenURL("https://example.com/a");
    buffered.OnStateChanged(false);
    buffered.OnLocalNotification("daily");
    buffered.OnTextMessage("hi");
    buffered.OnFocusGained();
    buffered.OnFocusLost();
    buffered.OnCreate();
    EXPECT_TRUE(target.log.empty());
    EXPECT_EQ(buffered.GetQueuedCount(), 8u);
    buffered.Flush();
    EXPECT_EQ(target.log, (Log{"memory", "url https://example.com/a", "state false", "local daily", "text hi",
                               "focusGained", "focusLost", "create"}));
    EXPECT_EQ(buffered.GetQueuedCount(), 0u);
}

TEST(BufferedPlatformDelegate, ImmediateHalvesPassThroughWhileBuffering)
{
    Target target;
    zq::BufferedPlatformDelegate buffered(&target);
    buffered.SetBuffering(true);
    buffered.OnActivate();
    buffered.OnDeactivate();
    buffered.OnEnterBackground();
    buffered.OnEnterForeground();
    buffered.OnFrame();
    buffered.BeginBlockingWait();
    buffered.EndBlockingWait();
    EXPECT_EQ(target.log, (Log{"didBecomeActive", "willResignActive", "didEnterBackground", "willEnterForeground",
                               "frame", "begin", "end"}));
    EXPECT_EQ(buffered.GetQueuedCount(), 0u);
}

TEST(BufferedPlatformDelegate, WithoutBufferingEveryCallArrivesAtOnce)
{
    Target target;
    zq::BufferedPlatformDelegate buffered(&target);
    buffered.OnMemoryWarning();
    EXPECT_EQ(target.log, (Log{"memory"}));
    buffered.OnStateChanged(true);
    EXPECT_EQ(target.log, (Log{"memory", "state true"}));
}

TEST(BufferedPlatformDelegate, SwitchingBufferingOffReplaysTheQueueFirst)
{
    Target target;
    zq::BufferedPlatformDelegate buffered(&target);
    buffered.SetBuffering(true);
    buffered.OnMemoryWarning();
    buffered.OnOpenURL("u");
    buffered.SetBuffering(false);
    EXPECT_EQ(target.log, (Log{"memory", "url u"}));
    EXPECT_FALSE(buffered.IsBuffering());
}

TEST(BufferedPlatformDelegate, RecordQueuedByAHandlerIsReplayedInTheSameFlush)
{
    Target target;
    zq::BufferedPlatformDelegate buffered(&target);
    buffered.SetBuffering(true);
    int raised = 0;
    target.onToken = [&] {
        if (raised++ == 0) {
            buffered.OnDeviceTokenChanged();
        }
    };
    buffered.OnDeviceTokenChanged();
    buffered.OnMemoryWarning();
    buffered.Flush();
    EXPECT_EQ(target.log, (Log{"token", "memory", "token"}));
}

TEST(BufferedPlatformDelegate, DestroyWhileBufferingOnlyWarnsTheTargetAndUnregisters)
{
    Target target;
    zq::BufferedPlatformDelegate buffered(&target);
    zq::Platform::Get().AddDelegate(&buffered);
    buffered.SetBuffering(true);
    buffered.OnMemoryWarning();
    buffered.OnDestroy();
    EXPECT_EQ(target.log, (Log{"willTerminate"}));
    EXPECT_FALSE(IsRegistered(&buffered));
    EXPECT_EQ(buffered.GetQueuedCount(), 1u); // left for the object's destruction
}

TEST(BufferedPlatformDelegate, DestroyWithoutBufferingMarksThenDestroysAndUnregisters)
{
    Target target;
    zq::BufferedPlatformDelegate buffered(&target);
    zq::Platform::Get().AddDelegate(&buffered);
    zq::Platform::Get().NotifyDelegates(&zq::IPlatformDelegate::OnDestroy);
    EXPECT_EQ(target.log, (Log{"markTerminating", "destroy"}));
    EXPECT_FALSE(IsRegistered(&buffered));
}

TEST(BufferedPlatformDelegateConcurrency, RecordsFromManyThreadsAreAllReplayedOnce)
{
    struct Counter : zq::IPlatformDelegate
    {
        void OnMemoryWarning() override { ++count; }
        int count = 0; // only the flushing thread touches it
    } target;
    zq::BufferedPlatformDelegate buffered(&target);
    buffered.SetBuffering(true);
    constexpr int kThreads = 4, kEach = 500;
    std::atomic<bool> done{false};
    std::thread flusher([&] {
        while (!done.load()) {
            buffered.Flush();
        }
        buffered.Flush();
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                buffered.OnMemoryWarning();
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    done = true;
    flusher.join();
    EXPECT_EQ(target.count, kThreads * kEach);
}

} // namespace
