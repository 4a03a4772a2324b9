// What vertex and index buffers share: usage flags, lock modes, the dirty/pending range rules and the draw handle.
#pragma once

#include "zq/AtomicLock.h"
#include "zq/CompressedBuffer.h"
#include "zq/RefCounted.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace zq::vireo {

// Usage flags of vertex and index buffers.
enum BufferFlag : uint32_t
{
    kBufferKeepCpuCopy = 1,   // the CPU copy survives uploads, so the buffer can be read back
    kBufferUploadChanges = 2, // written ranges reach the device at the first draw of a frame
    kBufferTransient = 4,     // no persistent data: each lock writes frame memory
    kBufferDefaultFlags = kBufferUploadChanges,
};

// Lock modes.
enum BufferLockMode : uint32_t
{
    kLockRead = 1,
    kLockWrite = 2,
    kLockNewFormat = 8,  // vertex buffers only, and only as kLockWrite | kLockNewFormat
    kLockTransient = 16, // added to the mode of a transient lock
};

// A range of vertices or indices; count 0 is empty.
struct BufferRange
{
    int32_t mFirst = 0;
    int32_t mCount = 0;

    bool IsEmpty() const { return mCount == 0; }
    // The smallest range covering both; widening an empty range sets it.
    void Widen(int32_t first, int32_t count);
    bool Overlaps(int32_t first, int32_t count) const;
};

// What the device draws a buffer from in one frame: persistent data (kept alive until the
// frame has executed) or a transient upload's result. Lives in frame memory.
struct BufferHandle
{
    RefCounted* mpData = nullptr;        // VertexBufferData or IndexBufferData; null when transient
    const void* mpDeclaration = nullptr; // vertex buffers: the VertexDeclaration drawn with
    int32_t mIndexType = 0;              // index buffers
    int32_t mCount = 0;                  // vertices or indices
    uint32_t mSequence = 0;              // transient: the handle's number within its frame
    uint64_t mUpload = 0;                // transient: what the device's upload returned
    uint32_t mFlags = 0;                 // bit 6: steps once per instance (combined vertex buffers)
};

// The CPU side shared by vertex and index data objects: the CPU copy, the range written since
// the last upload, the number of unexecuted frames that queued an upload, and the spin lock
// that guards the CPU copy against the render thread's upload and clearing.
class BufferDataBase : public RefCounted
{
public:
    CompressedBuffer& GetCpuCopy() { return mCpuCopy; }
    BufferRange& GetDirty() { return mDirty; }
    std::atomic<int32_t>& GetInFlight() { return mInFlight; }
    AtomicLock& GetSpinLock() { return mSpinLock; }
    int32_t GetCount() const { return mCount; }

protected:
    BufferDataBase(int32_t count, const CompressedBuffer& bytes) : mCount(count), mCpuCopy(bytes) {}

    int32_t mCount = 0;
    CompressedBuffer mCpuCopy;
    BufferRange mDirty;
    std::atomic<int32_t> mInFlight{0};
    AtomicLock mSpinLock;
};

// The per-frame bookkeeping of one buffer (update side): the frame its draw handle was made
// for, that handle, and the range whose upload that frame queued, with the data it reads.
class BufferFrameState
{
public:
    // Whether a write lock of [first, first + count) may write `data` in place: it holds a
    // CPU copy and no frame may be reading it, except this frame's own queued upload of a
    // range the lock does not touch.
    bool MayWriteInPlace(BufferDataBase* data, int32_t first, int32_t count) const;
    // After a write: widens this frame's queued range when it reads `data` (the upload has not
    // run yet), otherwise the data's dirty range.
    void RecordWrite(BufferDataBase* data, int32_t first, int32_t count);
    // The first draw of a frame: marks the frame, queues `upload` of the dirty range when the
    // flags upload changes and the data is dirty, and makes the handle (keeping `data` alive
    // until the frame has executed). upload(range) receives the pending range in frame memory.
    template <class Upload>
    BufferHandle* MakePersistentHandle(BufferDataBase* data, uint32_t flags, Upload&& upload)
    {
        StartFrame();
        if (data == nullptr) {
            return mpHandle = nullptr;
        }
        if ((flags & kBufferUploadChanges) != 0 && data->GetDirty().mCount != 0) {
            QueueUpload(data);
            upload(mpPending);
        }
        return MakeHandle(data);
    }
    // The draw handle of the frame being recorded: the cached one; for a transient buffer the
    // handle `transient()` makes (null when it is not locked); otherwise a persistent handle.
    template <class Transient, class Upload>
    BufferHandle* GetResource(BufferDataBase* data, uint32_t flags, bool locked, Transient&& transient, Upload&& upload)
    {
        if (IsCurrent()) {
            return mpHandle;
        }
        if ((flags & kBufferTransient) != 0) {
            if (!locked) {
                return nullptr;
            }
            transient();
            return mpHandle;
        }
        return MakePersistentHandle(data, flags, upload);
    }
    // A transient upload of `count` (-1: lockedCount). False when this frame already has the
    // handle (its pending count was updated, the queued upload reads it when it runs); true
    // when a new handle and pending range were made and the caller must issue the upload.
    bool BeginTransient(int32_t count, int32_t lockedCount);

    bool IsCurrent() const;
    BufferHandle* GetHandle() const { return mpHandle; }
    BufferRange* GetPending() const { return mpPending; }
    // A transient lock makes the next draw upload.
    void Invalidate() { mFrameNumber = -1; }

private:
    void StartFrame();
    void QueueUpload(BufferDataBase* data);
    BufferHandle* MakeHandle(BufferDataBase* data);

    int32_t mFrameNumber = -1;
    BufferRange* mpPending = nullptr;
    BufferDataBase* mpPendingData = nullptr;
    BufferHandle* mpHandle = nullptr;
};

// Runs `work` on the render side: at once on the active render thread, otherwise as a resource
// command queued under the renderer's resource lock.
void RunOnRenderSide(std::function<void()> work);

// Render thread: uploads `data`'s dirty range at once through `upload(range)` (when the flags
// upload changes), then returns an uncached handle from the render arena.
BufferHandle* MakeRenderThreadHandle(BufferDataBase* data, uint32_t flags,
                                     const std::function<void(BufferRange*)>& upload);

// Stored bytes made plain: compressed ones are expanded once here, after the payload has
// proved to decode to the length it claims; bytes that do not decode give an empty buffer, so a
// false length never sizes an allocation or a vertex count.
CompressedBuffer ExpandStoredBytes(const CompressedBuffer& bytes);
// Whether a CPU copy holds at least `needed` plain bytes (a lock hands out nothing less).
bool HoldsPlainBytes(const CompressedBuffer& bytes, uint64_t needed);

// A persistent lock's range: false unless 0 <= first <= total and first + count <= total;
// count -1 becomes total - first.
bool ResolveLockRange(int32_t total, int32_t first, int32_t& count);
// Whether a buffer with `flags` serves a lock of `mode`: writes (read-writes only with a kept
// CPU copy) and, with a kept CPU copy, reads.
bool IsLockModeServed(uint32_t mode, uint32_t flags);
// Copy on write: fills a fresh CPU copy from the old one when the lock reads or covers only
// part of the buffer (the rest must survive); a whole-buffer write needs nothing.
void CopyForPartialWrite(const CompressedBuffer& old, CompressedBuffer& fresh, bool read, bool whole);

namespace detail {
// Update side: the next transient handle number of the frame being recorded (0, 1, ...).
uint32_t NextTransientSequence();
// Frame memory for `bytes`, rounded up to 64 and aligned to 64 (a transient lock's memory).
uint8_t* AllocateTransientMemory(uint64_t bytes);
// A {first, count} pair in frame memory.
BufferRange* AllocatePendingRange(const BufferRange& range);
} // namespace detail

} // namespace zq::vireo
