// The untyped half of events: reader and writer locks, unbinding, binder moves and deferred removals.
#include "zq/future/Event.h"

namespace zq::thalo {

// ---------------------------------------------------------------------------------------
// EventBinder

void EventBinder::Unbind()
{
    if (EventCore* event = GetEvent()) {
        event->Unbind(this);
    }
}

void EventBinder::TakeOver(EventBinder& other) noexcept
{
    EventCore* event = other.GetEvent();
    Set(event, other.GetIndex());
    if (event != nullptr) {
        event->MoveBinder(this, &other);
    }
    other.Reset();
}

// ---------------------------------------------------------------------------------------
// Locks

void EventCore::ReadLock()
{
    auto tryRead = [this] {
        uint32_t word = mLockWord.load(std::memory_order_relaxed);
        return (word & kWriterBit) == 0 &&
               mLockWord.compare_exchange_weak(word, word + 1, std::memory_order_acquire, std::memory_order_relaxed);
    };
    if (!tryRead()) {
        spin::WaitUntil(tryRead);
    }
}

void EventCore::ReadUnlock()
{
    const uint32_t before = mLockWord.fetch_sub(1, std::memory_order_acq_rel);
    if ((before & kIndexMask) == 1) {
        FlushPendingChanges();
    }
}

void EventCore::WriteLock()
{
    auto claim = [this] {
        uint32_t word = mLockWord.load(std::memory_order_relaxed);
        return (word & kWriterBit) == 0 &&
               mLockWord.compare_exchange_weak(word, word | kWriterBit, std::memory_order_acquire,
                                               std::memory_order_relaxed);
    };
    if (!claim()) {
        spin::WaitUntil(claim);
    }
    auto readersGone = [this] { return mLockWord.load(std::memory_order_acquire) == kWriterBit; };
    if (!readersGone()) {
        spin::WaitUntil(readersGone);
    }
}

// ---------------------------------------------------------------------------------------
// Changes

void EventCore::FlushPendingChanges()
{
    if ((mRemovalHead.load(std::memory_order_acquire) & kWriterBit) == 0) {
        return;
    }
    WriteLock();
    FlushLocked();
    WriteUnlock();
}

void EventCore::FlushLocked()
{
    const uint32_t head = mRemovalHead.load(std::memory_order_relaxed);
    if ((head & kWriterBit) == 0) {
        return;
    }
    const uint32_t count = EntryCount();
    uint32_t live = count;
    uint32_t index = head & kIndexMask;
    for (;;) {
        const uint32_t link = static_cast<uint32_t>(HeadAt(index).mThread.load(std::memory_order_relaxed));
        --live;
        if (index != live) {
            SwapEntries(index, live);
            if (EventBinder* moved = HeadAt(index).mpBinder.load(std::memory_order_relaxed)) {
                moved->SetIndex(index);
            }
        }
        if ((link & kWriterBit) == 0) {
            break;
        }
        index = link & kIndexMask;
    }
    mRemovalHead.store(0, std::memory_order_relaxed);
    PopBack(count - live);
}

void EventCore::Unbind(EventBinder* binder)
{
    if (binder == nullptr || binder->GetEvent() != this) {
        return;
    }
    ChangeEither([&](bool exclusive) { UnbindLocked(binder, exclusive); });
}

void EventCore::UnbindLocked(EventBinder* binder, bool exclusive)
{
    const uint32_t index = binder->GetIndex();
    const uint32_t count = EntryCount();
    if (binder->GetEvent() != this || index >= count) {
        return;
    }
    EventEntryHead& entry = HeadAt(index);
    if (entry.mpBinder.load(std::memory_order_relaxed) != binder) {
        return;
    }
    binder->Reset();
    if (exclusive) {
        if (index != count - 1) {
            SwapEntries(index, count - 1);
            if (EventBinder* moved = entry.mpBinder.load(std::memory_order_relaxed)) {
                moved->SetIndex(index);
            }
        }
        PopBack(1);
        return;
    }
    // A raise is in progress: hide the entry now, remove it when the last reader leaves.
    entry.mpBinder.store(nullptr, std::memory_order_release);
    const uint32_t head = mRemovalHead.load(std::memory_order_relaxed);
    if (head == 0 || (head & kIndexMask) < index) {
        entry.mThread.store(static_cast<int32_t>(head), std::memory_order_release);
        mRemovalHead.store(index | kWriterBit, std::memory_order_release);
        return;
    }
    uint32_t at = head & kIndexMask;
    for (;;) {
        const uint32_t link = static_cast<uint32_t>(HeadAt(at).mThread.load(std::memory_order_relaxed));
        if ((link & kWriterBit) != 0 && (link & kIndexMask) > index) {
            at = link & kIndexMask;
        } else {
            entry.mThread.store(static_cast<int32_t>(link), std::memory_order_release);
            HeadAt(at).mThread.store(static_cast<int32_t>(index | kWriterBit), std::memory_order_release);
            return;
        }
    }
}

void EventCore::MoveBinder(EventBinder* newBinder, EventBinder* oldBinder)
{
    if (newBinder == nullptr || newBinder->GetEvent() != this) {
        return;
    }
    ChangeEither([&](bool) {
        const uint32_t index = newBinder->GetIndex();
        if (index < EntryCount()) {
            EventEntryHead& entry = HeadAt(index);
            EventBinder* expected = oldBinder;
            entry.mpBinder.compare_exchange_strong(expected, newBinder, std::memory_order_acq_rel);
        }
    });
}

} // namespace zq::thalo
