// Range arithmetic and per-frame memory shared by vertex and index buffers.
#include "zq/vireo/GeometryBuffer.h"

#include "zq/vireo/Renderer.h"

#include <algorithm>
#include <new>

namespace zq::vireo {

void BufferRange::Widen(int32_t first, int32_t count)
{
    if (mCount == 0) {
        mFirst = first;
        mCount = count;
        return;
    }
    const int64_t begin = std::min<int64_t>(mFirst, first);
    const int64_t end = std::max<int64_t>(int64_t{mFirst} + mCount, int64_t{first} + count);
    mFirst = static_cast<int32_t>(begin);
    mCount = static_cast<int32_t>(end - begin);
}

bool BufferRange::Overlaps(int32_t first, int32_t count) const
{
    if (mCount == 0 || count == 0) {
        return false;
    }
    return int64_t{first} < int64_t{mFirst} + mCount && int64_t{mFirst} < int64_t{first} + count;
}

namespace detail {

uint32_t NextTransientSequence()
{
    // Update side only.
    static int32_t sFrame = -1;
    static uint32_t sNext = 0;
    const int32_t frame = Renderer::GetFrameNumber();
    if (frame != sFrame) {
        sFrame = frame;
        sNext = 0;
    }
    return sNext++;
}

uint8_t* AllocateTransientMemory(uint64_t bytes)
{
    const uint64_t rounded = (bytes + 63) & ~uint64_t(63);
    return static_cast<uint8_t*>(Renderer::AllocFrameScratch(static_cast<size_t>(rounded), 64));
}

BufferRange* AllocatePendingRange(const BufferRange& range)
{
    return ::new (Renderer::AllocFrameScratch(sizeof(BufferRange), alignof(BufferRange))) BufferRange(range);
}

} // namespace detail
} // namespace zq::vireo
