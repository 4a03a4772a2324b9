// Vertex buffers: locks (direct, converted, transient, new format), copy on write, per-frame uploads and flags.
//
// Invariants:
// - Data a frame in flight may still upload from is written in place only when that frame is
//   the one being recorded and the written range lies outside its pending range; otherwise the
//   locker works on a fresh copy.
#include "zq/vireo/VertexBuffer.h"

#include "zq/vireo/GeometryRecords.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"
#include "zq/vireo/VertexConversion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace zq::vireo {

ZQ_REFLECT_DEFINE(VertexBuffer, "VertexBuffer")
{
    type.SetScriptName("VertexBuffer");
    type.mDbConstructor = [](reflect::DeserializationContext*,
                             const serialization::Object& record) -> Ref<reflect::Object> {
        return ReadVertexBuffer(record);
    };
}

namespace {

// Render side: uploads `range` of `data` (all of it when null or empty), then drops the CPU
// copy unless the buffer keeps it.
void RunVertexUpload(VertexBufferData* data, const BufferRange* range, uint32_t flags)
{
    RendererAPI* device = RendererAPI::GetActive();
    BufferRange r{0, data->GetCount()};
    if (range != nullptr && range->mCount != 0) {
        r = *range;
    }
    const int32_t stride = data->GetStride();
    data->GetSpinLock().Lock();
    CompressedBuffer& cpu = data->GetCpuCopy();
    const uint8_t* bytes = cpu.GetData();
    uint64_t held = cpu.GetSize();
    if (bytes == nullptr && held != 0) {
        // Expanded only once the payload has proved to decode to its claimed length.
        const CompressedBuffer plain = ExpandStoredBytes(cpu);
        held = plain.GetSize();
        auto* expanded = static_cast<uint8_t*>(Renderer::AllocRenderScratch(std::max<uint64_t>(held, 1), 16));
        if (held != 0) {
            std::memcpy(expanded, plain.GetData(), held);
        }
        bytes = held != 0 ? expanded : nullptr;
    }
    // A range beyond the bytes held is clamped rather than read past.
    const uint64_t begin = std::min<uint64_t>(uint64_t(std::max(r.mFirst, 0)) * uint64_t(stride), held);
    const int32_t range2[2] = {r.mFirst, r.mCount};
    if (device != nullptr) {
        device->InitVertexBuffer(data, range2, bytes ? bytes + begin : nullptr, flags);
    }
    if ((flags & kBufferKeepCpuCopy) == 0) {
        cpu.Clear();
    }
    data->GetSpinLock().Unlock();
}

} // namespace

// ---- Data ----

VertexBufferData::VertexBufferData(const VertexDeclaration* declaration, int32_t count, const CompressedBuffer& bytes,
                                   VertexBuffer* owner)
    : BufferDataBase(count, bytes), mpDeclaration(declaration), mpOwner(owner)
{
    if (declaration != nullptr && declaration->GetScaleBiasCount() != 0) {
        mScaleBiasCount = declaration->GetMaxScaleBiasIndex() + 1;
        mScaleBias = std::make_unique<ScaleBias[]>(static_cast<size_t>(std::max(mScaleBiasCount, 1)));
    }
}

int32_t VertexBufferData::GetStride() const
{
    return mpDeclaration ? mpDeclaration->GetStride() : 1;
}

void VertexBufferLock::Reset()
{
    mpOwner = nullptr;
    mpScaleBias = nullptr;
    mView.Clear();
    mpFrameMemory = nullptr;
    mpDeclaration = nullptr;
    mBase = mFirst = mCount = -1;
    mMode = ~0u;
    mSharedView = false;
    mTable.clear();
}

// ---- Construction ----

VertexBuffer::VertexBuffer(const VertexDeclaration* declaration, const CompressedBuffer& bytes, uint32_t flags)
    : mpDeclaration(declaration), mFlags(flags == 0 ? kBufferDefaultFlags : flags)
{
    const CompressedBuffer plain = ExpandStoredBytes(bytes);
    int32_t count = 0;
    if (declaration == nullptr) {
        count = static_cast<int32_t>(std::min<uint32_t>(plain.GetSize(), std::numeric_limits<int32_t>::max()));
    } else if (declaration->GetStride() > 0) {
        count = static_cast<int32_t>(plain.GetSize() / static_cast<uint32_t>(declaration->GetStride()));
    }
    RendererAPI* device = RendererAPI::GetActive();
    mData = device ? device->CreateVertexBufferData(declaration, count, plain, this)
                   : new VertexBufferData(declaration, count, plain, this);
    mData->GetDirty() = {0, count};
}

VertexBuffer::~VertexBuffer() = default;

Ref<VertexBufferData> VertexBuffer::CreateData(const VertexDeclaration* declaration, int32_t count)
{
    const uint64_t bytes = uint64_t(std::max(count, 0)) * uint64_t(declaration ? declaration->GetStride() : 1);
    CompressedBuffer zeros(bytes <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(bytes) : 0u);
    RendererAPI* device = RendererAPI::GetActive();
    Ref<VertexBufferData> data = device ? device->CreateVertexBufferData(declaration, count, zeros, this)
                                        : new VertexBufferData(declaration, count, zeros, this);
    data->GetDirty() = {0, count};
    return data;
}

Ref<VertexBuffer> VertexBuffer::Create(const VertexDeclaration* declaration, int32_t count)
{
    Ref<VertexBuffer> buffer(new VertexBuffer());
    buffer->mpDeclaration = declaration;
    buffer->mFlags = kBufferDefaultFlags;
    buffer->mData = buffer->CreateData(declaration, count);
    return buffer;
}

Ref<VertexBuffer> VertexBuffer::CreateTransient(const VertexDeclaration* declaration)
{
    Ref<VertexBuffer> buffer(new VertexBuffer());
    buffer->mpDeclaration = declaration;
    buffer->mFlags = kBufferTransient;
    return buffer;
}

// ---- Locks ----

VertexBufferLock* VertexBuffer::Lock(const VertexDeclaration* declaration, uint32_t mode, int32_t first, int32_t count)
{
    if (!mpLock) {
        mpLock = std::make_unique<VertexBufferLock>();
    }
    VertexBufferLock& lock = *mpLock;
    if (mLocked) {
        return &lock;
    }

    if ((mFlags & kBufferTransient) != 0) {
        const bool sameOrNew = (mode & kLockNewFormat) != 0 || declaration == mpDeclaration;
        if (count < 0 || (mode & kLockRead) != 0 || first != 0 || !sameOrNew || declaration == nullptr) {
            return &lock;
        }
        const uint64_t bytes = uint64_t(count) * uint64_t(declaration->GetStride());
        lock.mpFrameMemory = detail::AllocateTransientMemory(bytes);
        if (declaration->GetScaleBiasCount() != 0) {
            lock.mTable.assign(static_cast<size_t>(declaration->GetMaxScaleBiasIndex() + 1), ScaleBias());
            lock.mpScaleBias = lock.mTable.data();
        }
        lock.mpOwner = this;
        lock.mpDeclaration = declaration;
        lock.mBase = 0;
        lock.mFirst = 0;
        lock.mCount = count;
        lock.mMode = mode | kLockTransient;
        mLocked = true;
        mFrame.Invalidate();
        return &lock;
    }

    if (!mData) {
        return &lock;
    }
    const int32_t vertexCount = mData->GetCount();
    if (!ResolveLockRange(vertexCount, first, count)) {
        return &lock;
    }
    if ((mode & kLockNewFormat) != 0) {
        if (mode != (kLockWrite | kLockNewFormat) || first != 0 || count != vertexCount || declaration == nullptr ||
            mpDeclaration == nullptr) {
            return &lock;
        }
    }
    const bool write = (mode & kLockWrite) != 0;
    const bool read = (mode & kLockRead) != 0;
    if (!IsLockModeServed(mode, mFlags)) {
        return &lock;
    }
    if (declaration == nullptr) {
        declaration = mData->GetDeclaration();
    }
    // A converted lock's memory must be addressable in 32 bits like every CPU copy.
    if (declaration != nullptr &&
        uint64_t(count) * uint64_t(std::max(declaration->GetStride(), 0)) > std::numeric_limits<uint32_t>::max()) {
        return &lock;
    }

    if (mode == (kLockWrite | kLockNewFormat)) {
        mData = CreateData(declaration, vertexCount);
    } else if (write) {
        VertexBufferData* data = mData.Get();
        data->GetSpinLock().Lock();
        const bool inPlace = mFrame.MayWriteInPlace(data, first, count);
        if (!inPlace) {
            Ref<VertexBufferData> fresh = CreateData(data->GetDeclaration(), vertexCount);
            const CompressedBuffer& old = data->GetCpuCopy();
            CopyForPartialWrite(old, fresh->GetCpuCopy(), read, first == 0 && count == vertexCount);
            if (data->GetScaleBiasTable() != nullptr && fresh->GetScaleBiasTable() != nullptr) {
                std::copy_n(data->GetScaleBiasTable(),
                            std::min(data->GetScaleBiasTableSize(), fresh->GetScaleBiasTableSize()),
                            fresh->GetScaleBiasTable());
            }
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
    if (!HoldsPlainBytes(mData->GetCpuCopy(), uint64_t(first + count) * uint64_t(mData->GetStride()))) {
        return &lock;
    }

    lock.mpOwner = this;
    lock.mpDeclaration = declaration;
    lock.mCount = count;
    lock.mMode = mode;
    if (declaration == mData->GetDeclaration()) {
        lock.mView = mData->GetCpuCopy();
        lock.mSharedView = true;
        lock.mpScaleBias = mData->GetScaleBiasTable();
        lock.mBase = 0;
        lock.mFirst = first;
    } else {
        lock.mBase = first;
        lock.mFirst = 0;
        lock.mSharedView = false;
        FillConvertedLock(lock, read);
    }
    mLocked = true;
    return &lock;
}

void VertexBuffer::FillConvertedLock(VertexBufferLock& lock, bool read)
{
    const VertexDeclaration* declaration = lock.mpDeclaration;
    lock.mView = CompressedBuffer(static_cast<uint32_t>(uint64_t(lock.mCount) * uint64_t(declaration->GetStride())));
    if (declaration->GetScaleBiasCount() != 0) {
        lock.mTable.assign(static_cast<size_t>(declaration->GetMaxScaleBiasIndex() + 1), ScaleBias());
        lock.mpScaleBias = lock.mTable.data();
    }
    const VertexDeclaration* own = mData->GetDeclaration();
    if (!read || own == nullptr || lock.mCount < 1 || mData->GetCpuCopy().GetData() == nullptr) {
        return;
    }
    for (int32_t i = 0; i < declaration->GetStreamCount(); ++i) {
        const VertexStream& to = declaration->GetStream(i);
        if (const VertexStream* from = own->FindStream(to.mUsage, to.mIndex)) {
            CopyVertexStream(lock.mView.GetMutableData(), declaration, to, lock.mpScaleBias,
                             mData->GetCpuCopy().GetData(), own, *from, mData->GetScaleBiasTable(), lock.mBase, 0,
                             lock.mCount);
        }
    }
}

void VertexBuffer::Unlock(VertexBufferLock* lock, int32_t count)
{
    if (!mLocked || lock == nullptr || lock != mpLock.get() || lock->mpOwner != this) {
        return;
    }
    if (count == -1 || count > lock->mCount) {
        count = lock->mCount; // never more than was locked
    }
    if (count >= 1 && (lock->mMode & kLockWrite) != 0) {
        if ((mFlags & kBufferTransient) != 0) {
            TransientUpload(count);
        } else {
            if ((lock->mMode & kLockNewFormat) != 0 && lock->mpDeclaration != mpDeclaration) {
                mpDeclaration = lock->mpDeclaration;
            }
            const VertexDeclaration* own = mData->GetDeclaration();
            if (!lock->mSharedView && own != nullptr) {
                const VertexDeclaration* written = lock->mpDeclaration;
                for (int32_t i = 0; i < own->GetStreamCount(); ++i) {
                    const VertexStream& to = own->GetStream(i);
                    if (const VertexStream* from = written->FindStream(to.mUsage, to.mIndex)) {
                        CopyVertexStream(mData->GetCpuCopy().GetMutableData(), own, to, mData->GetScaleBiasTable(),
                                         lock->mView.GetData(), written, *from, lock->mpScaleBias, 0, lock->mBase,
                                         count);
                    }
                }
            }
            mFrame.RecordWrite(mData.Get(), lock->mBase + lock->mFirst, count);
        }
    }
    mLocked = false;
    lock->Reset();
}

// ---- Frames and uploads ----

void VertexBuffer::UploadChanges(BufferRange* range)
{
    RunOnRenderSide([data = mData, range, flags = mFlags] { RunVertexUpload(data.Get(), range, flags); });
    mData->GetDirty() = {0, 0};
}

BufferHandle* VertexBuffer::GetResource()
{
    BufferHandle* handle = mFrame.GetResource(
        mData.Get(), mFlags, mLocked, [this] { TransientUpload(mpLock->mCount); },
        [this](BufferRange* range) { UploadChanges(range); });
    if (handle != nullptr && (mFlags & kBufferTransient) == 0) {
        handle->mpDeclaration = mData->GetDeclaration();
    }
    return handle;
}

void VertexBuffer::TransientUpload(int32_t count)
{
    VertexBufferLock& lock = *mpLock;
    if (!mFrame.BeginTransient(count, lock.mCount)) {
        return;
    }
    BufferHandle* handle = mFrame.GetHandle();
    handle->mpDeclaration = lock.mpDeclaration;
    // The device reads the table during the upload, which may run after the unlock: it goes to
    // frame memory, which lives until the frame has executed.
    ScaleBias* table = nullptr;
    if (!lock.mTable.empty()) {
        table = static_cast<ScaleBias*>(Renderer::AllocFrameScratch(lock.mTable.size() * sizeof(ScaleBias), 16));
        std::copy(lock.mTable.begin(), lock.mTable.end(), table);
    }
    RunOnRenderSide([handle, pending = mFrame.GetPending(), memory = lock.mpFrameMemory,
                     stride = lock.mpDeclaration->GetStride(), table] {
        RendererAPI* device = RendererAPI::GetActive();
        if (device == nullptr) {
            return;
        }
        device->SetUserData(handle->mSequence, table);
        const uint64_t bytes = uint64_t(std::max(pending->mCount, 0)) * uint64_t(stride);
        handle->mUpload = device->UploadVertexBuffer(handle->mSequence, memory, static_cast<uint32_t>(bytes));
    });
}

BufferHandle* VertexBuffer::GetRenderThreadResource()
{
    BufferHandle* handle =
        MakeRenderThreadHandle(mData.Get(), mFlags, [this](BufferRange* range) { UploadChanges(range); });
    if (handle != nullptr) {
        handle->mpDeclaration = mData->GetDeclaration();
    }
    return handle;
}

void VertexBuffer::SetFlags(uint32_t flags)
{
    if ((mFlags & kBufferTransient) != 0 || !mData) {
        return;
    }
    RendererAPI* device = RendererAPI::GetActive();
    const bool hasResource = device != nullptr && device->HasVertexBufferResource(mData.Get());
    const uint32_t old = mFlags;
    mFlags = flags;
    VertexBufferData* data = mData.Get();
    if ((flags & kBufferKeepCpuCopy) != 0 && (old & kBufferKeepCpuCopy) == 0) {
        data->GetSpinLock().Lock();
        const bool untouched = data->GetInFlight().load() == 0 && !hasResource && data->GetCpuCopy().GetSize() != 0;
        if (!untouched) {
            const uint64_t bytes = uint64_t(data->GetCount()) * uint64_t(data->GetStride());
            if (bytes <= std::numeric_limits<uint32_t>::max()) {
                data->GetCpuCopy().Resize(static_cast<uint32_t>(bytes));
            }
        }
        data->GetSpinLock().Unlock();
    } else if ((flags & kBufferKeepCpuCopy) == 0 && (old & kBufferKeepCpuCopy) != 0) {
        if ((flags & (kBufferUploadChanges | kBufferTransient)) == kBufferUploadChanges && !mFrame.IsCurrent() &&
            data->GetDirty().mCount != 0) {
            data->GetDirty() = {0, 0};
            Renderer::MarkInUseUntilExecuted(&data->GetInFlight());
            Renderer::RetainUntilExecuted(data);
            UploadChanges(nullptr);
        }
        if (data->GetInFlight().load() == 0 && hasResource) {
            data->GetSpinLock().Lock();
            data->GetCpuCopy().Clear();
            data->GetSpinLock().Unlock();
        }
    }
}

// ---- Combined buffers ----

MultipleVertexBuffers::MultipleVertexBuffers(std::vector<Member> members) : mMembers(std::move(members))
{
    std::vector<VertexStream> streams;
    for (const Member& member : mMembers) {
        const VertexDeclaration* declaration = member.mBuffer ? member.mBuffer->GetVertexDeclaration() : nullptr;
        if (declaration == nullptr) {
            continue;
        }
        for (int32_t i = 0; i < declaration->GetStreamCount(); ++i) {
            VertexStream stream = declaration->GetStream(i);
            stream.mBuffer = static_cast<uint32_t>(streams.size()) & VertexStream::kBufferIndexMask;
            if (member.mStep == 1) {
                stream.mBuffer |= VertexStream::kPerInstanceBit;
            }
            streams.push_back(stream);
        }
    }
    mpDeclaration = VertexDeclaration::Get(streams.data(), static_cast<int32_t>(streams.size()), 0);
}

MultipleVertexBuffers::Handle* MultipleVertexBuffers::GetResource(const uint32_t* offsets, int32_t instanceCount)
{
    const int32_t frame = Renderer::GetFrameNumber();
    if (offsets == nullptr && mFrameNumber == frame) {
        return mpHandle;
    }
    const size_t count = mMembers.size();
    auto* handle = ::new (Renderer::AllocFrameScratch(sizeof(Handle), alignof(Handle))) Handle();
    handle->mpDeclaration = mpDeclaration;
    handle->mMemberCount = static_cast<int32_t>(count);
    handle->mpMembers =
        static_cast<BufferHandle**>(Renderer::AllocFrameScratch(std::max<size_t>(count, 1) * sizeof(void*), 8));
    handle->mpOffsets =
        static_cast<uint32_t*>(Renderer::AllocFrameScratch(std::max<size_t>(count, 1) * sizeof(uint32_t), 4));
    bool perInstance = false;
    for (size_t i = 0; i < count; ++i) {
        BufferHandle* member = mMembers[i].mBuffer ? mMembers[i].mBuffer->GetResource() : nullptr;
        if (member != nullptr && mMembers[i].mStep == 1) {
            member->mFlags |= kHandlePerInstance;
        }
        perInstance |= mMembers[i].mStep == 1;
        handle->mpMembers[i] = member;
        handle->mpOffsets[i] = offsets ? offsets[i] : 0;
    }
    handle->mInstanceCount = perInstance ? instanceCount : 1;
    if (offsets == nullptr) {
        mpHandle = handle;
        mFrameNumber = frame;
    }
    return handle;
}

} // namespace zq::vireo
