// Tests of engine threads: start, join, the started monitor, naming, sleeping intervals and identifiers.
#include "zq/IThread.h"

#include "zq/Platform.h"
#include "zq/ThreadMonitor.h"
#include "zq/future/Event.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>

namespace {

// The kernel's name of the calling thread.
std::string PlatformName()
{
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

class LambdaThread : public zq::IThread
{
public:
    explicit LambdaThread(std::function<void()> body) : mBody(std::move(body)) {}
    // The body is a member, so it must outlive the thread.
    ~LambdaThread() override { Join(); }

protected:
    void Run() override { mBody(); }

private:
    std::function<void()> mBody;
};

// Restores the platform's reported version when a test changed it.
class SystemVersionOverride
{
public:
    explicit SystemVersionOverride(const char* version) : mSaved(zq::Platform::Get().GetSystemVersion())
    {
        zq::Platform::Get().SetSystemVersion(version);
    }
    ~SystemVersionOverride() { zq::Platform::Get().SetSystemVersion(mSaved.c_str()); }

private:
    std::string mSaved;
};

TEST(IThread, SleepIntervalSplitsSecondsAndNanoseconds)
{
    struct Case
    {
        float seconds;
        time_t wholeSeconds;
        long nanoseconds;
    };
    const Case cases[] = {
        {1.5f, 1, 500000000}, {0.001f, 0, 1000000}, {0.25f, 0, 250000000}, {2.75f, 2, 750000000},
        {3.0f, 3, 0},         {0.0f, 0, 0},         {-1.5f, 0, 0},         {__builtin_nanf(""), 0, 0},
    };
    for (const Case& c : cases) {
        const timespec interval = zq::IThread::GetSleepInterval(c.seconds);
        EXPECT_EQ(interval.tv_sec, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(interval.tv_nsec, c.nanoseconds) << c.seconds;
    }
    const timespec huge = zq::IThread::GetSleepInterval(__builtin_inff());
    EXPECT_GT(huge.tv_sec, 0);
    EXPECT_LT(huge.tv_nsec, 1000000000L);
}

TEST(IThread, NeverStartedThreadIsDestroyedWithoutJoin)
{
    zq::Ref<LambdaThread> thread = new LambdaThread([] {});
    EXPECT_FALSE(thread->IsStarted());
    EXPECT_EQ(thread->GetStartedMonitor().GetCondition(), 0);
    thread.Reset();
}

TEST(IThreadConcurrency, RunsBodyNamedAsEngineThreadAndJoinsOnDestruction)
{
    std::string platformName;
    std::string engineName;
    uint64_t threadId = 0;
    int startedSeen = -1;
    zq::ThreadMonitor release(0);
    bool finished = false;
    LambdaThread* raw = nullptr;
    zq::Ref<LambdaThread> thread = new LambdaThread([&] {
        platformName = PlatformName();
        engineName = zq::IThread::GetCurrentThreadName() ? zq::IThread::GetCurrentThreadName() : "";
        threadId = zq::IThread::GetCurrentThreadId();
        startedSeen = raw->GetStartedMonitor().GetCondition();
        release.WaitAndSet(1, 2);
        finished = true;
    });
    raw = thread.Get();
    ASSERT_EQ(thread->Start(), 0);
    EXPECT_TRUE(thread->IsStarted());
    EXPECT_EQ(thread->Start(), EBUSY) << "a thread object starts once";

    thread->GetStartedMonitor().WaitAndSet(1, 1);
    release.SetCondition(1);
    thread.Reset(); // joins: the body has returned afterwards
    EXPECT_TRUE(finished);
    EXPECT_EQ(release.GetCondition(), 2);
    EXPECT_EQ(platformName, "zq::IThread");
    EXPECT_EQ(engineName, "zq::IThread");
    EXPECT_EQ(startedSeen, 1);
    EXPECT_NE(threadId, 0u);
    EXPECT_NE(threadId, zq::IThread::GetCurrentThreadId());
}

TEST(IThreadConcurrency, LongNamesAreCutForTheKernelButKeptWhole)
{
    struct Case
    {
        const char* name;
        const char* platformName;
    };
    const Case cases[] = {
        {"Vireo Render Thread", "Vireo Render Th"},
        {"Run Loop - Version: 1.0 (57)", "Run Loop - Vers"},
        {"JobThread0", "JobThread0"},
        {"exactly15chars!", "exactly15chars!"},
        {"", ""},
        // "é" is two bytes; the one that would straddle byte 15 goes whole.
        {"Fil d'exécution", "Fil d'exécutio"},
        {"abcdefghijklmné", "abcdefghijklmn"},
        {"abcdefghijklm€x", "abcdefghijklm"},
    };
    for (const Case& c : cases) {
        std::string platformName;
        std::string engineName;
        std::string renamedEngineName;
        zq::Ref<LambdaThread> thread = new LambdaThread([&] {
            zq::IThread::SetCurrentThreadName(c.name);
            platformName = PlatformName();
            engineName = zq::IThread::GetCurrentThreadName();
            zq::IThread::SetCurrentThreadName("second");
            renamedEngineName = zq::IThread::GetCurrentThreadName();
        });
        ASSERT_EQ(thread->Start(), 0);
        thread.Reset();
        EXPECT_EQ(platformName, c.platformName) << c.name;
        EXPECT_EQ(engineName, c.name);
        EXPECT_EQ(renamedEngineName, "second");
    }
}

TEST(IThreadConcurrency, OldSystemsKeepTheNameWithoutNamingTheThread)
{
    SystemVersionOverride old("3.1.3");
    std::string platformName;
    std::string engineName;
    zq::Ref<LambdaThread> thread = new LambdaThread([&] {
        zq::IThread::SetCurrentThreadName("Vireo Main Thread");
        platformName = PlatformName();
        engineName = zq::IThread::GetCurrentThreadName();
    });
    ASSERT_EQ(thread->Start(), 0);
    thread.Reset();
    EXPECT_NE(platformName, "Vireo Main Thre");
    EXPECT_EQ(engineName, "Vireo Main Thread");
}

TEST(IThreadConcurrency, NamesArePerThread)
{
    zq::IThread::SetCurrentThreadName("test main");
    std::string seenOnOther;
    zq::Ref<LambdaThread> thread = new LambdaThread([&] {
        zq::IThread::SetCurrentThreadName("other");
        seenOnOther = zq::IThread::GetCurrentThreadName();
    });
    ASSERT_EQ(thread->Start(), 0);
    thread.Reset();
    EXPECT_EQ(seenOnOther, "other");
    EXPECT_STREQ(zq::IThread::GetCurrentThreadName(), "test main");
}

TEST(IThreadConcurrency, StartDetachedRunsTheFunctionWithItsArgument)
{
    struct Shared
    {
        zq::ThreadMonitor done{0};
        uint64_t threadId = 0;
    } shared;
    ASSERT_EQ(zq::IThread::StartDetached(
                  [](void* arg) {
                      auto* s = static_cast<Shared*>(arg);
                      s->threadId = zq::IThread::GetCurrentThreadId();
                      s->done.SetCondition(1);
                  },
                  &shared),
              0);
    shared.done.WaitAndSet(1, 1);
    EXPECT_NE(shared.threadId, 0u);
    EXPECT_NE(shared.threadId, zq::IThread::GetCurrentThreadId());
}

TEST(IThreadConcurrency, SleepBlocksOnlyTheCaller)
{
    zq::ThreadMonitor progress(0);
    zq::Ref<LambdaThread> thread = new LambdaThread([&] {
        zq::IThread::Sleep(0.001f);
        progress.SetCondition(1);
    });
    ASSERT_EQ(thread->Start(), 0);
    progress.WaitAndSet(1, 2);
    thread.Reset();
    EXPECT_EQ(progress.GetCondition(), 2);
}

// The thread-exit event runs its handlers on the ending thread, after Run.
TEST(IThreadConcurrency, ExitEventAnnouncesTheEndingThreadOnItself)
{
    std::atomic<unsigned long> announced{0};
    std::atomic<unsigned long> announcedOn{0};
    std::atomic<bool> runDone{false};
    std::atomic<bool> afterRun{false};
    zq::thalo::EventBinder* binder = zq::IThread::SubscribeThreadExit([&](unsigned long id) {
        announced = id;
        announcedOn = static_cast<unsigned long>(zq::IThread::GetCurrentThreadId());
        afterRun = runDone.load();
    });
    ASSERT_NE(binder, nullptr);
    EXPECT_TRUE(binder->IsBound());
    unsigned long threadId = 0;
    {
        zq::Ref<LambdaThread> thread(new LambdaThread([&] {
            threadId = static_cast<unsigned long>(zq::IThread::GetCurrentThreadId());
            runDone = true;
        }));
        ASSERT_EQ(thread->Start(), 0);
    }
    EXPECT_EQ(announced.load(), threadId);
    EXPECT_EQ(announcedOn.load(), threadId);
    EXPECT_TRUE(afterRun.load());

    zq::IThread::ReleaseThreadExitSubscription(binder);
    announced = 0;
    {
        zq::Ref<LambdaThread> thread(new LambdaThread([] {}));
        ASSERT_EQ(thread->Start(), 0);
    }
    EXPECT_EQ(announced.load(), 0u);
}

} // namespace
