// Memory-backed streams and the shared byte buffer ring.
#include "zq/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zq {

namespace {

// The position a seek names, in the wrapping unsigned arithmetic all memory streams share
// (readers and writers check the position against their size); an unknown origin keeps it.
uint64_t SeekTarget(uint64_t position, uint64_t size, int64_t offset, int whence)
{
    switch (whence) {
    case kSeekSet:
        return static_cast<uint64_t>(offset);
    case kSeekCur:
        return position + static_cast<uint64_t>(offset);
    case kSeekEnd:
        return size + static_cast<uint64_t>(offset);
    default:
        return position;
    }
}

} // namespace

MemoryInputStream::MemoryInputStream(MemoryMap* map) : mOwner(map)
{
    if (map) {
        SetData(map->GetData(), map->GetLength());
    }
}

void MemoryInputStream::SetData(const void* data, uint64_t size)
{
    mpData = static_cast<const uint8_t*>(data);
    mSize = data ? size : 0;
    mPosition = 0;
}

uint64_t MemoryInputStream::Read(void* destination, uint64_t n)
{
    const uint64_t count = std::min(n, Remaining());
    if (count) {
        std::memcpy(destination, mpData + mPosition, count);
        mPosition += count;
    }
    return count;
}

void MemoryInputStream::Seek(int64_t offset, int whence)
{
    mPosition = SeekTarget(mPosition, mSize, offset, whence);
    // Only a relative seek stops at the end.
    if (whence == kSeekCur) {
        mPosition = std::min(mPosition, mSize);
    }
}

const uint8_t* MemoryInputStream::GetDirectPointer(uint32_t n)
{
    // A position past the end (set by an unclamped seek) has nothing left.
    if (n > Remaining() || mPosition > mSize) {
        return nullptr;
    }
    const uint8_t* p = mpData + mPosition;
    mPosition += n;
    return p;
}

uint64_t MemoryOutputStream::Write(const void* source, uint64_t n)
{
    const uint64_t room = mPosition < mCapacity ? mCapacity - mPosition : 0;
    const uint64_t count = std::min(n, room);
    if (room < n) {
        mOverflow = true;
    }
    if (count) {
        std::memcpy(mpData + mPosition, source, count);
        mPosition += count;
    }
    return count;
}

void MemoryOutputStream::Seek(int64_t offset, int whence)
{
    mPosition = SeekTarget(mPosition, mCapacity, offset, whence);
}

SharedByteBuffer::SharedByteBuffer() : mpVector(new ByteVector()) {}

SharedByteBuffer::SharedByteBuffer(const SharedByteBuffer& other)
{
    Join(other);
}

SharedByteBuffer& SharedByteBuffer::operator=(const SharedByteBuffer& other)
{
    if (this != &other && mpVector != other.mpVector) {
        Leave();
        Join(other);
    }
    return *this;
}

void SharedByteBuffer::Join(const SharedByteBuffer& other)
{
    auto& source = const_cast<SharedByteBuffer&>(other);
    if (!source.mpVector) {
        mpPrevious = mpNext = this;
        mpVector = nullptr;
        return;
    }
    mpVector = source.mpVector;
    mpPrevious = &source;
    mpNext = source.mpNext;
    source.mpNext->mpPrevious = this;
    source.mpNext = this;
}

void SharedByteBuffer::Leave()
{
    if (mpNext == this) {
        delete mpVector;
    } else {
        mpPrevious->mpNext = mpNext;
        mpNext->mpPrevious = mpPrevious;
    }
    mpPrevious = mpNext = this;
    mpVector = nullptr;
}

size_t SharedByteBuffer::GetShareCount() const
{
    size_t count = 1;
    for (const SharedByteBuffer* p = mpNext; p != this; p = p->mpNext) {
        ++count;
    }
    return count;
}

int64_t MemoryBufferStream::GetSize()
{
    return mBuffer.Get() ? static_cast<int64_t>(mBuffer->size()) : 0;
}

uint64_t MemoryBufferStream::Read(void* destination, uint64_t n)
{
    const uint64_t size = static_cast<uint64_t>(GetSize());
    const uint64_t count = mPosition < size ? std::min(n, size - mPosition) : 0;
    if (count) {
        std::memcpy(destination, mBuffer->data() + mPosition, count);
        mPosition += count;
    }
    return count;
}

uint64_t MemoryBufferStream::Write(const void* source, uint64_t n)
{
    if (n == 0) {
        return 0;
    }
    ByteVector* bytes = mBuffer.Get();
    // Refused rather than aborting on an impossible size (a position seeked negative).
    if (!bytes || mPosition > bytes->max_size() || n > bytes->max_size() - mPosition) {
        mWriteRefused = true;
        return 0;
    }
    const uint64_t end = mPosition + n;
    if (end > bytes->size()) {
        if (end > bytes->capacity()) {
            bytes->reserve(std::max<uint64_t>(end, bytes->empty() ? 1 : 2 * bytes->size()));
        }
        bytes->resize(end);
    }
    std::memcpy(bytes->data() + mPosition, source, n);
    mPosition = end;
    return n;
}

void MemoryBufferStream::Seek(int64_t offset, int whence)
{
    mPosition = SeekTarget(mPosition, static_cast<uint64_t>(GetSize()), offset, whence);
}

} // namespace zq
