// Scheduling, the two update passes, pausing and the thread-safe updater's lock.
#include "core_plus/Updater.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Pallo {

namespace {

using Wrapper = Updater::ScheduledWrapperBase;

int64_t SignedKey(const Wrapper* w)
{
    return static_cast<int64_t>(w->GetOwnerKey());
}

// Wrapper order: priority descending, then owner key ascending.
bool WrapperBefore(const Wrapper* a, const Wrapper* b)
{
    if (a->GetPriority() != b->GetPriority()) {
        return a->GetPriority() > b->GetPriority();
    }
    return SignedKey(a) < SignedKey(b);
}

// Heap order: due time ascending, then wrapper order.
bool DueBefore(const Wrapper* a, const Wrapper* b)
{
    if (a->mDueTime != b->mDueTime) {
        return a->mDueTime < b->mDueTime;
    }
    return WrapperBefore(a, b);
}

// A binary min-heap over a vector; `before(a, b)` is true when a belongs nearer the top.
template <class T, class Before>
void SiftUp(std::vector<T>& heap, size_t index, Before before)
{
    while (index > 0) {
        const size_t parent = (index - 1) / 2;
        if (!before(heap[index], heap[parent])) {
            break;
        }
        std::swap(heap[index], heap[parent]);
        index = parent;
    }
}

template <class T, class Before>
void SiftDown(std::vector<T>& heap, size_t index, Before before)
{
    for (;;) {
        size_t best = index;
        const size_t left = 2 * index + 1;
        const size_t right = left + 1;
        if (left < heap.size() && before(heap[left], heap[best])) {
            best = left;
        }
        if (right < heap.size() && before(heap[right], heap[best])) {
            best = right;
        }
        if (best == index) {
            return;
        }
        std::swap(heap[index], heap[best]);
        index = best;
    }
}

template <class T, class Before>
void HeapPush(std::vector<T>& heap, T w, Before before)
{
    heap.push_back(w);
    SiftUp(heap, heap.size() - 1, before);
}

// Moves the last element into the place of `index` and restores the order.
template <class T, class Before>
void HeapRemoveAt(std::vector<T>& heap, size_t index, Before before)
{
    heap[index] = heap.back();
    heap.pop_back();
    if (index < heap.size()) {
        SiftUp(heap, index, before);
        SiftDown(heap, index, before);
    }
}

template <class T, class Before>
T HeapPop(std::vector<T>& heap, Before before)
{
    T top = heap.front();
    HeapRemoveAt(heap, 0, before);
    return top;
}

// Inserts at the place in wrapper order; returns the index, or -1 for a duplicate.
int32_t InsertSorted(std::vector<Wrapper*>& list, Wrapper* w)
{
    auto at = std::lower_bound(list.begin(), list.end(), w, WrapperBefore);
    if (at != list.end() && !WrapperBefore(w, *at)) {
        return -1;
    }
    const auto index = static_cast<int32_t>(at - list.begin());
    list.insert(at, w);
    return index;
}

void EraseValue(std::vector<Wrapper*>& list, const Wrapper* w)
{
    auto at = std::find(list.begin(), list.end(), w);
    if (at != list.end()) {
        list.erase(at);
    }
}

// Applies one pause or resume to a pause count; returns whether the paused state changed.
bool CountPause(int32_t& count, float& pauseStart, float& pausedTotal, float lastUpdate, bool pause)
{
    const int32_t old = count;
    const int32_t now = std::max(0, pause ? old + 1 : old - 1);
    count = now;
    if ((old > 0) == (now > 0)) {
        return false;
    }
    if (now > 0) {
        pauseStart = lastUpdate;
    } else {
        pausedTotal += lastUpdate - pauseStart;
    }
    return true;
}

} // namespace

Updater::~Updater()
{
    Updater::Clear();
}

Updater::Group* Updater::LookUpGroup(int32_t id)
{
    auto found = mGroups.find(id);
    return found == mGroups.end() ? nullptr : found->second.get();
}

const Updater::Group* Updater::FindGroup(int32_t id) const
{
    auto found = mGroups.find(id);
    return found == mGroups.end() ? nullptr : found->second.get();
}

void Updater::RemoveMember(Wrapper* w)
{
    // Looked up by id: a Clear from inside a run may have released the wrapper's group.
    if (Group* group = LookUpGroup(w->mGroup)) {
        EraseValue(group->mMembers, w);
    }
}

void Updater::RunWrapper(Wrapper* wrapper, float time, float dt)
{
    if (wrapper) {
        wrapper->Run(time, dt);
    }
}

void Updater::RunScheduled(Wrapper* wrapper, float time, float dt)
{
    Wrapper* outer = mpRunning;
    const bool outerReleased = mbRunningReleased;
    mpRunning = wrapper;
    mbRunningReleased = false;
    RunWrapper(wrapper, time, dt);
    if (mbRunningReleased) {
        delete wrapper;
    }
    mpRunning = outer;
    mbRunningReleased = outerReleased;
}

void Updater::FreeWrapper(Wrapper* wrapper)
{
    if (wrapper == mpRunning) {
        mbRunningReleased = true;
        return;
    }
    delete wrapper;
}

bool Updater::Schedule(Wrapper* w)
{
    if (!w || mOwners.count(w->GetOwnerKey())) {
        return false;
    }
    Group* group = LookUpGroup(w->mGroup);
    if (!group) {
        auto created = std::make_unique<Group>();
        created->mId = w->mGroup;
        created->mLastUpdateTime = mLastUpdateTime;
        created->mClock = mClock;
        group = created.get();
        mGroups.emplace(w->mGroup, std::move(created));
    }
    w->mpGroup = group;

    int32_t kind;
    if (w->mInterval > 0.01f || !w->IsRepeating()) {
        w->mDueTime = group->mClock + w->mInterval;
        if (mbHeapPassRunning) {
            // Never due within the pass that scheduled it.
            w->mDueTime = std::nextafter(w->mDueTime, std::numeric_limits<float>::max());
        }
        if (group->mPauseCount > 0) {
            group->mParked.push_back(w);
        } else {
            HeapPush(mTimedHeap, w, DueBefore);
        }
        kind = 1;
    } else {
        w->mDueTime = 0.0f;
        w->mInterval = 0.0f;
        const int32_t index = InsertSorted(mEveryFrame, w);
        if (mPassPosition >= 0 && index >= 0 && index <= mPassPosition) {
            ++mPassPosition;
        }
        kind = 0;
    }
    InsertSorted(group->mMembers, w);
    mOwners[w->GetOwnerKey()] = OwnerEntry{kind, w->mGroup};
    return true;
}

void Updater::Update(float time, float dt)
{
    const bool paused = IsPaused();
    if (!paused) {
        mClock = time - mPausedTotal;
    }
    for (auto& [id, group] : mGroups) {
        if (!paused && group->mPauseCount == 0) {
            group->mClock = time - group->mPausedTotal;
        }
    }
    if (!paused) {
        EveryFramePass(dt);
        HeapPass(dt);
    }
    mLastUpdateTime = time;
    for (auto& [id, group] : mGroups) {
        group->mLastUpdateTime = time;
    }
}

void Updater::EveryFramePass(float dt)
{
    for (mPassPosition = 0; mPassPosition < static_cast<int32_t>(mEveryFrame.size()); ++mPassPosition) {
        Wrapper* w = mEveryFrame[mPassPosition];
        Group* group = LookUpGroup(w->mGroup);
        if (!group || group->mPauseCount > 0) {
            continue;
        }
        if (w->IsRepeating()) {
            RunScheduled(w, group->mClock, dt);
            continue;
        }
        // The owner cleared the repeating bit: one last run, then the wrapper goes.
        mOwners.erase(w->GetOwnerKey());
        mEveryFrame.erase(mEveryFrame.begin() + mPassPosition);
        EraseValue(group->mMembers, w);
        --mPassPosition;
        RunScheduled(w, group->mClock, dt);
        FreeWrapper(w);
    }
    mPassPosition = -1;
}

void Updater::HeapPass(float dt)
{
    mbHeapPassRunning = true;
    // Pass order: remaining time on the wrapper's group clock, then wrapper order. Group
    // clocks do not move during the pass, so each remaining time is taken once.
    struct PassEntry
    {
        float mRemaining;
        Wrapper* mpWrapper;
    };
    auto passBefore = [](const PassEntry& a, const PassEntry& b) {
        if (a.mRemaining != b.mRemaining) {
            return a.mRemaining < b.mRemaining;
        }
        return WrapperBefore(a.mpWrapper, b.mpWrapper);
    };
    std::vector<PassEntry> pass;
    pass.reserve(mTimedHeap.size());
    for (Wrapper* w : mTimedHeap) {
        const Group* group = LookUpGroup(w->mGroup);
        pass.push_back({w->mDueTime - (group ? group->mClock : 0.0f), w});
    }
    mTimedHeap.clear();
    for (size_t i = pass.size() / 2; i-- > 0;) {
        SiftDown(pass, i, passBefore);
    }
    mPendingRemoval.clear();
    mRetired.clear();
    std::vector<Wrapper*> setAside;

    while (!pass.empty()) {
        Wrapper* w = pass.front().mpWrapper;
        if (mPendingRemoval.count(w->GetOwnerKey())) {
            HeapPop(pass, passBefore);
            mRetired.push_back(w);
            continue;
        }
        Group* group = LookUpGroup(w->mGroup);
        if (!group) {
            HeapPop(pass, passBefore);
            FreeWrapper(w);
            continue;
        }
        if (group->mPauseCount > 0) {
            HeapPop(pass, passBefore);
            setAside.push_back(w);
            continue;
        }
        if (w->mDueTime > group->mClock) {
            break;
        }
        HeapPop(pass, passBefore);
        const float clock = group->mClock;
        if (w->IsRepeating()) {
            // Missed periods are skipped, not caught up.
            const float next = w->mDueTime + w->mInterval;
            w->mDueTime = next > clock ? next : clock + w->mInterval;
            HeapPush(mTimedHeap, w, DueBefore);
            RunScheduled(w, clock, dt);
        } else {
            mOwners.erase(w->GetOwnerKey());
            RunScheduled(w, clock, dt);
            RemoveMember(w);
            FreeWrapper(w);
        }
    }

    // The rest goes back onto the timed heap in one rebuild.
    auto putBack = [this](Wrapper* w) {
        if (mPendingRemoval.count(w->GetOwnerKey())) {
            mRetired.push_back(w);
        } else if (Group* group = LookUpGroup(w->mGroup); group && group->mPauseCount > 0) {
            group->mParked.push_back(w);
        } else {
            mTimedHeap.push_back(w);
        }
    };
    for (const PassEntry& entry : pass) {
        putBack(entry.mpWrapper);
    }
    for (Wrapper* w : setAside) {
        putBack(w);
    }
    for (size_t i = mTimedHeap.size() / 2; i-- > 0;) {
        SiftDown(mTimedHeap, i, DueBefore);
    }
    for (Wrapper* w : mRetired) {
        RemoveMember(w);
        mOwners.erase(w->GetOwnerKey());
        FreeWrapper(w);
    }
    mRetired.clear();
    mPendingRemoval.clear();
    mbHeapPassRunning = false;
}

bool Updater::Unschedule(uint64_t owner)
{
    auto entry = mOwners.find(owner);
    if (entry == mOwners.end()) {
        return false;
    }
    auto ownedBy = [owner](const Wrapper* w) { return w->GetOwnerKey() == owner; };
    if (entry->second.mKind == 0) {
        auto at = std::find_if(mEveryFrame.begin(), mEveryFrame.end(), ownedBy);
        if (at != mEveryFrame.end()) {
            Wrapper* w = *at;
            const auto index = static_cast<int32_t>(at - mEveryFrame.begin());
            mEveryFrame.erase(at);
            if (mPassPosition >= 0 && index <= mPassPosition) {
                --mPassPosition;
            }
            RemoveMember(w);
            FreeWrapper(w);
        }
        mOwners.erase(entry);
        return true;
    }
    if (entry->second.mKind == 1) {
        auto inHeap = std::find_if(mTimedHeap.begin(), mTimedHeap.end(), ownedBy);
        if (inHeap != mTimedHeap.end()) {
            Wrapper* w = *inHeap;
            HeapRemoveAt(mTimedHeap, static_cast<size_t>(inHeap - mTimedHeap.begin()), DueBefore);
            RemoveMember(w);
            FreeWrapper(w);
            mOwners.erase(entry);
            return true;
        }
        if (Group* group = LookUpGroup(entry->second.mGroup)) {
            auto parked = std::find_if(group->mParked.begin(), group->mParked.end(), ownedBy);
            if (parked != group->mParked.end()) {
                Wrapper* w = *parked;
                group->mParked.erase(parked);
                RemoveMember(w);
                FreeWrapper(w);
                mOwners.erase(entry);
                return true;
            }
        }
        if (mbHeapPassRunning) {
            // The running pass holds the wrapper; it frees it when it ends.
            mPendingRemoval.insert(owner);
            return true;
        }
    }
    mOwners.erase(entry);
    return true;
}

bool Updater::IsScheduled(uint64_t owner)
{
    return mOwners.count(owner) != 0;
}

void Updater::SetDelegate(uint64_t owner, const DelegateRef& delegate, bool pause)
{
    auto entry = mOwners.find(owner);
    if (entry == mOwners.end()) {
        return;
    }
    const auto& list = entry->second.mKind == 0 ? mEveryFrame : mTimedHeap;
    for (Wrapper* w : list) {
        if (w->GetOwnerKey() == owner) {
            (pause ? w->mPauseDelegate : w->mResumeDelegate) = delegate;
            return;
        }
    }
}

void Updater::SetPauseCallback(uint64_t owner, const DelegateRef& delegate)
{
    SetDelegate(owner, delegate, true);
}

void Updater::SetResumeCallback(uint64_t owner, const DelegateRef& delegate)
{
    SetDelegate(owner, delegate, false);
}

bool Updater::IsPaused()
{
    return mPauseCount > 0;
}

bool Updater::SetPaused(bool paused)
{
    const bool was = mPauseCount > 0;
    CountPause(mPauseCount, mPauseStart, mPausedTotal, mLastUpdateTime, paused);
    // The updater's pause nests inside each group's own count, whether or not the
    // updater's own state changed.
    for (auto& [id, group] : mGroups) {
        ApplyGroupPause(*group, paused);
    }
    return was;
}

bool Updater::IsGroupPaused(int32_t id)
{
    const Group* group = LookUpGroup(id);
    return group && group->mPauseCount > 0;
}

void Updater::SetGroupPaused(int32_t id, bool paused)
{
    if (Group* group = LookUpGroup(id)) {
        ApplyGroupPause(*group, paused);
    }
}

void Updater::ApplyGroupPause(Group& group, bool paused)
{
    if (!CountPause(group.mPauseCount, group.mPauseStart, group.mPausedTotal, group.mLastUpdateTime, paused)) {
        return;
    }
    // A hook may unschedule; walk a copy of the members.
    const std::vector<Wrapper*> members = group.mMembers;
    for (Wrapper* w : members) {
        if (std::find(group.mMembers.begin(), group.mMembers.end(), w) == group.mMembers.end()) {
            continue;
        }
        if (paused) {
            w->OnPaused();
        } else {
            w->OnResumed();
        }
    }
    if (paused) {
        std::vector<Wrapper*> kept;
        for (Wrapper* w : mTimedHeap) {
            (w->mGroup == group.mId ? group.mParked : kept).push_back(w);
        }
        mTimedHeap.swap(kept);
        for (size_t i = mTimedHeap.size() / 2; i-- > 0;) {
            SiftDown(mTimedHeap, i, DueBefore);
        }
    } else {
        for (Wrapper* w : group.mParked) {
            HeapPush(mTimedHeap, w, DueBefore);
        }
        group.mParked.clear();
    }
}

void Updater::Clear()
{
    mOwners.clear();
    for (Wrapper* w : mEveryFrame) {
        FreeWrapper(w);
    }
    mEveryFrame.clear();
    for (Wrapper* w : mTimedHeap) {
        FreeWrapper(w);
    }
    mTimedHeap.clear();
    for (auto& [id, group] : mGroups) {
        for (Wrapper* w : group->mParked) {
            FreeWrapper(w);
        }
    }
    mGroups.clear();
    mPassPosition = -1;
    // A single pause (a scene torn down while its modes hold it) survives; deeper nesting
    // is dropped with its span accounted for.
    if (mPauseCount != 1) {
        if (mPauseCount > 1) {
            mPausedTotal += mLastUpdateTime - mPauseStart;
        }
        mPauseCount = 0;
    }
}

// ---- ThreadSafeUpdater ------------------------------------------------------------------

using Scope = zq::ScopedLock<zq::RecursiveAtomicLock>;

ThreadSafeUpdater::~ThreadSafeUpdater()
{
    Updater::Clear();
}

void ThreadSafeUpdater::RunWrapper(Wrapper* wrapper, float time, float dt)
{
    if (!mLock.IsOwnedByCurrentThread()) {
        std::fprintf(stderr, "ThreadSafeUpdater::RunWrapper called without the updater's lock\n");
        std::abort();
    }
    mLock.Unlock();
    Updater::RunWrapper(wrapper, time, dt);
    mLock.Lock();
}

void ThreadSafeUpdater::Update(float time, float dt)
{
    Scope scope(mLock);
    Updater::Update(time, dt);
}

bool ThreadSafeUpdater::IsPaused()
{
    Scope scope(mLock);
    return Updater::IsPaused();
}

bool ThreadSafeUpdater::SetPaused(bool paused)
{
    Scope scope(mLock);
    return Updater::SetPaused(paused);
}

bool ThreadSafeUpdater::IsGroupPaused(int32_t group)
{
    Scope scope(mLock);
    return Updater::IsGroupPaused(group);
}

void ThreadSafeUpdater::SetGroupPaused(int32_t group, bool paused)
{
    Scope scope(mLock);
    Updater::SetGroupPaused(group, paused);
}

void ThreadSafeUpdater::Clear()
{
    Scope scope(mLock);
    Updater::Clear();
}

bool ThreadSafeUpdater::Schedule(Wrapper* wrapper)
{
    Scope scope(mLock);
    return Updater::Schedule(wrapper);
}

void ThreadSafeUpdater::SetPauseCallback(uint64_t owner, const DelegateRef& delegate)
{
    Scope scope(mLock);
    Updater::SetPauseCallback(owner, delegate);
}

void ThreadSafeUpdater::SetResumeCallback(uint64_t owner, const DelegateRef& delegate)
{
    Scope scope(mLock);
    Updater::SetResumeCallback(owner, delegate);
}

bool ThreadSafeUpdater::Unschedule(uint64_t owner)
{
    Scope scope(mLock);
    return Updater::Unschedule(owner);
}

bool ThreadSafeUpdater::IsScheduled(uint64_t owner)
{
    Scope scope(mLock);
    return Updater::IsScheduled(owner);
}

} // namespace Pallo
