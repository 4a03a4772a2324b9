// Streams over memory: borrowed ranges, maps, owned arrays, fixed output buffers and shared growable buffers.
#pragma once

#include "zq/IInputStream.h"
#include "zq/IOutputStream.h"
#include "zq/MemoryMap.h"

#include <cstdint>

namespace zq {

// Reads a range of memory in place, never copying it. With an owner map the stream keeps
// the bytes alive; without one the caller must.
class MemoryInputStream : public IInputStream
{
public:
    MemoryInputStream() = default;
    MemoryInputStream(const void* data, uint64_t size) { SetData(data, size); }
    // Retains the map and views its bytes.
    explicit MemoryInputStream(MemoryMap* map);
    ~MemoryInputStream() override = default;

    int64_t GetSize() override { return static_cast<int64_t>(mSize); }
    uint64_t Read(void* destination, uint64_t n) override;
    int64_t Tell() override { return static_cast<int64_t>(mPosition); }
    // Set (0) and end (2) are taken as given, also past the end; current (1) stops at the
    // end, the sum compared unsigned (so stepping back before the start also ends there).
    void Seek(int64_t offset, int whence) override;
    const uint8_t* GetDirectPointer(uint32_t n) override;

    virtual const uint8_t* GetData() { return mpData; }
    virtual const uint8_t* GetCurrentPointer() { return mpData + mPosition; }
    // Views a new range from position 0; a null pointer views nothing. The owner stays.
    virtual void SetData(const void* data, uint64_t size);

    const Ref<MemoryMap>& GetOwner() const { return mOwner; }

private:
    uint64_t Remaining() const { return mPosition < mSize ? mSize - mPosition : 0; }

    Ref<MemoryMap> mOwner;
    const uint8_t* mpData = nullptr;
    uint64_t mSize = 0;
    uint64_t mPosition = 0;
};

// A memory input stream over bytes it owns. Empty until its producer fills GetBytes() and
// calls SyncView; the vector must not change while the view is in use.
class ArrayInputStream : public MemoryInputStream
{
public:
    ArrayInputStream() = default;
    ~ArrayInputStream() override = default;

    ByteVector& GetBytes() { return mBytes; }
    void SyncView() { SetData(mBytes.data(), mBytes.size()); }

private:
    ByteVector mBytes;
};

// Writes into a fixed buffer the caller supplies and keeps. It never writes past the
// capacity: the excess is dropped and the overflow flag (HasError) is set.
class MemoryOutputStream : public virtual IOutputStream
{
public:
    MemoryOutputStream(void* data, uint64_t capacity) : mpData(static_cast<uint8_t*>(data)), mCapacity(capacity) {}
    ~MemoryOutputStream() override = default;

    virtual int32_t GetCapacity() const { return static_cast<int32_t>(mCapacity); }

    uint64_t Write(const void* source, uint64_t n) override;
    void Flush() override {}
    // Only recorded; writing is not refused afterwards.
    void Close() override { mClosed = true; }
    bool IsClosed() override { return mClosed; }
    int64_t Tell() override { return static_cast<int64_t>(mPosition); }
    // No clamping: a position at or past the capacity accepts nothing.
    void Seek(int64_t offset, int whence) override;
    bool HasError() override { return mOverflow; }

private:
    uint8_t* mpData;
    uint64_t mCapacity;
    uint64_t mPosition = 0;
    bool mClosed = false;
    bool mOverflow = false;
};

// A handle sharing one growable byte vector. All handles of a vector form a ring; the last
// handle to go frees it. Handles are not synchronised: one thread at a time.
class SharedByteBuffer
{
public:
    // A new, empty vector.
    SharedByteBuffer();
    // A handle without a vector.
    explicit SharedByteBuffer(std::nullptr_t) {}
    // Joins the source's ring, directly after it; a source without a vector gives a
    // handle without one.
    SharedByteBuffer(const SharedByteBuffer& other);
    SharedByteBuffer& operator=(const SharedByteBuffer& other);
    ~SharedByteBuffer() { Leave(); }

    // Null for a handle without a vector.
    ByteVector* Get() const { return mpVector; }
    ByteVector* operator->() const { return mpVector; }
    // Number of handles in this handle's ring, itself included.
    size_t GetShareCount() const;

private:
    void Join(const SharedByteBuffer& other);
    void Leave();

    SharedByteBuffer* mpPrevious = this;
    SharedByteBuffer* mpNext = this;
    ByteVector* mpVector = nullptr;
};

// Reads and writes one shared growable vector with a single position. Its handle is a
// copy of the constructor's, so the caller's handle sees every write. Used as a local
// object: it has two reference counts (one per interface) and is never shared by Ref.
class MemoryBufferStream : public virtual IInputStream, public virtual IOutputStream
{
public:
    explicit MemoryBufferStream(const SharedByteBuffer& buffer) : mBuffer(buffer) {}
    ~MemoryBufferStream() override = default;

    int64_t GetSize() override;
    uint64_t Read(void* destination, uint64_t n) override;
    // Past the end, the gap is filled with zero bytes. A handle without a vector accepts
    // nothing and reports an error.
    uint64_t Write(const void* source, uint64_t n) override;
    void Flush() override {}
    void Close() override { mClosed = true; }
    bool IsClosed() override { return mClosed; }
    int64_t Tell() override { return static_cast<int64_t>(mPosition); }
    // No clamping.
    void Seek(int64_t offset, int whence) override;
    bool HasError() override { return mWriteRefused; }

    const SharedByteBuffer& GetBuffer() const { return mBuffer; }

private:
    SharedByteBuffer mBuffer;
    uint64_t mPosition = 0;
    bool mClosed = false;
    bool mWriteRefused = false;
};

} // namespace zq
