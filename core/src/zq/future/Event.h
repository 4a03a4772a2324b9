// Events and keyed events: subscriptions bound to target threads, raised without stopping subscribers from changing.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/RefCounted.h"
#include "zq/future/Job.h"
#include "zq/future/JobQueue.h"
#include "zq/util/StableList.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// Invariants:
// - Lock word: 0 free; bit 31 clear and n > 0: n readers (raises and shared-mode
//   changes); bit 31 set: a writer holds the event or waits for the readers to leave.
//   Readers never wait for each other, so a handler may raise, bind and unbind on the
//   event that calls it.
// - Outside a raise every entry has a binder and a thread index (0..4 or kThreadAny),
//   and entry i's binder holds (this event, i). During a raise a removed entry keeps
//   its handler but loses its binder, and its thread field becomes the link of the
//   removal list (bit 31 and the next lower pending index, or 0 at the end); the list
//   is kept sorted by descending index, and the last reader to leave applies it by
//   swapping live entries from the end into the holes.
// - A raise looks only at the entries that existed when it started; entries never
//   move while a reader is inside.
// - Raisers read an entry's thread field before its binder, and removal writes them
//   the other way round, so a raiser that sees the link also sees the null binder.

namespace zq::thalo {

class EventCore;

// The key type of events without a key.
struct NullKey
{
    bool operator==(const NullKey&) const = default;
};

// A subscriber's handle of one subscription. Destroying it ends the subscription;
// moving it moves the subscription with it. Use from the subscriber's own thread.
class EventBinder
{
public:
    EventBinder() = default;
    ~EventBinder() { Unbind(); }
    EventBinder(const EventBinder&) = delete;
    EventBinder& operator=(const EventBinder&) = delete;
    EventBinder(EventBinder&& other) noexcept { TakeOver(other); }
    EventBinder& operator=(EventBinder&& other) noexcept
    {
        if (this != &other) {
            Unbind();
            TakeOver(other);
        }
        return *this;
    }

    // Ends the subscription when bound; does nothing otherwise.
    void Unbind();

    bool IsBound() const { return GetEvent() != nullptr; }
    EventCore* GetEvent() const { return mpEvent.load(std::memory_order_acquire); }
    uint32_t GetIndex() const { return mIndex.load(std::memory_order_acquire); }

    // Used by events only.
    void Reset()
    {
        mpEvent.store(nullptr, std::memory_order_release);
        mIndex.store(0, std::memory_order_release);
    }
    void Set(EventCore* event, uint32_t index)
    {
        mIndex.store(index, std::memory_order_release);
        mpEvent.store(event, std::memory_order_release);
    }
    void SetIndex(uint32_t index) { mIndex.store(index, std::memory_order_release); }

private:
    void TakeOver(EventBinder& other) noexcept;

    std::atomic<EventCore*> mpEvent{nullptr};
    std::atomic<uint32_t> mIndex{0};
};

// The part of an entry the locking and removal logic needs.
struct EventEntryHead
{
    std::atomic<EventBinder*> mpBinder;
    std::atomic<int32_t> mThread;

    EventEntryHead(EventBinder* binder, int32_t thread) : mpBinder(binder), mThread(thread) {}
};

// The untyped half of every event: its locks, unbinding, binder moves and the deferred
// removals. Events are reference counted; one that has subscribers on other threads
// must be owned through Ref, since the jobs that deliver to them hold references.
class EventCore : public RefCounted
{
public:
    virtual void Unbind(EventBinder* binder);
    virtual void MoveBinder(EventBinder* newBinder, EventBinder* oldBinder);
    virtual void UnbindAll() = 0;
    virtual void FlushPendingChanges();
    virtual void PopBack(uint32_t n) = 0;
    virtual void SwapEntries(uint32_t a, uint32_t b) = 0;

    // Whether a subscription for `threadIndex` can be bound (0..4, kThreadAny, or a
    // negative index, which is stored but never delivered).
    static bool IsBindableThread(int32_t threadIndex)
    {
        return threadIndex <= kThreadJobPool || threadIndex == kThreadAny;
    }

protected:
    virtual uint32_t EntryCount() const = 0;
    virtual EventEntryHead& HeadAt(uint32_t index) const = 0;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock() { mLockWord.store(0, std::memory_order_release); }

    // Runs change() with the event held exclusively when it is free, otherwise in shared
    // mode under the pending lock (a raise is in progress).
    template <class Change>
    void ChangeEither(Change change)
    {
        uint32_t expected = 0;
        if (mLockWord.compare_exchange_strong(expected, kWriterBit, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
            // A last reader may have left without flushing yet.
            FlushLocked();
            change(true);
            WriteUnlock();
            return;
        }
        ReadLock();
        mPendingLock.Lock();
        change(false);
        mPendingLock.Unlock();
        ReadUnlock();
    }

private:
    static constexpr uint32_t kWriterBit = 0x80000000u;
    static constexpr uint32_t kIndexMask = 0x7FFFFFFFu;

    void FlushLocked();
    void UnbindLocked(EventBinder* binder, bool exclusive);

    std::atomic<uint32_t> mLockWord{0};
    std::atomic<uint32_t> mRemovalHead{0};
    AtomicLock mPendingLock; // serialises shared-mode changes
};

// An event whose subscriptions carry a key; a raise with key K reaches only the
// subscriptions bound under K. Handlers receive the key first, then the arguments
// (events over NullKey: the arguments only).
template <class Key, class... Args>
class KeyedEventBase : public EventCore
{
public:
    using Handler = std::conditional_t<std::is_same_v<Key, NullKey>, std::function<void(Args...)>,
                                       std::function<void(const Key&, Args...)>>;

    KeyedEventBase() = default;
    ~KeyedEventBase() override
    {
        WriteLock();
        UnbindAll();
        WriteUnlock();
    }

    // Any thread. Subscribes `handler` under `key` for `threadIndex`, ending the binder's
    // previous subscription first. An invalid index is refused (reported, not bound).
    void Bind(const Key& key, EventBinder& binder, Handler handler, int32_t threadIndex)
    {
        binder.Unbind();
        if (!ZQ_ASSERT(IsBindableThread(threadIndex))) {
            return;
        }
        this->ChangeEither([&](bool) {
            const uint32_t index = mEntries.EmplaceBack(&binder, threadIndex, std::move(handler), key);
            binder.Set(this, index);
        });
    }

    // Any thread. Calls the handlers of the raising thread (and of kThreadAny) now and
    // sends every other thread with matching subscriptions one job that calls them
    // there. Arguments are copied into such jobs.
    void Raise(const Key& key, Args... args)
    {
        ReadLock();
        const uint32_t count = mEntries.GetCount();
        bool sent[kThreadJobPool + 1] = {};
        for (uint32_t i = 0; i < count; ++i) {
            Entry& entry = mEntries[i];
            const int32_t thread = entry.mThread.load(std::memory_order_acquire);
            if (thread < 0 || entry.mpBinder.load(std::memory_order_acquire) == nullptr || !(entry.mKey == key)) {
                continue;
            }
            if (thread == kThreadAny || IsOnThread(thread)) {
                Call(entry, key, args...);
            } else if (thread <= kThreadJobPool && !sent[thread]) {
                sent[thread] = true;
                SendTo(thread, key, args...);
            }
        }
        ReadUnlock();
    }

    // The work of a delivery job on thread `threadIndex`: calls that thread's handlers
    // bound now under `key`.
    void RaiseOnThread(int32_t threadIndex, const Key& key, Args... args)
    {
        ReadLock();
        const uint32_t count = mEntries.GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            Entry& entry = mEntries[i];
            if (entry.mThread.load(std::memory_order_acquire) == threadIndex &&
                entry.mpBinder.load(std::memory_order_acquire) != nullptr && entry.mKey == key) {
                Call(entry, key, args...);
            }
        }
        ReadUnlock();
    }

    uint32_t GetEntryCount() const { return mEntries.GetCount(); }

    void UnbindAll() override
    {
        const uint32_t count = mEntries.GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            if (EventBinder* binder = mEntries[i].mpBinder.load(std::memory_order_acquire)) {
                binder->Reset();
            }
        }
        mEntries.PopBack(count);
    }

    void PopBack(uint32_t n) override { mEntries.PopBack(n); }

    void SwapEntries(uint32_t a, uint32_t b) override
    {
        Entry& x = mEntries[a];
        Entry& y = mEntries[b];
        EventBinder* binder = x.mpBinder.load(std::memory_order_relaxed);
        x.mpBinder.store(y.mpBinder.load(std::memory_order_relaxed), std::memory_order_relaxed);
        y.mpBinder.store(binder, std::memory_order_relaxed);
        const int32_t thread = x.mThread.load(std::memory_order_relaxed);
        x.mThread.store(y.mThread.load(std::memory_order_relaxed), std::memory_order_relaxed);
        y.mThread.store(thread, std::memory_order_relaxed);
        std::swap(x.mHandler, y.mHandler);
        std::swap(x.mKey, y.mKey);
    }

    struct Entry : EventEntryHead
    {
        Handler mHandler;
        Key mKey;

        Entry(EventBinder* binder, int32_t thread, Handler handler, const Key& key)
            : EventEntryHead(binder, thread), mHandler(std::move(handler)), mKey(key)
        {}
    };

protected:
    uint32_t EntryCount() const override { return mEntries.GetCount(); }
    EventEntryHead& HeadAt(uint32_t index) const override { return mEntries[index]; }

private:
    static void Call(Entry& entry, const Key& key, Args&... args)
    {
        if (!entry.mHandler) {
            std::abort();
        }
        if constexpr (std::is_same_v<Key, NullKey>) {
            (void)key;
            entry.mHandler(args...);
        } else {
            entry.mHandler(key, args...);
        }
    }

    void SendTo(int32_t thread, const Key& key, Args&... args)
    {
        Ref<KeyedEventBase> self(this);
        Ref<Job> job =
            CreateJob(thread, [self, thread, key, copies = std::tuple<std::decay_t<Args>...>(args...)]() mutable {
                std::apply([&](auto&... a) { self->RaiseOnThread(thread, key, a...); }, copies);
            });
        Job::Dispatch(job.Get());
    }

    StableList<Entry> mEntries;
};

// An event without a key; handlers receive only the arguments.
template <class... Args>
class EventBase : public KeyedEventBase<NullKey, Args...>
{
    using Base = KeyedEventBase<NullKey, Args...>;

public:
    using typename Base::Handler;

    // Any thread. See KeyedEventBase::Bind.
    void Bind(EventBinder& binder, Handler handler, int32_t threadIndex)
    {
        Base::Bind(NullKey{}, binder, std::move(handler), threadIndex);
    }

    // Any thread. See KeyedEventBase::Raise.
    void Raise(Args... args) { Base::Raise(NullKey{}, args...); }
};

} // namespace zq::thalo
