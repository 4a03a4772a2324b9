// zq::thalo::HandleTable: lock-free issue, resolution and recycling of validated 32-bit handles.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace zq::thalo {

using Handle_t = uint32_t;

// Tag of the asset manager's table.
struct AssetTag
{
};

// One entry per handle slot. The check word holds the check bits of the owning handle
// (type in 25-31, generation in 20-23), plus bit 0 while free and bit 24 while a deferred
// release is pending; neither can appear in a handle, so such entries never resolve.
struct HandleEntry
{
    std::atomic<uint32_t> check{0};
    // Free: the in-page index + 1 of the next entry of its list (0 ends it).
    // Live: the owner's record index in the low 32 bits.
    std::atomic<uint64_t> link{0};
    std::atomic<void*> payload{nullptr};
};

// Handles carry, from the top bit down, TypeBits of type index, CheckBits of check field
// (generation plus the pending bit), PageBits of page index and SlotBits of slot.
//
// The free-page stack and each page's two lists are lock-free stacks whose heads carry a
// version tag beside the element index, so a node popped and pushed again between another
// thread's read and compare-and-swap cannot corrupt them. A page's allocation list is only
// ever popped by the thread that holds the page off the free-page stack.
template <class Tag, int TypeBits, int CheckBits, int PageBits, int SlotBits>
class HandleTable
{
    static_assert(TypeBits + CheckBits + PageBits + SlotBits == 32, "handles are 32 bits");

public:
    static constexpr uint32_t kSlotCount = 1u << SlotBits;
    static constexpr uint32_t kPageTableSize = 1u << PageBits;
    // The last page index is never created, which keeps the live limit clear of the full range.
    static constexpr int32_t kMaxPages = int32_t(kPageTableSize) - 1;
    static constexpr int32_t kMaxLive = kMaxPages * int32_t(kSlotCount) - 1;
    static constexpr uint32_t kGenerationShift = PageBits + SlotBits;
    static constexpr uint32_t kGenerationUnit = 1u << kGenerationShift;
    static constexpr uint32_t kCheckMask = ~(kGenerationUnit - 1);              // 0xFFF00000
    static constexpr uint32_t kTypeShift = 32 - TypeBits;                       // 25
    static constexpr uint32_t kPendingBit = 1u << (kTypeShift - 1);             // bit 24
    static constexpr uint32_t kGenerationMask = (kPendingBit - 1) & kCheckMask; // 0x00F00000
    static constexpr uint32_t kFreeBit = 1u;
    static constexpr uint32_t kSlotMask = kSlotCount - 1;
    static constexpr uint32_t kPageMask = kPageTableSize - 1;
    static constexpr uint32_t kRecordIndexMask = kGenerationUnit - 1; // page and slot
    static constexpr uint64_t kNoRecord = 0xFFFFFFFFu;

    struct Page
    {
        std::atomic<uint32_t> next{0};      // free-page stack link: next page index + 1
        std::atomic<uint64_t> allocHead{0}; // (tag << 32) | (slot + 1)
        HandleEntry entries[kSlotCount];
        std::atomic<uint64_t> releaseHead{0}; // (tag << 32) | (slot + 1)
        std::atomic<int32_t> refillCountdown{0};
        uint32_t pageBase = 0;
    };

    struct Allocation
    {
        Handle_t handle = 0;
        HandleEntry* entry = nullptr;
    };

    HandleTable()
    {
        for (auto& page : mPages) {
            page.store(nullptr, std::memory_order_relaxed);
        }
    }
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Payloads are the owner's: it releases them before the table goes.
    virtual ~HandleTable()
    {
        for (auto& slot : mPages) {
            delete slot.load(std::memory_order_acquire);
            slot.store(nullptr, std::memory_order_relaxed);
        }
    }

    // Takes a free entry; {0, nullptr} when the table is full. The handle carries the entry's
    // generation; the type bits are the owner's to add.
    Allocation Allocate()
    {
        // With every page created and none refilled, entries come back only when other threads
        // release whole pages; wait a while for that, then report the table as full.
        constexpr int kFullRetries = 1000;
        for (int retries = 0;;) {
            if (mLiveCount.load(std::memory_order_acquire) >= kMaxLive) {
                return {};
            }
            Page* page = PopFreePage();
            if (page == nullptr) {
                page = CreatePage();
                if (page == nullptr) {
                    if (++retries > kFullRetries) {
                        return {};
                    }
                    std::this_thread::yield();
                    continue;
                }
            }
            bool more = false;
            const uint32_t slot = PopAllocList(*page, more);
            if (slot == kSlotCount) {
                continue; // an empty page stays off the stack until its refill
            }
            HandleEntry& entry = page->entries[slot];
            mLiveCount.fetch_add(1, std::memory_order_relaxed);
            // A generation that wrapped past 15 left its carry in the pending bit; drop it.
            const uint32_t check = entry.check.load(std::memory_order_relaxed) & ~(kFreeBit | kPendingBit);
            entry.link.store(kNoRecord, std::memory_order_relaxed);
            entry.payload.store(nullptr, std::memory_order_relaxed);
            entry.check.store(check, std::memory_order_release);
            // Decided from the pop itself: once the list is empty a refill may push the page
            // at any moment, and pushing it here as well would put it on the stack twice.
            if (more) {
                PushFreePage(*page);
            }
            return {check | slot | page->pageBase, &entry};
        }
    }

    // The entry a handle names while its check bits equal the entry's check word; else null.
    HandleEntry* Resolve(Handle_t handle) const
    {
        if (handle == 0) {
            return nullptr;
        }
        const uint32_t pageIndex = (handle >> SlotBits) & kPageMask;
        if (int32_t(pageIndex) >= mPageCount.load(std::memory_order_acquire)) {
            return nullptr;
        }
        Page* page = mPages[pageIndex].load(std::memory_order_acquire);
        if (page == nullptr) {
            return nullptr;
        }
        HandleEntry& entry = page->entries[handle & kSlotMask];
        if ((handle & kCheckMask) != entry.check.load(std::memory_order_acquire)) {
            return nullptr;
        }
        return &entry;
    }

    // Releases the entry at once; false when the handle no longer owns it (released twice).
    bool FreeEntry(Handle_t handle, HandleEntry* entry)
    {
        if (entry == nullptr) {
            return false;
        }
        uint32_t expected = handle & kCheckMask;
        const uint32_t next = (expected + kGenerationUnit) & (kPendingBit | kGenerationMask);
        if (!entry->check.compare_exchange_strong(expected, next, std::memory_order_acq_rel)) {
            return false;
        }
        Page* page = mPages[(handle >> SlotBits) & kPageMask].load(std::memory_order_acquire);
        Recycle(entry, page);
        return true;
    }

    // First half of a deferred release: the handle stops resolving but the entry stays
    // out of circulation until FreePendingEntry.
    bool MarkPending(Handle_t handle, HandleEntry* entry)
    {
        if (entry == nullptr) {
            return false;
        }
        uint32_t expected = handle & kCheckMask;
        return (expected & kPendingBit) == 0 &&
               entry->check.compare_exchange_strong(expected, expected | kPendingBit, std::memory_order_acq_rel);
    }

    // Second half of a deferred release.
    void FreePendingEntry(HandleEntry* entry, Page* page)
    {
        if (entry == nullptr || page == nullptr) {
            return;
        }
        const uint32_t check = entry->check.load(std::memory_order_acquire);
        entry->check.store(((check & kGenerationMask) + kGenerationUnit) & kGenerationMask, std::memory_order_release);
        Recycle(entry, page);
    }

    // The page that holds a handle's entry (null when it does not exist).
    Page* GetPage(Handle_t handle) const
    {
        const uint32_t pageIndex = (handle >> SlotBits) & kPageMask;
        return mPages[pageIndex].load(std::memory_order_acquire);
    }

    int32_t GetPageCount() const { return mPageCount.load(std::memory_order_acquire); }
    int32_t GetLiveCount() const { return mLiveCount.load(std::memory_order_acquire); }

protected:
    // Called on the creating thread before any entry of the page is handed out.
    virtual void OnPageAllocated(int32_t /*pageIndex*/) {}
    virtual void OnEntryFreed(HandleEntry* /*entry*/) {}

private:
    static constexpr uint64_t Pack(uint64_t head, uint32_t index) { return ((head >> 32) + 1) << 32 | index; }

    static int32_t RefillCount(const Page& page)
    {
        return page.pageBase == 0 ? int32_t(kSlotCount) - 1 : int32_t(kSlotCount);
    }

    Page* PopFreePage()
    {
        uint64_t head = mFreePages.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t index = uint32_t(head);
            if (index == 0) {
                return nullptr;
            }
            Page* page = mPages[index - 1].load(std::memory_order_acquire);
            const uint32_t next = page->next.load(std::memory_order_acquire);
            if (mFreePages.compare_exchange_weak(head, Pack(head, next), std::memory_order_acq_rel,
                                                 std::memory_order_acquire)) {
                return page;
            }
        }
    }

    void PushFreePage(Page& page)
    {
        const uint32_t index = (page.pageBase >> SlotBits) + 1;
        uint64_t head = mFreePages.load(std::memory_order_acquire);
        do {
            page.next.store(uint32_t(head), std::memory_order_release);
        } while (!mFreePages.compare_exchange_weak(head, Pack(head, index), std::memory_order_acq_rel,
                                                   std::memory_order_acquire));
    }

    // kSlotCount when the list is empty; `more` tells whether entries remain after the pop.
    static uint32_t PopAllocList(Page& page, bool& more)
    {
        uint64_t head = page.allocHead.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t index = uint32_t(head);
            if (index == 0) {
                return kSlotCount;
            }
            const uint32_t next = uint32_t(page.entries[index - 1].link.load(std::memory_order_acquire));
            if (page.allocHead.compare_exchange_weak(head, Pack(head, next), std::memory_order_acq_rel,
                                                     std::memory_order_acquire)) {
                more = next != 0;
                return index - 1;
            }
        }
    }

    Page* CreatePage()
    {
        int32_t index = mPageCount.load(std::memory_order_acquire);
        do {
            if (index >= kMaxPages) {
                return nullptr;
            }
        } while (!mPageCount.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel));
        Page* page = new Page();
        page->pageBase = uint32_t(index) << SlotBits;
        // Slot 0 of page 0 would give the null handle.
        const uint32_t first = index == 0 ? 1 : 0;
        for (uint32_t slot = first; slot < kSlotCount; ++slot) {
            page->entries[slot].check.store(kFreeBit, std::memory_order_relaxed);
            page->entries[slot].link.store(slot + 1 < kSlotCount ? slot + 2 : 0, std::memory_order_relaxed);
        }
        page->allocHead.store(first + 1, std::memory_order_relaxed);
        page->refillCountdown.store(RefillCount(*page), std::memory_order_relaxed);
        mPages[index].store(page, std::memory_order_release);
        OnPageAllocated(index);
        return page;
    }

    // Steps shared by both releases once the check word has moved to the next generation.
    void Recycle(HandleEntry* entry, Page* page)
    {
        OnEntryFreed(entry);
        const uint32_t index = uint32_t(entry - page->entries) + 1;
        entry->check.fetch_or(kFreeBit, std::memory_order_acq_rel);
        uint64_t head = page->releaseHead.load(std::memory_order_acquire);
        do {
            entry->link.store(uint32_t(head), std::memory_order_release);
        } while (!page->releaseHead.compare_exchange_weak(head, Pack(head, index), std::memory_order_acq_rel,
                                                          std::memory_order_acquire));
        // Every entry handed out since the last refill is back: the page is off the stack with
        // an empty allocation list, so only this thread touches its lists now.
        if (page->refillCountdown.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const uint64_t released = page->releaseHead.exchange(0, std::memory_order_acq_rel);
            const uint64_t old = page->allocHead.load(std::memory_order_acquire);
            page->allocHead.store(Pack(old, uint32_t(released)), std::memory_order_release);
            page->refillCountdown.store(RefillCount(*page), std::memory_order_release);
            PushFreePage(*page);
        }
        mLiveCount.fetch_sub(1, std::memory_order_acq_rel);
    }

    std::atomic<Page*> mPages[kPageTableSize];
    std::atomic<uint64_t> mFreePages{0}; // (tag << 32) | (page index + 1)
    std::atomic<int32_t> mPageCount{0};
    std::atomic<int32_t> mLiveCount{0};
};

// The asset manager's table: type index 7 bits, check 5, page 9, slot 11.
using AssetHandleTable = HandleTable<AssetTag, 7, 5, 9, 11>;

} // namespace zq::thalo
