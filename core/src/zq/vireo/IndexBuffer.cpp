// Index buffers: direct locks, copy on write, per-frame uploads of the written range and transient indices.
//
// The frame rules are those of vertex buffers: data that a frame in flight may still upload
// from is written in place only when that frame is the one being recorded and the lock lies
// outside its pending range.
#include "zq/vireo/IndexBuffer.h"

#include "zq/vireo/GeometryRecords.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace zq::vireo {

ZQ_REFLECT_DEFINE(IndexBuffer, "IndexBuffer")
{
    type.SetScriptName("IndexBuffer");
    type.mDbConstructor = [](reflect::DeserializationContext*,
                             const serialization::Object& record) -> Ref<reflect::Object> {
        return ReadIndexBuffer(record);
    };
}

int32_t GetIndexSize(int32_t indexType)
{
    switch (static_cast<VertexStreamElementType>(indexType)) {
    case VertexStreamElementType::U16:
        return 2;
    case VertexStreamElementType::U32:
        return 4;
    case VertexStreamElementType::UNDEFINED:
        return 1;
    default:
        return 0;
    }
}

namespace {

void RunIndexUpload(IndexBufferData* data, const BufferRange* range, uint32_t flags)
{
    BufferRange r{0, data->GetCount()};
    if (range != nullptr && range->mCount != 0) {
        r = *range;
    }
    const int32_t range2[2] = {r.mFirst, r.mCount};
    if (RendererAPI* device = RendererAPI::GetActive()) {
        device->InitIndexBuffer(data, range2, flags);
    }
    data->GetDirty() = {0, 0};
    if ((flags & kBufferKeepCpuCopy) == 0) {
        data->GetSpinLock().Lock();
        data->GetCpuCopy().Clear();
        data->GetSpinLock().Unlock();
    }
}

Ref<IndexBufferData> MakeData(int32_t count, int32_t indexType, const CompressedBuffer& bytes)
{
    RendererAPI* device = RendererAPI::GetActive();
    return device ? device->CreateIndexBufferData(count, indexType, bytes)
                  : new IndexBufferData(count, indexType, bytes);
}

} // namespace

void IndexBufferLock::Reset()
{
    mpOwner = nullptr;
    mView.Clear();
    mpFrameMemory = nullptr;
    mFirst = mBase = mCount = -1;
    mMode = ~0u;
    mSharedView = false;
}

IndexBuffer::IndexBuffer(int32_t count, int32_t indexType, const void* indices, uint32_t flags)
    : mIndexType(indexType), mFlags(flags)
{
    if ((flags & kBufferTransient) != 0) {
        return;
    }
    mData = CreateData(count);
    if (indices != nullptr) {
        mFlags = kBufferKeepCpuCopy | kBufferUploadChanges;
        IndexBufferLock* lock = Lock(kLockWrite, 0, -1);
        if (!lock->IsEmpty() && lock->GetData() != nullptr) {
            std::memcpy(lock->GetData(), indices, size_t(uint64_t(lock->mCount) * uint64_t(GetIndexSize(indexType))));
        }
        Unlock(lock, -1);
        mFlags = flags;
    }
}

IndexBuffer::~IndexBuffer() = default;

Ref<IndexBufferData> IndexBuffer::CreateData(int32_t count)
{
    const uint64_t bytes = uint64_t(std::max(count, 0)) * uint64_t(GetIndexSize(mIndexType));
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        return MakeData(0, mIndexType, CompressedBuffer());
    }
    return MakeData(count, mIndexType, CompressedBuffer(static_cast<uint32_t>(bytes)));
}

Ref<IndexBuffer> IndexBuffer::Create(int32_t count, int32_t indexType)
{
    return Ref<IndexBuffer>(new IndexBuffer(count, indexType, nullptr, kBufferDefaultFlags));
}

Ref<IndexBuffer> IndexBuffer::CreateFromIndices(int32_t count, int32_t indexType, const void* indices)
{
    return Ref<IndexBuffer>(new IndexBuffer(count, indexType, indices, kBufferDefaultFlags));
}

Ref<IndexBuffer> IndexBuffer::CreateTransient(int32_t indexType)
{
    return Ref<IndexBuffer>(new IndexBuffer(0, indexType, nullptr, kBufferTransient));
}

Ref<IndexBuffer> IndexBuffer::CreateFromData(int32_t count, int32_t indexType, const CompressedBuffer& bytes)
{
    Ref<IndexBuffer> buffer(new IndexBuffer());
    buffer->mIndexType = indexType;
    buffer->mFlags = kBufferDefaultFlags;
    // A stored count the bytes cannot hold is cut to what they hold, so nothing reads past them.
    const CompressedBuffer plain = ExpandStoredBytes(bytes);
    const int32_t size = GetIndexSize(indexType);
    if (count > 0 && size > 0 && uint64_t(count) * uint64_t(size) > plain.GetSize()) {
        count = static_cast<int32_t>(plain.GetSize() / uint32_t(size));
    }
    buffer->mData = MakeData(count, indexType, plain);
    if ((buffer->mFlags & kBufferUploadChanges) != 0) {
        buffer->mData->GetDirty() = {0, count};
    }
    return buffer;
}

void IndexBuffer::SetFlags(uint32_t flags)
{
    if ((mFlags & kBufferTransient) == 0) {
        mFlags = flags;
    }
}

IndexBufferLock* IndexBuffer::Lock(uint32_t mode, int32_t first, int32_t count)
{
    if (!mpLock) {
        mpLock = std::make_unique<IndexBufferLock>();
    }
    IndexBufferLock& lock = *mpLock;
    if (mLocked) {
        return &lock;
    }
    const int32_t size = GetIndexSize(mIndexType);
    if ((mFlags & kBufferTransient) != 0) {
        if (count < 0 || (mode & kLockRead) != 0 || first != 0) {
            return &lock;
        }
        lock.mpFrameMemory = detail::AllocateTransientMemory(uint64_t(count) * uint64_t(size));
        lock.mpOwner = this;
        lock.mIndexType = mIndexType;
        lock.mFirst = 0;
        lock.mBase = 0;
        lock.mCount = count;
        lock.mMode = mode | kLockTransient;
        mLocked = true;
        mFrame.Invalidate();
        return &lock;
    }
    if (!mData) {
        return &lock;
    }
    const int32_t indexCount = mData->GetCount();
    if (!ResolveLockRange(indexCount, first, count)) {
        return &lock;
    }
    const bool write = (mode & kLockWrite) != 0;
    const bool read = (mode & kLockRead) != 0;
    if (!IsLockModeServed(mode, mFlags)) {
        return &lock;
    }
    if (write) {
        IndexBufferData* data = mData.Get();
        data->GetSpinLock().Lock();
        const bool inPlace = mFrame.MayWriteInPlace(data, first, count);
        if (!inPlace) {
            Ref<IndexBufferData> fresh = CreateData(indexCount);
            const CompressedBuffer& old = data->GetCpuCopy();
            CopyForPartialWrite(old, fresh->GetCpuCopy(), read, first == 0 && count == indexCount);
            fresh->GetDirty() = {0, indexCount};
            data->GetSpinLock().Unlock();
            mData = fresh;
            mData->GetSpinLock().Lock();
        }
        mData->GetCpuCopy().MakeOwned();
        mData->GetSpinLock().Unlock();
    } else {
        mData->GetSpinLock().Lock();
        mData->GetCpuCopy().DecompressInPlace();
        mData->GetSpinLock().Unlock();
    }
    if (!HoldsPlainBytes(mData->GetCpuCopy(), uint64_t(first + count) * uint64_t(size))) {
        return &lock;
    }
    lock.mView = mData->GetCpuCopy();
    lock.mSharedView = true;
    lock.mpOwner = this;
    lock.mIndexType = mIndexType;
    lock.mFirst = first;
    lock.mBase = 0;
    lock.mCount = count;
    lock.mMode = mode;
    mLocked = true;
    return &lock;
}

void IndexBuffer::Unlock(IndexBufferLock* lock, int32_t count)
{
    if (!mLocked || lock == nullptr || lock != mpLock.get() || lock->mpOwner != this) {
        return;
    }
    if (count == -1 || count > lock->mCount) {
        count = lock->mCount;
    }
    if (count >= 1 && (lock->mMode & kLockWrite) != 0) {
        if ((mFlags & kBufferTransient) != 0) {
            TransientUpload(count);
        } else {
            mFrame.RecordWrite(mData.Get(), lock->mFirst, count);
        }
    }
    mLocked = false;
    lock->Reset();
}

void IndexBuffer::UploadChanges(BufferRange* range)
{
    RunOnRenderSide([data = mData, range, flags = mFlags] { RunIndexUpload(data.Get(), range, flags); });
    mData->GetDirty() = {0, 0};
}

BufferHandle* IndexBuffer::GetResource()
{
    BufferHandle* handle = mFrame.GetResource(
        mData.Get(), mFlags, mLocked, [this] { TransientUpload(mpLock->mCount); },
        [this](BufferRange* range) { UploadChanges(range); });
    if (handle != nullptr) {
        handle->mIndexType = mIndexType;
    }
    return handle;
}

void IndexBuffer::TransientUpload(int32_t count)
{
    if (!mFrame.BeginTransient(count, mpLock->mCount)) {
        return;
    }
    BufferHandle* handle = mFrame.GetHandle();
    handle->mIndexType = mIndexType;
    RunOnRenderSide(
        [handle, pending = mFrame.GetPending(), memory = mpLock->mpFrameMemory, size = GetIndexSize(mIndexType)] {
            if (RendererAPI* device = RendererAPI::GetActive()) {
                const uint64_t bytes = uint64_t(std::max(pending->mCount, 0)) * uint64_t(size);
                handle->mUpload = device->UploadIndexBuffer(handle->mSequence, memory, static_cast<uint32_t>(bytes));
            }
        });
}

BufferHandle* IndexBuffer::GetRenderThreadResource()
{
    BufferHandle* handle =
        MakeRenderThreadHandle(mData.Get(), mFlags, [this](BufferRange* range) { UploadChanges(range); });
    if (handle != nullptr) {
        handle->mIndexType = mIndexType;
    }
    return handle;
}

} // namespace zq::vireo
