// A recorded command list: bump-allocated records (header + payload) replayed once, in order.
#pragma once

#include "zq/RefCounted.h"

#include <cstdint>
#include <string>

namespace zq::vireo {

// Record framing, repeated until the write position:
//   gap (0 to 15 bytes, unwritten) | header (16 bytes) | payload (size rounded up to 8)
// The header's first 4 bytes hold the payload size, its last 8 the execute function; bytes
// 4 to 7 are not written. The payload starts at the first 16-byte boundary at least 16 bytes
// past the previous write position, so the reader finds every record by the same rule and
// records need no links.
//
// A payload owns what it holds: its execute function performs the command and releases the
// payload's resources. There is no separate destructor pass; a queue destroyed with records
// still in it drops them unexecuted (only at shut-down).
//
// One thread at a time: the recording render queue belongs to the update thread, the
// recording resource queue is shared under the renderer's resource lock, an executing queue
// belongs to the render side.
class RenderCommandQueue : public RefCounted
{
public:
    using ExecuteFn = void (*)(void* payload);

    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kPayloadAlignment = 16;

    // name: "renderQueue" or "resourceQueue"; capacity: the first buffer's size in bytes.
    RenderCommandQueue(const char* name, int32_t capacity);
    ~RenderCommandQueue() override;
    RenderCommandQueue(const RenderCommandQueue&) = delete;
    RenderCommandQueue& operator=(const RenderCommandQueue&) = delete;

    // Reserves one record and returns its uninitialised payload (16-byte aligned) for the
    // caller to construct in place. Never refuses: a full buffer grows by at least 30% and at
    // least ten records of this size, keeping the offsets (not the addresses) of earlier
    // payloads. outOffset, when given, receives the payload's offset from the buffer start.
    void* Allocate(uint32_t size, ExecuteFn execute, uint32_t* outOffset = nullptr);

    // Calls every record's execute function once, in allocation order, then empties the
    // queue; the buffer keeps its capacity. Records allocated on this queue by an executing
    // command run in the same walk.
    void Execute();

    // Forgets the records without executing them (their payloads are not released).
    void Reset();

    const std::string& GetName() const { return mName; }
    int32_t GetCount() const { return mCount; }
    int32_t GetCapacity() const { return mCapacity; }
    bool IsEmpty() const { return mpWrite == mpStart; }
    const uint8_t* GetStart() const { return mpStart; }
    const uint8_t* GetWrite() const { return mpWrite; }
    uint32_t GetUsedBytes() const { return static_cast<uint32_t>(mpWrite - mpStart); }

    // The payload that follows write position `position` (the framing rule above).
    static uintptr_t PayloadAfter(uintptr_t position) { return (position + 31) & ~uintptr_t(15); }

private:
    void Grow(uint32_t needed);

    std::string mName;
    int32_t mCount = 0;
    uint8_t* mpStart = nullptr;
    uint8_t* mpWrite = nullptr;
    int32_t mCapacity = 0;
};

} // namespace zq::vireo
