// Bump allocation, growth and the in-order walk of a recorded command list.
#include "zq/vireo/RenderCommandQueue.h"

#include "zq/Alloc.h"
#include "zq/Assert.h"

#include <cstdint>
#include <cstring>

namespace zq::vireo {

RenderCommandQueue::RenderCommandQueue(const char* name, int32_t capacity)
    : mName(name), mCapacity(capacity > 0 ? capacity : 0)
{
    // A zero-sized first buffer still gets a distinct aligned block; the first record grows it.
    mpStart =
        static_cast<uint8_t*>(AllocAligned(mCapacity > 0 ? static_cast<size_t>(mCapacity) : 16, kPayloadAlignment));
    mpWrite = mpStart;
}

RenderCommandQueue::~RenderCommandQueue()
{
    FreeAligned(mpStart);
}

void* RenderCommandQueue::Allocate(uint32_t size, ExecuteFn execute, uint32_t* outOffset)
{
    const uint32_t recordSize = size + ((0u - size) & 7u);
    uintptr_t write = reinterpret_cast<uintptr_t>(mpWrite);
    const uint32_t gap = static_cast<uint32_t>(PayloadAfter(write) - kHeaderSize - write);
    const uint64_t needed = uint64_t(recordSize) + gap + kHeaderSize;
    if (write - reinterpret_cast<uintptr_t>(mpStart) + needed > static_cast<uint64_t>(mCapacity)) {
        Grow(static_cast<uint32_t>(needed));
        write = reinterpret_cast<uintptr_t>(mpWrite);
    }
    auto* payload = reinterpret_cast<uint8_t*>(PayloadAfter(write));
    uint8_t* header = payload - kHeaderSize;
    std::memcpy(header, &recordSize, sizeof(recordSize));
    std::memcpy(header + 8, &execute, sizeof(execute));
    mpWrite = payload + recordSize;
    ++mCount;
    if (outOffset != nullptr) {
        *outOffset = static_cast<uint32_t>(payload - mpStart);
    }
    return payload;
}

void RenderCommandQueue::Grow(uint32_t needed)
{
    const int64_t scaled = static_cast<int64_t>(static_cast<float>(mCapacity) * 1.3f);
    const int64_t byRecords = int64_t(mCapacity) + int64_t(needed) * 10;
    const int64_t capacity = scaled > byRecords ? scaled : byRecords;
    ZQ_ASSERT(capacity <= INT32_MAX);
    auto* buffer = static_cast<uint8_t*>(AllocAligned(static_cast<size_t>(capacity), kPayloadAlignment));
    const size_t used = static_cast<size_t>(mpWrite - mpStart);
    if (mCapacity > 0) {
        std::memcpy(buffer, mpStart, static_cast<size_t>(mCapacity));
    }
    FreeAligned(mpStart);
    mpStart = buffer;
    mpWrite = buffer + used;
    mCapacity = static_cast<int32_t>(capacity);
}

void RenderCommandQueue::Execute()
{
    // Offsets, not addresses: a command may record onto this queue and move its buffer.
    size_t position = 0;
    while (position < static_cast<size_t>(mpWrite - mpStart)) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(mpStart);
        const size_t payloadOffset = PayloadAfter(base + position) - base;
        uint8_t* payload = mpStart + payloadOffset;
        uint32_t recordSize;
        ExecuteFn execute;
        std::memcpy(&recordSize, payload - kHeaderSize, sizeof(recordSize));
        std::memcpy(&execute, payload - 8, sizeof(execute));
        execute(payload);
        position = payloadOffset + recordSize;
    }
    Reset();
}

void RenderCommandQueue::Reset()
{
    mpWrite = mpStart;
    mCount = 0;
}

} // namespace zq::vireo
