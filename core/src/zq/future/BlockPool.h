// Process-wide pools of fixed-size blocks with a lock-free free list, for futures and their records.
#pragma once

#include "zq/Arena.h"
#include "zq/AtomicLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

// Invariants:
// - Blocks are carved from the pool's arena and never given back to the heap until
//   Release, so a stale pointer to a block always points at readable pool memory.
// - Every block carries a trailer behind its payload: the link in the all-blocks list
//   (guarded by mLock), the free-list link (an index), the block's own index and its
//   initialised flag.
// - The free list is a stack addressed by block index. Its head packs the top index
//   (plus one; 0 means empty) with a 32-bit generation that every pop and push bumps,
//   so a popper whose view of the head is stale always fails its compare-and-swap:
//   a block that went away and came back to the top carries a new generation.
// - Index to block goes through a table of chunks that never move (chunk k holds
//   kFirstChunk << k entries); a chunk is published before any of its blocks can be
//   pushed, so whoever reads an index from the head also sees its chunk.
// - The arena is built on the first carve, so a pool is constant-initialised and can
//   be used during static initialisation of any translation unit.

namespace zq::thalo {

class BlockPool
{
public:
    constexpr BlockPool(size_t payloadSize, size_t alignment)
        : mPayloadSize(RoundUp(payloadSize, alignment < 8 ? 8 : alignment)), mAlignment(alignment < 8 ? 8 : alignment)
    {}
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Any thread. A block's payload: a reused one when the free list has one, else a
    // fresh one carved from the arena (whose initialised flag is 0). Never null.
    void* Allocate();

    // Any thread. Allocate, zero-filling the payload unless its initialised flag says it
    // still holds a kept object, then marks it initialised.
    void* AllocateZeroed();

    // Any thread. Gives the block back. Its initialised flag is cleared unless
    // keepInitialised is set (a block whose payload object is kept for reuse).
    void Free(void* payload, bool keepInitialised = false);

    bool IsInitialised(const void* payload) const;
    void SetInitialised(void* payload, bool initialised) const;

    // Calls fn(payload) for every block ever carved, under the pool's lock.
    template <class Fn>
    void ForEachBlock(Fn fn)
    {
        ScopedLock<AtomicLock> hold(mLock);
        for (Trailer* t = mpAllBlocks; t != nullptr; t = t->mpAllNext) {
            fn(PayloadOf(t));
        }
    }

    // At process exit: calls destroy(payload) for every initialised block when given,
    // then frees every page. The pool must not be used afterwards.
    void Release(void (*destroy)(void*) = nullptr);

    size_t GetPayloadSize() const { return mPayloadSize; }
    size_t GetBlockSize() const { return mPayloadSize + sizeof(Trailer); }
    // Blocks carved so far (for tests and diagnostics).
    uint32_t GetCarvedCount() const { return mCarved.load(std::memory_order_relaxed); }

private:
    struct Trailer
    {
        Trailer* mpAllNext;
        std::atomic<uint32_t> mFreeNext; // index + 1 of the next free block, 0 at the end
        uint32_t mIndex;
        std::atomic<uint32_t> mInitialised;
        uint32_t mPad;
    };

    static constexpr uint32_t kFirstChunk = 64;
    static constexpr int kMaxChunks = 26;

    static constexpr size_t RoundUp(size_t n, size_t a) { return (n + a - 1) / a * a; }
    Trailer* TrailerOf(const void* payload) const
    {
        return reinterpret_cast<Trailer*>(static_cast<char*>(const_cast<void*>(payload)) + mPayloadSize);
    }
    void* PayloadOf(Trailer* t) const { return reinterpret_cast<char*>(t) - mPayloadSize; }
    Trailer* Lookup(uint32_t index) const;
    Trailer* Carve();

    size_t mPayloadSize;
    size_t mAlignment;
    std::atomic<uint64_t> mFreeHead{0};
    AtomicLock mLock; // guards the all-blocks list, the arena and the chunk table's growth
    Trailer* mpAllBlocks = nullptr;
    std::atomic<Trailer**> mChunks[kMaxChunks] = {};
    std::atomic<uint32_t> mCarved{0};
    bool mArenaSetUp = false;
    alignas(Arena) unsigned char mArenaStorage[sizeof(Arena)] = {};
};

} // namespace zq::thalo
