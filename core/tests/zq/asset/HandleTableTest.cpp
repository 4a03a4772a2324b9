// Tests of the asset handle table: issue, resolution, stale handles and page recycling.
#include "zq/asset/HandleTable.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using zq::thalo::AssetHandleTable;
using zq::thalo::Handle_t;

constexpr uint32_t Page(Handle_t h)
{
    return (h >> 11) & 0x1FF;
}
constexpr uint32_t Slot(Handle_t h)
{
    return h & 0x7FF;
}
constexpr uint32_t Generation(Handle_t h)
{
    return (h >> 20) & 0xF;
}

class CountingTable : public AssetHandleTable
{
public:
    std::vector<int32_t> pagesCreated;
    int freed = 0;

protected:
    void OnPageAllocated(int32_t pageIndex) override { pagesCreated.push_back(pageIndex); }
    void OnEntryFreed(zq::thalo::HandleEntry*) override { ++freed; }
};

// Hands out every remaining slot of the current page (page 0 has 2047).
std::vector<AssetHandleTable::Allocation> TakeAll(AssetHandleTable& table, int count)
{
    std::vector<AssetHandleTable::Allocation> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(table.Allocate());
    }
    return out;
}

TEST(HandleTable, FirstHandleIsSlotOneOfPageZeroAndNullNeverResolves)
{
    CountingTable table;
    EXPECT_EQ(table.Resolve(0), nullptr);
    auto a = table.Allocate();
    EXPECT_EQ(a.handle, 1u);
    EXPECT_EQ(table.Resolve(a.handle), a.entry);
    EXPECT_EQ(a.entry->link.load(), 0xFFFFFFFFu);
    EXPECT_EQ(a.entry->payload.load(), nullptr);
    EXPECT_EQ(table.pagesCreated, std::vector<int32_t>{0});
    EXPECT_EQ(table.GetLiveCount(), 1);
    // Handles naming pages that do not exist, or another generation, resolve to nothing.
    EXPECT_EQ(table.Resolve(1u | (5u << 11)), nullptr);
    EXPECT_EQ(table.Resolve(a.handle | 0x100000u), nullptr);
}

TEST(HandleTable, ReleasedAndPendingHandlesGoStaleAndDoubleReleaseDoesNothing)
{
    CountingTable table;
    auto a = table.Allocate();
    auto b = table.Allocate();
    EXPECT_TRUE(table.FreeEntry(a.handle, a.entry));
    EXPECT_EQ(table.Resolve(a.handle), nullptr);
    EXPECT_FALSE(table.FreeEntry(a.handle, a.entry));
    EXPECT_EQ(table.freed, 1);
    EXPECT_EQ(table.GetLiveCount(), 1);

    EXPECT_TRUE(table.MarkPending(b.handle, b.entry));
    EXPECT_EQ(table.Resolve(b.handle), nullptr);
    EXPECT_FALSE(table.MarkPending(b.handle, b.entry));
    EXPECT_FALSE(table.FreeEntry(b.handle, b.entry));
    EXPECT_EQ(table.GetLiveCount(), 1);
    table.FreePendingEntry(b.entry, table.GetPage(b.handle));
    EXPECT_EQ(table.GetLiveCount(), 0);
    EXPECT_EQ(table.Resolve(b.handle), nullptr);
}

TEST(HandleTable, PagesRefillOnlyOnceEverySlotIsBackWithTheNextGeneration)
{
    CountingTable table;
    auto page0 = TakeAll(table, 2047);
    for (auto& a : page0) {
        ASSERT_EQ(Page(a.handle), 0u);
    }
    // All but one released: page 0 is not refilled, so a new page serves the next handle.
    for (size_t i = 1; i < page0.size(); ++i) {
        ASSERT_TRUE(table.FreeEntry(page0[i].handle, page0[i].entry));
    }
    auto next = table.Allocate();
    EXPECT_EQ(Page(next.handle), 1u);
    EXPECT_EQ(Slot(next.handle), 0u);
    EXPECT_EQ(table.pagesCreated, (std::vector<int32_t>{0, 1}));
    EXPECT_NE(table.Resolve(page0[0].handle), nullptr);

    // The last one back refills page 0; it is served next, one generation up.
    ASSERT_TRUE(table.FreeEntry(page0[0].handle, page0[0].entry));
    auto again = table.Allocate();
    EXPECT_EQ(Page(again.handle), 0u);
    EXPECT_EQ(Generation(again.handle), 1u);
    for (auto& old : page0) {
        EXPECT_EQ(table.Resolve(old.handle), nullptr);
    }
    EXPECT_EQ(table.pagesCreated.size(), 2u);
}

TEST(HandleTable, GenerationWrapsFromFifteenToZero)
{
    AssetHandleTable table;
    Handle_t slotOne[17] = {};
    for (int round = 0; round < 17; ++round) {
        auto all = TakeAll(table, 2047);
        for (auto& a : all) {
            ASSERT_EQ(Page(a.handle), 0u);
            if (Slot(a.handle) == 1) {
                slotOne[round] = a.handle;
            }
        }
        for (auto& a : all) {
            ASSERT_EQ(table.Resolve(a.handle), a.entry);
            ASSERT_TRUE(table.FreeEntry(a.handle, a.entry));
        }
    }
    for (int round = 0; round < 17; ++round) {
        EXPECT_EQ(Generation(slotOne[round]), uint32_t(round % 16)) << round;
        EXPECT_EQ(slotOne[round] & 0x01000000u, 0u);
    }
    // After sixteen releases the slot's generation repeats, so the first handle matches again.
    EXPECT_EQ(slotOne[16], slotOne[0]);
    EXPECT_EQ(table.GetPageCount(), 1);
}

TEST(HandleTableConcurrency, ThreadsIssueResolveAndReleaseWithoutSharingEntries)
{
    AssetHandleTable table;
    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    constexpr int kBatch = 300;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each live handle's payload points at its own cell, so an entry handed out twice
            // shows as a payload that its owner did not write.
            struct Held
            {
                AssetHandleTable::Allocation a;
                int* mark;
            };
            std::vector<Held> held;
            std::vector<int> marks(kBatch * kRounds);
            int nextMark = 0;
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kBatch; ++i) {
                    auto a = table.Allocate();
                    if (a.handle == 0 || a.entry->payload.load() != nullptr) {
                        failures.fetch_add(1);
                        continue;
                    }
                    int* mark = &marks[nextMark++];
                    a.entry->payload.store(mark);
                    held.push_back({a, mark});
                }
                // Every fourth handle lives one round longer, so pages refill out of step.
                std::vector<Held> keep;
                for (size_t i = 0; i < held.size(); ++i) {
                    const Held& h = held[i];
                    if (table.Resolve(h.a.handle) != h.a.entry || h.a.entry->payload.load() != h.mark) {
                        failures.fetch_add(1);
                    }
                    if (i % 4 == 0 && round + 1 < kRounds && i < size_t(kBatch)) {
                        keep.push_back(h);
                        continue;
                    }
                    h.a.entry->payload.store(nullptr);
                    bool ok = true;
                    if (i % 2 == 0) {
                        ok = table.FreeEntry(h.a.handle, h.a.entry);
                    } else {
                        ok = table.MarkPending(h.a.handle, h.a.entry);
                        table.FreePendingEntry(h.a.entry, table.GetPage(h.a.handle));
                    }
                    if (!ok || table.Resolve(h.a.handle) != nullptr) {
                        failures.fetch_add(1);
                    }
                }
                held = std::move(keep);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(table.GetLiveCount(), 0);
}

} // namespace
