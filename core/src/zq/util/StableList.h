// A chunked list whose entries never move: chunk k holds 4 << k entries.
#pragma once

#include "zq/Alloc.h"
#include "zq/Assert.h"
#include "zq/AtomicLock.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

// Invariants:
// - Chunk k starts at index 4 * (2^k - 1); a stored entry keeps its address until it
//   is popped, so readers may iterate while another thread appends behind them.
// - The chunk table is a fixed array inside the list: growing never reallocates it,
//   so a reader never follows a freed table. Chunks are published before the count
//   that makes their entries visible.
// - Appends and pops take the list lock; readers take none and look only below the
//   count they read.

namespace zq::thalo {

template <class T>
class StableList
{
public:
    static constexpr uint32_t kMaxChunks = 29;
    static constexpr uint32_t kMaxIndex = 0x7FFFFFFB;

    StableList() = default;
    StableList(const StableList&) = delete;
    StableList& operator=(const StableList&) = delete;
    ~StableList()
    {
        PopBack(GetCount());
        for (auto& chunk : mChunks) {
            Free(chunk.exchange(nullptr, std::memory_order_relaxed));
        }
    }

    uint32_t GetCount() const { return mCount.load(std::memory_order_acquire); }
    uint32_t GetCapacity() const { return mCapacity; }
    uint32_t GetChunkCount() const { return mChunkCount; }

    // Any index below a count the caller read.
    T& operator[](uint32_t index) const
    {
        const uint32_t chunk = ChunkOf(index);
        return mChunks[chunk].load(std::memory_order_acquire)[index - FirstIndexOf(chunk)];
    }

    // Constructs an entry at the end; returns its index.
    template <class... Args>
    uint32_t EmplaceBack(Args&&... args)
    {
        ScopedLock<AtomicLock> hold(mLock);
        const uint32_t index = mCount.load(std::memory_order_relaxed);
        if (index == mCapacity) {
            if (index > kMaxIndex || mChunkCount == kMaxChunks) {
                ZQ_ASSERT(index <= kMaxIndex);
                std::abort();
            }
            const size_t entries = size_t{4} << mChunkCount;
            auto* chunk = static_cast<T*>(
                Alloc(entries * sizeof(T), "StableList", "StableList", "core/src/zq/util/StableList", 0));
            mChunks[mChunkCount].store(chunk, std::memory_order_release);
            mCapacity += static_cast<uint32_t>(entries);
            ++mChunkCount;
        }
        ::new (static_cast<void*>(&(*this)[index])) T(std::forward<Args>(args)...);
        mCount.store(index + 1, std::memory_order_release);
        return index;
    }

    // Destroys the last n entries (fewer when there are fewer). Chunks are kept.
    void PopBack(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            ScopedLock<AtomicLock> hold(mLock);
            const uint32_t count = mCount.load(std::memory_order_relaxed);
            if (count == 0) {
                return;
            }
            mCount.store(count - 1, std::memory_order_release);
            (*this)[count - 1].~T();
        }
    }

    static uint32_t ChunkOf(uint32_t index) { return 31 - std::countl_zero(index / 4 + 1); }
    static uint32_t FirstIndexOf(uint32_t chunk) { return 4 * ((1u << chunk) - 1); }

private:
    std::atomic<T*> mChunks[kMaxChunks] = {};
    uint32_t mChunkCount = 0;
    std::atomic<uint32_t> mCount{0};
    uint32_t mCapacity = 0;
    AtomicLock mLock; // guards appends, pops and growth
};

} // namespace zq::thalo
