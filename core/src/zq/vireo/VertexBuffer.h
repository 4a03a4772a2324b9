// Vertex buffers: vertices written through locks on the update side and handed to the device once per frame.
#pragma once

#include "zq/reflect/Reflect.h"
#include "zq/vireo/GeometryBuffer.h"
#include "zq/vireo/VertexDeclaration.h"

#include <memory>
#include <vector>

namespace zq::vireo {

class VertexBuffer;

// The device-side storage of a vertex buffer; each back end may derive its own. The CPU copy
// holds count x stride bytes in the declaration; the scale/bias table has one entry more than
// the declaration's highest entry number (none when it uses no entry).
class VertexBufferData : public BufferDataBase
{
public:
    VertexBufferData(const VertexDeclaration* declaration, int32_t count, const CompressedBuffer& bytes,
                     VertexBuffer* owner);

    const VertexDeclaration* GetDeclaration() const { return mpDeclaration; }
    VertexBuffer* GetOwner() const { return mpOwner; }
    // The declaration's stride, or 1 without a declaration.
    int32_t GetStride() const;
    ScaleBias* GetScaleBiasTable() { return mScaleBias.get(); }
    int32_t GetScaleBiasTableSize() const { return mScaleBiasCount; }

private:
    const VertexDeclaration* mpDeclaration;
    VertexBuffer* mpOwner;
    std::unique_ptr<ScaleBias[]> mScaleBias;
    int32_t mScaleBiasCount = 0;
};

// The record a buffer hands out while locked. The caller writes at GetData() + first x stride
// (stride of the lock's declaration). An empty record (refused lock) has no memory and -1 fields.
struct VertexBufferLock
{
    VertexBuffer* mpOwner = nullptr;
    ScaleBias* mpScaleBias = nullptr;
    CompressedBuffer mView;           // direct: shares the CPU copy; converted: a temporary
    uint8_t* mpFrameMemory = nullptr; // transient locks
    const VertexDeclaration* mpDeclaration = nullptr;
    int32_t mBase = -1;  // buffer vertex at which the memory begins (converted locks)
    int32_t mFirst = -1; // first locked vertex, counted from the memory's start
    int32_t mCount = -1;
    uint32_t mMode = ~0u;
    bool mSharedView = false;
    std::vector<ScaleBias> mTable; // the scale/bias table of a converted or transient lock

    uint8_t* GetData() { return mpFrameMemory ? mpFrameMemory : mView.GetMutableData(); }
    bool IsEmpty() const { return mpOwner == nullptr; }
    void Reset();
};

// Locks, unlocks, draw handles and flag changes run on the update thread; uploads run on the
// render thread (at once on the active render thread, otherwise as resource commands). Data a
// frame in flight may read is never written in place: a locker copies it first.
class VertexBuffer : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(VertexBuffer, reflect::Object)

    // The factory's empty buffer: flags 0, no data.
    VertexBuffer() = default;
    // Over existing bytes (count = size / stride; the byte size without a declaration); flags 0
    // means the default. The whole buffer is dirty.
    VertexBuffer(const VertexDeclaration* declaration, const CompressedBuffer& bytes, uint32_t flags);
    ~VertexBuffer() override;

    // Default flags; zero-filled data, all dirty.
    static Ref<VertexBuffer> Create(const VertexDeclaration* declaration, int32_t count);
    static Ref<VertexBuffer> CreateTransient(const VertexDeclaration* declaration);

    const VertexDeclaration* GetVertexDeclaration() const { return mpDeclaration; }
    int32_t GetVertexCount() const { return mData ? mData->GetCount() : 0; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags);
    bool IsLocked() const { return mLocked; }
    VertexBufferData* GetData() const { return mData.Get(); }

    // Count -1: up to the last vertex. A refused lock returns the record empty.
    VertexBufferLock* Lock(const VertexDeclaration* declaration, uint32_t mode, int32_t first, int32_t count);
    // Count -1: the locked count. A foreign or stale record does nothing.
    void Unlock(VertexBufferLock* lock, int32_t count = -1);

    // The handle for the current frame; null for a transient buffer neither locked nor
    // unlocked this frame. The first call of a frame queues the upload of the dirty range.
    BufferHandle* GetResource();
    // Render thread: uploads pending changes at once; an uncached handle in the render arena.
    BufferHandle* GetRenderThreadResource();

private:
    Ref<VertexBufferData> CreateData(const VertexDeclaration* declaration, int32_t count);
    void UploadChanges(BufferRange* range);
    void TransientUpload(int32_t count);
    void FillConvertedLock(VertexBufferLock& lock, bool read);

    BufferFrameState mFrame;
    Ref<VertexBufferData> mData;
    const VertexDeclaration* mpDeclaration = nullptr;
    std::unique_ptr<VertexBufferLock> mpLock;
    uint32_t mFlags = 0;
    bool mLocked = false;
};

// Several vertex buffers drawn together, e.g. one stepping per vertex and one per instance.
// Update side, like its members.
class MultipleVertexBuffers : public RefCounted
{
public:
    struct Member
    {
        Ref<VertexBuffer> mBuffer;
        int32_t mStep = 0; // 1: advances once per instance
    };
    static constexpr uint32_t kHandlePerInstance = 0x40;

    // The combined declaration is laid out automatically from every member's streams in
    // member order, each stream numbered by its position (bit 7 set for per-instance members).
    explicit MultipleVertexBuffers(std::vector<Member> members);

    const VertexDeclaration* GetDeclaration() const { return mpDeclaration; }
    int32_t GetMemberCount() const { return static_cast<int32_t>(mMembers.size()); }

    // The handle for this frame (cached when made without offsets); null when a member has
    // none. `offsets`, when given, holds one start offset per member.
    struct Handle
    {
        const VertexDeclaration* mpDeclaration = nullptr;
        BufferHandle** mpMembers = nullptr;
        uint32_t* mpOffsets = nullptr;
        int32_t mMemberCount = 0;
        int32_t mInstanceCount = 1;
    };
    Handle* GetResource(const uint32_t* offsets, int32_t instanceCount);

private:
    std::vector<Member> mMembers;
    const VertexDeclaration* mpDeclaration = nullptr;
    int32_t mFrameNumber = -1;
    Handle* mpHandle = nullptr;
};

} // namespace zq::vireo
