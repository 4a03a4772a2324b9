// The lock-free block pools: tagged free-list pops and pushes, carving and release.
#include "zq/future/BlockPool.h"

#include "zq/Alloc.h"

#include <bit>
#include <cstring>

namespace zq::thalo {

namespace {

constexpr uint64_t kIndexMask = 0xFFFFFFFFull;

uint64_t NextHead(uint64_t head, uint32_t top)
{
    return (((head >> 32) + 1) << 32) | top;
}

} // namespace

BlockPool::Trailer* BlockPool::Lookup(uint32_t index) const
{
    const uint32_t slot = index / kFirstChunk + 1;
    const int chunk = 31 - std::countl_zero(slot);
    const uint32_t first = kFirstChunk * ((1u << chunk) - 1);
    return mChunks[chunk].load(std::memory_order_acquire)[index - first];
}

void* BlockPool::Allocate()
{
    uint64_t head = mFreeHead.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t top = static_cast<uint32_t>(head & kIndexMask);
        if (top == 0) {
            return PayloadOf(Carve());
        }
        Trailer* block = Lookup(top - 1);
        // May be stale when another thread popped the block meanwhile; the generation in
        // the head then makes the exchange below fail.
        const uint32_t next = block->mFreeNext.load(std::memory_order_relaxed);
        if (mFreeHead.compare_exchange_weak(head, NextHead(head, next), std::memory_order_acquire,
                                            std::memory_order_acquire)) {
            return PayloadOf(block);
        }
        spin::YieldHint();
    }
}

void* BlockPool::AllocateZeroed()
{
    void* payload = Allocate();
    Trailer* t = TrailerOf(payload);
    if (t->mInitialised.load(std::memory_order_relaxed) == 0) {
        std::memset(payload, 0, mPayloadSize);
        t->mInitialised.store(1, std::memory_order_relaxed);
    }
    return payload;
}

void BlockPool::Free(void* payload, bool keepInitialised)
{
    if (payload == nullptr) {
        return;
    }
    Trailer* block = TrailerOf(payload);
    if (!keepInitialised) {
        block->mInitialised.store(0, std::memory_order_relaxed);
    }
    uint64_t head = mFreeHead.load(std::memory_order_relaxed);
    for (;;) {
        block->mFreeNext.store(static_cast<uint32_t>(head & kIndexMask), std::memory_order_relaxed);
        if (mFreeHead.compare_exchange_weak(head, NextHead(head, block->mIndex + 1), std::memory_order_release,
                                            std::memory_order_relaxed)) {
            return;
        }
    }
}

bool BlockPool::IsInitialised(const void* payload) const
{
    return TrailerOf(payload)->mInitialised.load(std::memory_order_relaxed) != 0;
}

void BlockPool::SetInitialised(void* payload, bool initialised) const
{
    TrailerOf(payload)->mInitialised.store(initialised ? 1 : 0, std::memory_order_relaxed);
}

BlockPool::Trailer* BlockPool::Carve()
{
    ScopedLock<AtomicLock> hold(mLock);
    if (!mArenaSetUp) {
        ::new (static_cast<void*>(mArenaStorage)) Arena("Arena", "Arena", 0x10000);
        mArenaSetUp = true;
    }
    auto* arena = std::launder(reinterpret_cast<Arena*>(mArenaStorage));
    const uint32_t index = mCarved.load(std::memory_order_relaxed);
    const uint32_t slot = index / kFirstChunk + 1;
    const int chunk = 31 - std::countl_zero(slot);
    if (chunk >= kMaxChunks) {
        // Four billion live blocks: the address space is gone long before this.
        ZQ_ASSERT(chunk < kMaxChunks);
        abort();
    }
    if (mChunks[chunk].load(std::memory_order_relaxed) == nullptr) {
        const size_t entries = size_t{kFirstChunk} << chunk;
        auto* table = static_cast<Trailer**>(
            Alloc(entries * sizeof(Trailer*), "Arena", "BlockPool", "core/src/zq/future/BlockPool", 0));
        mChunks[chunk].store(table, std::memory_order_release);
    }
    auto* payload = static_cast<char*>(arena->Allocate(GetBlockSize(), mAlignment));
    auto* block = ::new (static_cast<void*>(payload + mPayloadSize)) Trailer{};
    block->mIndex = index;
    block->mpAllNext = mpAllBlocks;
    mpAllBlocks = block;
    const uint32_t first = kFirstChunk * ((1u << chunk) - 1);
    mChunks[chunk].load(std::memory_order_relaxed)[index - first] = block;
    mCarved.store(index + 1, std::memory_order_relaxed);
    return block;
}

void BlockPool::Release(void (*destroy)(void*))
{
    ScopedLock<AtomicLock> hold(mLock);
    if (!mArenaSetUp) {
        return;
    }
    if (destroy != nullptr) {
        for (Trailer* t = mpAllBlocks; t != nullptr; t = t->mpAllNext) {
            if (t->mInitialised.load(std::memory_order_relaxed) != 0) {
                destroy(PayloadOf(t));
            }
        }
    }
    auto* arena = std::launder(reinterpret_cast<Arena*>(mArenaStorage));
    arena->Clear();
    arena->~Arena();
    mArenaSetUp = false;
    for (auto& chunk : mChunks) {
        ::zq::Free(chunk.exchange(nullptr, std::memory_order_relaxed));
    }
    mpAllBlocks = nullptr;
    mFreeHead.store(0, std::memory_order_relaxed);
    mCarved.store(0, std::memory_order_relaxed);
}

} // namespace zq::thalo
