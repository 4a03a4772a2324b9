// Index buffers: indices written through direct locks on the update side and handed to the device once per frame.
#pragma once

#include "zq/reflect/Reflect.h"
#include "zq/vireo/GeometryBuffer.h"
#include "zq/vireo/RenderEnums.h"

#include <memory>

namespace zq::vireo {

// Bytes per index: U16 2, U32 4, UNDEFINED 1; every other type 0.
int32_t GetIndexSize(int32_t indexType);

// The device-side storage of an index buffer; each back end may derive its own.
class IndexBufferData : public BufferDataBase
{
public:
    IndexBufferData(int32_t count, int32_t indexType, const CompressedBuffer& bytes)
        : BufferDataBase(count, bytes), mIndexType(indexType)
    {}

    int32_t GetIndexType() const { return mIndexType; }
    int32_t GetIndexSize() const { return vireo::GetIndexSize(mIndexType); }

private:
    int32_t mIndexType;
};

// The record of an open lock. The caller writes at GetData() + first x index size.
struct IndexBufferLock
{
    class IndexBuffer* mpOwner = nullptr;
    CompressedBuffer mView;
    uint8_t* mpFrameMemory = nullptr; // transient locks
    int32_t mIndexType = 0;
    int32_t mFirst = -1;
    int32_t mBase = -1;
    int32_t mCount = -1;
    uint32_t mMode = ~0u;
    bool mSharedView = false;

    uint8_t* GetData() { return mpFrameMemory ? mpFrameMemory : mView.GetMutableData(); }
    bool IsEmpty() const { return mpOwner == nullptr; }
    void Reset();
};

// Threads as for vertex buffers: locks, unlocks and handles on the update thread, uploads on
// the render thread.
class IndexBuffer : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(IndexBuffer, reflect::Object)

    IndexBuffer() = default;
    // Zero-filled data unless transient; given indices are written through a lock.
    IndexBuffer(int32_t count, int32_t indexType, const void* indices, uint32_t flags);
    ~IndexBuffer() override;

    // Default flags and a clean range: nothing is uploaded until indices are written.
    static Ref<IndexBuffer> Create(int32_t count, int32_t indexType);
    static Ref<IndexBuffer> CreateFromIndices(int32_t count, int32_t indexType, const void* indices);
    static Ref<IndexBuffer> CreateTransient(int32_t indexType);
    // Over existing bytes; the whole buffer is dirty. Bytes shorter than count x index size
    // refuse every lock that would reach past them (the count is cut to what the bytes hold).
    static Ref<IndexBuffer> CreateFromData(int32_t count, int32_t indexType, const CompressedBuffer& bytes);

    int32_t GetIndexCount() const { return mData ? mData->GetCount() : 0; }
    int32_t GetIndexType() const { return mIndexType; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags);
    bool IsLocked() const { return mLocked; }
    IndexBufferData* GetData() const { return mData.Get(); }

    IndexBufferLock* Lock(uint32_t mode, int32_t first, int32_t count);
    void Unlock(IndexBufferLock* lock, int32_t count = -1);

    BufferHandle* GetResource();
    BufferHandle* GetRenderThreadResource();

private:
    Ref<IndexBufferData> CreateData(int32_t count);
    void UploadChanges(BufferRange* range);
    void TransientUpload(int32_t count);

    std::unique_ptr<IndexBufferLock> mpLock;
    BufferFrameState mFrame;
    Ref<IndexBufferData> mData;
    int32_t mIndexType = 0;
    uint32_t mFlags = 0;
    bool mLocked = false;
};

} // namespace zq::vireo
