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

bool BufferFrameState::MayWriteInPlace(BufferDataBase* data, int32_t first, int32_t count) const
{
    if (data->GetCpuCopy().GetSize() == 0) {
        return false;
    }
    const int32_t inFlight = data->GetInFlight().load(std::memory_order_acquire);
    if (inFlight == 0) {
        return true;
    }
    // An earlier frame still in flight may be uploading any part of the data.
    return IsCurrent() && mpPending != nullptr && mpPendingData == data && inFlight == 1 &&
           !mpPending->Overlaps(first, count);
}

void BufferFrameState::RecordWrite(BufferDataBase* data, int32_t first, int32_t count)
{
    if (mpPending != nullptr && IsCurrent() && mpPendingData == data) {
        mpPending->Widen(first, count);
    } else {
        data->GetDirty().Widen(first, count);
    }
}

bool BufferFrameState::IsCurrent() const
{
    return mFrameNumber == Renderer::GetFrameNumber();
}

void BufferFrameState::StartFrame()
{
    mFrameNumber = Renderer::GetFrameNumber();
    mpPending = nullptr;
    mpPendingData = nullptr;
}

void BufferFrameState::QueueUpload(BufferDataBase* data)
{
    Renderer::RetainUntilExecuted(data);
    Renderer::MarkInUseUntilExecuted(&data->GetInFlight());
    mpPending = detail::AllocatePendingRange(data->GetDirty());
    mpPendingData = data;
}

BufferHandle* BufferFrameState::MakeHandle(BufferDataBase* data)
{
    Renderer::RetainUntilExecuted(data);
    mpHandle = ::new (Renderer::AllocFrameScratch(sizeof(BufferHandle), alignof(BufferHandle))) BufferHandle();
    mpHandle->mpData = data;
    mpHandle->mCount = data->GetCount();
    return mpHandle;
}

bool BufferFrameState::BeginTransient(int32_t count, int32_t lockedCount)
{
    if (IsCurrent() && mpHandle != nullptr) {
        if (count != -1) {
            *mpPending = {0, count};
        }
        return false;
    }
    StartFrame();
    mpHandle = ::new (Renderer::AllocFrameScratch(sizeof(BufferHandle), alignof(BufferHandle))) BufferHandle();
    mpHandle->mCount = count == -1 ? lockedCount : count;
    mpHandle->mSequence = detail::NextTransientSequence();
    mpPending = detail::AllocatePendingRange({0, mpHandle->mCount});
    return true;
}

BufferHandle* MakeRenderThreadHandle(BufferDataBase* data, uint32_t flags,
                                     const std::function<void(BufferRange*)>& upload)
{
    if (data == nullptr) {
        return nullptr;
    }
    if ((flags & kBufferUploadChanges) != 0 && data->GetDirty().mCount != 0) {
        upload(::new (Renderer::AllocRenderScratch(sizeof(BufferRange), alignof(BufferRange)))
                   BufferRange(data->GetDirty()));
    }
    auto* handle = ::new (Renderer::AllocRenderScratch(sizeof(BufferHandle), alignof(BufferHandle))) BufferHandle();
    handle->mpData = data;
    handle->mCount = data->GetCount();
    return handle;
}

CompressedBuffer ExpandStoredBytes(const CompressedBuffer& bytes)
{
    if (bytes.GetCompressionKind() == static_cast<uint32_t>(CompressionKind::None)) {
        return bytes;
    }
    CompressedBuffer expanded = bytes;
    if (expanded.DecompressInPlace() != DecompressResult::Ok || expanded.GetData() == nullptr) {
        return CompressedBuffer();
    }
    return expanded;
}

bool HoldsPlainBytes(const CompressedBuffer& bytes, uint64_t needed)
{
    return needed == 0 || (bytes.GetData() != nullptr && bytes.GetSize() >= needed);
}

bool ResolveLockRange(int32_t total, int32_t first, int32_t& count)
{
    if (first < 0 || first > total || count < -1 || (count != -1 && int64_t{first} + count > total)) {
        return false;
    }
    if (count == -1) {
        count = total - first;
    }
    return true;
}

bool IsLockModeServed(uint32_t mode, uint32_t flags)
{
    const bool keeps = (flags & kBufferKeepCpuCopy) != 0;
    const bool read = (mode & kLockRead) != 0;
    if ((mode & kLockWrite) != 0) {
        return !read || keeps;
    }
    return read && keeps;
}

void CopyForPartialWrite(const CompressedBuffer& old, CompressedBuffer& fresh, bool read, bool whole)
{
    if ((read || !whole) && old.GetSize() != 0 && old.GetSize() == fresh.GetSize()) {
        old.Decompress(fresh.GetMutableData());
    }
}

void RunOnRenderSide(std::function<void()> work)
{
    if (Renderer::IsRenderThreadActive()) {
        work();
    } else {
        Renderer::EnqueueResourceCommand(std::move(work));
    }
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
