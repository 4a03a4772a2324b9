// The updater: scheduled every-frame, periodic and one-shot updates of game objects.
#pragma once

#include "zq/AtomicLock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace Pallo {

// Invariants of an updater:
// - Every wrapper accepted by Schedule sits in exactly one place: the every-frame list, the
//   timed heap, its group's parked list, or (during a heap pass only) the pass heap, the
//   set-aside list or the retired list. It is also listed in its group's members.
// - The every-frame list and each group's members are sorted in wrapper order: priority
//   descending, then owner key ascending (compared as signed 64-bit).
// - The timed heap is a min-heap by due time, then priority descending, then owner key.
// - Due times are on the wrapper's group clock (update time minus the group's paused
//   total), which stands still while the group or the updater is paused.
class Updater
{
public:
    // An object pointer and a function called with it alone; shared between wrappers.
    struct Delegate
    {
        void* mpObject = nullptr;
        void (*mpFunction)(void* object) = nullptr;
        void operator()() const
        {
            if (mpFunction) {
                mpFunction(mpObject);
            }
        }
    };
    using DelegateRef = std::shared_ptr<Delegate>;

    struct Group;

    // One scheduled update. The priority-and-flags word holds a signed 24-bit priority in
    // its low bits and the flags in its top byte (bit 0: repeating), so 0x01001388 is
    // priority 5000, repeating.
    class ScheduledWrapperBase
    {
    public:
        static constexpr uint32_t kRepeating = 0x01000000u;

        ScheduledWrapperBase(void* owner, int32_t group, float interval, uint32_t priorityAndFlags)
            : mpOwner(owner), mGroup(group), mInterval(interval), mPriorityAndFlags(priorityAndFlags)
        {}
        virtual ~ScheduledWrapperBase() = default;
        ScheduledWrapperBase(const ScheduledWrapperBase&) = delete;
        ScheduledWrapperBase& operator=(const ScheduledWrapperBase&) = delete;

        virtual void Run(float /*time*/, float /*dt*/) {}
        virtual void OnPaused() {}
        virtual void OnResumed() {}

        uint64_t GetOwnerKey() const { return reinterpret_cast<uint64_t>(mpOwner); }
        int32_t GetPriority() const { return static_cast<int32_t>(mPriorityAndFlags << 8) >> 8; }
        bool IsRepeating() const { return (mPriorityAndFlags & kRepeating) != 0; }

        void* mpOwner;
        DelegateRef mPauseDelegate;
        DelegateRef mResumeDelegate;
        int32_t mGroup;
        float mDueTime = 0.0f;
        float mInterval;
        uint32_t mPriorityAndFlags;
        Group* mpGroup = nullptr; // set by Schedule
    };

    // The wrapper owners instantiate: Run calls (owner->*Method)(time, dt); the pause and
    // resume hooks call the delegates when they are set.
    template <class Owner, void (Owner::*Method)(float, float)>
    class ScheduledWrapper : public ScheduledWrapperBase
    {
    public:
        ScheduledWrapper(Owner* owner, int32_t group, float interval, uint32_t priorityAndFlags)
            : ScheduledWrapperBase(owner, group, interval, priorityAndFlags)
        {}
        void Run(float time, float dt) override { (static_cast<Owner*>(mpOwner)->*Method)(time, dt); }
        void OnPaused() override
        {
            if (mPauseDelegate) {
                (*mPauseDelegate)();
            }
        }
        void OnResumed() override
        {
            if (mResumeDelegate) {
                (*mResumeDelegate)();
            }
        }
    };

    struct Group
    {
        int32_t mId = 0;
        std::vector<ScheduledWrapperBase*> mMembers; // wrapper order
        float mPauseStart = 0.0f;
        float mLastUpdateTime = 0.0f;
        float mPausedTotal = 0.0f;
        int32_t mPauseCount = 0;
        float mClock = 0.0f;
        std::vector<ScheduledWrapperBase*> mParked; // timed wrappers held while paused
    };

    Updater() = default;
    virtual ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Game thread for a plain updater; any thread for the thread-safe kind.
    virtual void Update(float time, float dt);
    virtual bool IsPaused();
    // Returns whether the updater was paused before the call.
    virtual bool SetPaused(bool paused);
    // False for a group that does not exist.
    virtual bool IsGroupPaused(int32_t group);
    // No effect for a group that does not exist.
    virtual void SetGroupPaused(int32_t group, bool paused);
    virtual void Clear();
    virtual bool IsThreadSafe() const { return false; }
    virtual void RunWrapper(ScheduledWrapperBase* wrapper, float time, float dt);
    // Takes ownership of the wrapper unless it is null or its owner is already scheduled
    // (then the caller keeps it, and the result is false).
    virtual bool Schedule(ScheduledWrapperBase* wrapper);
    virtual void SetPauseCallback(uint64_t owner, const DelegateRef& delegate);
    virtual void SetResumeCallback(uint64_t owner, const DelegateRef& delegate);
    // True when the owner had an entry; its wrapper is freed now, or at the end of the
    // heap pass that holds it.
    virtual bool Unschedule(uint64_t owner);
    virtual bool IsScheduled(uint64_t owner);

    // For tests and diagnostics.
    float GetClock() const { return mClock; }
    const Group* FindGroup(int32_t id) const;

protected:
    struct OwnerEntry
    {
        int32_t mKind; // 0 every-frame, 1 timed
        int32_t mGroup;
    };

    Group* LookUpGroup(int32_t id);
    // Runs a wrapper through RunWrapper; a wrapper released while it runs (by itself, or
    // by another thread while the thread-safe updater's lock is dropped) is freed after.
    void RunScheduled(ScheduledWrapperBase* wrapper, float time, float dt);
    // Frees a wrapper that has left the updater, or defers that while it runs.
    void FreeWrapper(ScheduledWrapperBase* wrapper);
    void EveryFramePass(float dt);
    void HeapPass(float dt);
    void RemoveMember(ScheduledWrapperBase* wrapper);
    void ApplyGroupPause(Group& group, bool paused);
    void SetDelegate(uint64_t owner, const DelegateRef& delegate, bool pause);

    std::unordered_map<uint64_t, OwnerEntry> mOwners;
    std::vector<ScheduledWrapperBase*> mEveryFrame; // wrapper order
    std::vector<ScheduledWrapperBase*> mTimedHeap;  // heap order
    std::set<uint64_t> mPendingRemoval;
    std::vector<ScheduledWrapperBase*> mRetired;
    int32_t mPassPosition = -1;
    std::map<int32_t, std::unique_ptr<Group>> mGroups;
    float mPauseStart = 0.0f;
    float mLastUpdateTime = 0.0f;
    float mPausedTotal = 0.0f;
    int32_t mPauseCount = 0;
    float mClock = 0.0f;
    bool mbHeapPassRunning = false;
    ScheduledWrapperBase* mpRunning = nullptr; // the wrapper whose Run executes now
    bool mbRunningReleased = false;            // it left the updater during that run
};

// An updater any thread may use. Every operation holds a recursive spin lock owned by the
// calling thread, released only while a wrapper's Run executes so that other threads may
// schedule and unschedule meanwhile.
class ThreadSafeUpdater : public Updater
{
public:
    ~ThreadSafeUpdater() override;

    void Update(float time, float dt) override;
    bool IsPaused() override;
    bool SetPaused(bool paused) override;
    bool IsGroupPaused(int32_t group) override;
    void SetGroupPaused(int32_t group, bool paused) override;
    void Clear() override;
    bool IsThreadSafe() const override { return true; }
    // Called from Update with the lock held; a caller without the lock aborts the process.
    void RunWrapper(ScheduledWrapperBase* wrapper, float time, float dt) override;
    bool Schedule(ScheduledWrapperBase* wrapper) override;
    void SetPauseCallback(uint64_t owner, const DelegateRef& delegate) override;
    void SetResumeCallback(uint64_t owner, const DelegateRef& delegate) override;
    bool Unschedule(uint64_t owner) override;
    bool IsScheduled(uint64_t owner) override;

private:
    // Guards every field of the updater; held by the calling thread for each operation.
    zq::RecursiveAtomicLock mLock;
};

} // namespace Pallo
