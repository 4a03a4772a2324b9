// Tests for intrusive reference counting and weak references.
#include "zq/RefCounted.h"
#include "zq/WeakRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts live instances and lets a test run code inside the destructor.
struct Tracked : zq::RefCounted
{
    static inline int sLive = 0;
    std::function<void()> mOnDestroy;

    Tracked() { ++sLive; }
    ~Tracked() override
    {
        if (mOnDestroy) {
            mOnDestroy();
        }
        --sLive;
    }
};

struct Derived : Tracked
{
    int mValue = 7;
};

// Records each OnTargetDestroyed call into a shared log.
struct RecordingWeak : zq::WeakRef<Tracked>
{
    std::string mName;
    std::vector<std::string>* mpLog = nullptr;

    RecordingWeak(Tracked* target, std::string name, std::vector<std::string>* log)
        : zq::WeakRef<Tracked>(target), mName(std::move(name)), mpLog(log)
    {}
    void OnTargetDestroyed() override
    {
        mpLog->push_back(mName);
        zq::WeakRef<Tracked>::OnTargetDestroyed();
    }
};

class RefTest : public ::testing::Test
{
protected:
    void SetUp() override { Tracked::sLive = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::sLive, 0) << "leaked or double-destroyed objects"; }
};

// ---------------------------------------------------------------------------------------
// Ref

TEST_F(RefTest, CountStartsAtZeroAndLastReleaseDestroys)
{
    auto* raw = new Tracked;
    EXPECT_EQ(raw->GetRefCount(), 0);
    {
        zq::Ref<Tracked> a(raw);
        EXPECT_EQ(raw->GetRefCount(), 1);
        zq::Ref<Tracked> b = a;
        EXPECT_EQ(raw->GetRefCount(), 2);
        zq::Ref<Tracked> c = std::move(b);
        EXPECT_EQ(raw->GetRefCount(), 2) << "a move must not touch the count";
        EXPECT_FALSE(b);
        c.Reset();
        EXPECT_EQ(raw->GetRefCount(), 1);
        EXPECT_EQ(Tracked::sLive, 1);
    }
    EXPECT_EQ(Tracked::sLive, 0);
}

TEST_F(RefTest, SelfAssignmentKeepsObjectAlive)
{
    zq::Ref<Tracked> r(new Tracked);
    zq::Ref<Tracked>& alias = r;
    r = alias;
    EXPECT_EQ(r->GetRefCount(), 1);
    r = r.Get();
    EXPECT_EQ(r->GetRefCount(), 1);
    r = std::move(alias);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetRefCount(), 1);

    // Two Refs of one object: moving one into the other leaves a single unit.
    zq::Ref<Tracked> other = r;
    r = std::move(other);
    EXPECT_EQ(r->GetRefCount(), 1);
    EXPECT_EQ(Tracked::sLive, 1);
}

TEST_F(RefTest, ReassignStoresNewObjectBeforeOldDies)
{
    zq::Ref<Tracked> r(new Tracked);
    Tracked* second = new Tracked;
    Tracked* seenDuringDestroy = nullptr;
    r->mOnDestroy = [&] { seenDuringDestroy = r.Get(); };
    r = second;
    EXPECT_EQ(seenDuringDestroy, second);
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST_F(RefTest, NullConversionAndConst)
{
    EXPECT_FALSE(zq::Ref<Tracked>::Null);
    EXPECT_EQ(zq::Ref<Tracked>::Null.Get(), nullptr);

    zq::Ref<Derived> d = zq::MakeRef<Derived>();
    zq::Ref<Tracked> base = d;
    zq::Ref<const Tracked> constRef = base;
    EXPECT_EQ(d->GetRefCount(), 3);
    EXPECT_TRUE(base == d);
    zq::Ref<Tracked> moved = std::move(d);
    EXPECT_EQ(moved->GetRefCount(), 3);

    Tracked* detached = moved.Detach();
    EXPECT_EQ(detached->GetRefCount(), 3);
    auto adopted = zq::Ref<Tracked>::Adopt(detached);
    EXPECT_EQ(adopted->GetRefCount(), 3);
}

// ---------------------------------------------------------------------------------------
// WeakRef

TEST_F(RefTest, WeakRefsClearedNewestFirstExactlyOnce)
{
    std::vector<std::string> log;
    zq::Ref<Tracked> r(new Tracked);
    RecordingWeak first(r.Get(), "first", &log);
    RecordingWeak second(r.Get(), "second", &log);
    zq::WeakRef<Tracked> plain(r);
    EXPECT_EQ(first.Get(), r.Get());
    EXPECT_EQ(second.Lock().Get(), r.Get());

    r.Reset();
    EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(second.Get(), nullptr);
    EXPECT_EQ(plain.Get(), nullptr);
    EXPECT_FALSE(first.Lock());
    // Destroying the cleared observers must not call back again.
    first.Reset();
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(RefTest, DetachingBeforeTargetDiesKeepsListConsistent)
{
    // Remove from the middle, the head and the tail of the list in turn.
    for (int removed : {0, 1, 2}) {
        std::vector<std::string> log;
        zq::Ref<Tracked> r(new Tracked);
        auto a = std::make_unique<RecordingWeak>(r.Get(), "a", &log);
        auto b = std::make_unique<RecordingWeak>(r.Get(), "b", &log);
        auto c = std::make_unique<RecordingWeak>(r.Get(), "c", &log);
        std::unique_ptr<RecordingWeak>* all[] = {&a, &b, &c};
        all[removed]->reset();
        r.Reset();

        std::vector<std::string> expected;
        for (int i = 2; i >= 0; --i) {
            if (i != removed) {
                expected.push_back(std::string(1, static_cast<char>('a' + i)));
                EXPECT_EQ((*all[i])->Get(), nullptr);
            }
        }
        EXPECT_EQ(log, expected) << "removed " << removed;
    }
}

TEST_F(RefTest, NullTargetIsNotLinked)
{
    zq::WeakRef<Tracked> w;
    EXPECT_EQ(w.Get(), nullptr);
    EXPECT_FALSE(w.Lock());
    w.Reset();
    w = static_cast<Tracked*>(nullptr);
    zq::WeakRef<Tracked> copy(w);
    EXPECT_FALSE(copy.Lock());

    zq::Ref<Tracked> r(new Tracked);
    w = r;
    w = static_cast<Tracked*>(nullptr);
    r.Reset(); // would touch w if it were still linked
    EXPECT_EQ(w.Get(), nullptr);
}

TEST_F(RefTest, WeakCopyMoveAndSelfAssignment)
{
    std::vector<std::string> log;
    zq::Ref<Tracked> r(new Tracked);
    zq::WeakRef<Tracked> w(r);
    zq::WeakRef<Tracked>& alias = w;
    w = alias;
    EXPECT_EQ(w.Get(), r.Get());
    w = std::move(alias);
    EXPECT_EQ(w.Get(), r.Get());

    zq::WeakRef<Tracked> copy(w);
    zq::WeakRef<Tracked> moved(std::move(copy));
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(moved.Get(), r.Get());
    zq::WeakRef<Tracked> assigned;
    assigned = w;

    // Re-targeting detaches from the first object.
    zq::Ref<Tracked> other(new Tracked);
    RecordingWeak watcher(r.Get(), "watcher", &log);
    static_cast<zq::WeakRef<Tracked>&>(watcher) = other.Get();
    r.Reset();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(w.Get(), nullptr);
    EXPECT_EQ(moved.Get(), nullptr);
    EXPECT_EQ(assigned.Get(), nullptr);
    EXPECT_EQ(watcher.Get(), other.Get());
    other.Reset();
    EXPECT_EQ(log, std::vector<std::string>{"watcher"});
}

TEST_F(RefTest, LockAfterDeathSkipsCallback)
{
    zq::Ref<Tracked> screen(new Tracked);
    int ran = 0;
    auto callback = [weak = zq::WeakRef<Tracked>(screen), &ran] {
        zq::Ref<Tracked> self = weak.Lock();
        if (!self) {
            return;
        }
        ++ran;
    };
    callback();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(screen->GetRefCount(), 1) << "the locked reference is dropped after the call";
    screen.Reset();
    callback();
    EXPECT_EQ(ran, 1);
}

TEST_F(RefTest, LockNeverRevivesADyingObject)
{
    zq::Ref<Tracked> r(new Tracked);
    zq::WeakRef<Tracked> w(r);
    bool lockedInDestructor = true;
    bool targetVisible = false;
    r->mOnDestroy = [&] {
        targetVisible = w.Get() != nullptr;
        lockedInDestructor = static_cast<bool>(w.Lock());
    };
    r.Reset();
    EXPECT_TRUE(targetVisible) << "observers are cleared only by the base destructor";
    EXPECT_FALSE(lockedInDestructor);

    // An object never owned by a Ref has count 0: locking must not adopt and delete it.
    Tracked onStack;
    zq::WeakRef<Tracked> unowned(&onStack);
    EXPECT_FALSE(unowned.Lock());
    EXPECT_EQ(onStack.GetRefCount(), 0);
}

// ---------------------------------------------------------------------------------------
// Concurrency

struct Counted : zq::RefCounted
{
    std::atomic<int>* mpDestroyed;
    int mPayload = 42;
    explicit Counted(std::atomic<int>* destroyed) : mpDestroyed(destroyed) {}
    ~Counted() override { mpDestroyed->fetch_add(1, std::memory_order_relaxed); }
};

// Threads lock shared weak refs, make and drop their own copies, while the owner thread
// drops its reference; whichever thread drops the last unit destroys the object.
TEST(WeakRefConcurrency, LockRacesFinalRelease)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> destroyed{0};
    std::atomic<int> lockedAlive{0};

    for (int round = 0; round < kRounds; ++round) {
        zq::Ref<Counted> owner(new Counted(&destroyed));
        zq::WeakRef<Counted> shared(owner);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load(std::memory_order_acquire)) {
                }
                for (int i = 0; i < 50; ++i) {
                    zq::WeakRef<Counted> local(shared);
                    if (zq::Ref<Counted> strong = (t & 1) ? local.Lock() : shared.Lock()) {
                        EXPECT_EQ(strong->mPayload, 42);
                        lockedAlive.fetch_add(1, std::memory_order_relaxed);
                        // Re-lock through a fresh observer while holding the object.
                        zq::WeakRef<Counted> again(strong);
                        EXPECT_TRUE(again.Lock());
                    }
                }
            });
        }
        go.store(true, std::memory_order_release);
        if (round & 1) {
            std::this_thread::yield();
        }
        owner.Reset();
        for (auto& th : threads) {
            th.join();
        }
        EXPECT_FALSE(shared.Lock());
        EXPECT_EQ(shared.Get(), nullptr);
        EXPECT_EQ(destroyed.load(), round + 1);
    }
    // Not asserted: how often a lock won the race depends on scheduling.
    (void)lockedAlive;
}

// The owner resets and re-attaches its weak reference while other threads lock it: every
// successful lock must hand back the unit it added, so the count ends where it began.
TEST(WeakRefConcurrency, LockRacingResetLeaksNoReference)
{
    std::atomic<int> destroyed{0};
    zq::Ref<Counted> owner(new Counted(&destroyed));
    zq::WeakRef<Counted> weak(owner);
    std::atomic<bool> stop{false};
    std::atomic<int> locked{0};
    std::vector<std::thread> lockers;
    for (int t = 0; t < 3; ++t) {
        lockers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                if (zq::Ref<Counted> strong = weak.Lock()) {
                    ASSERT_EQ(strong.Get(), owner.Get());
                    locked.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    for (int i = 0; i < 200000; ++i) {
        weak.Reset();
        weak = owner;
    }
    stop.store(true);
    for (auto& th : lockers) {
        th.join();
    }
    EXPECT_EQ(owner->GetRefCount(), 1);
    owner.Reset();
    EXPECT_EQ(destroyed.load(), 1);
    (void)locked; // how often a lock won depends on scheduling
}

} // namespace
