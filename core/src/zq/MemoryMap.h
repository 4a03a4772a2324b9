// Reference-counted views of bytes: borrowed memory, private file mappings and owned heap buffers.
#pragma once

#include "zq/RefCounted.h"
#include "zq/StringRange.h"

#include <cstdint>

namespace zq {

// A view (data, length) fixed at construction that stays valid while the map lives.
// Readers that keep pointers into a map keep a reference to it. Immutable, so any thread
// may read it; reference counting follows RefCounted.
class MemoryMap : public RefCounted
{
public:
    MemoryMap() = default;
    // Views memory that someone else keeps; the map never frees it.
    MemoryMap(void* data, uint64_t length) : mpData(data), mLength(length) {}
    MemoryMap(const MemoryMap&) = delete;
    MemoryMap& operator=(const MemoryMap&) = delete;
    ~MemoryMap() override { mpData = nullptr; }

    // Whether the bytes are something other than a heap buffer owned by the map.
    virtual bool IsExternalMemory() const { return true; }
    // "[unspecified] memory map @0x........ - N bytes"
    virtual String ToString() const;

    void* GetData() const { return mpData; }
    uint64_t GetLength() const { return mLength; }
    bool IsEmpty() const { return mpData == nullptr; }

protected:
    void SetView(void* data, uint64_t length)
    {
        mpData = data;
        mLength = length;
    }

private:
    void* mpData = nullptr;
    uint64_t mLength = 0;
};

// A private, copy-on-write mapping of a file range: writes through the view change this
// process's copy only. A range that cannot be mapped gives an empty view (data null,
// length 0); callers test the data pointer.
class PosixMemoryMap : public MemoryMap
{
public:
    // File offsets are mapped from the 64 KiB boundary below them.
    static constexpr uint64_t kOffsetAlignment = 65536;

    // Takes ownership of `fd`: it is closed by the destructor, also when mapping failed.
    // `placement` asks for an exact address; the mapping then fails rather than replace
    // anything already mapped there. Ranges beyond the end of a regular file are refused,
    // since touching them would fault.
    PosixMemoryMap(int fd, uint64_t offset, uint64_t length, void* placement = nullptr);
    ~PosixMemoryMap() override;

    void* GetMappingStart() const { return mpMappingStart; }
    uint64_t GetMappingLength() const { return mMappingLength; }

private:
    int mFileDescriptor;
    void* mpMappingStart = nullptr;
    uint64_t mMappingLength = 0;
};

// A heap buffer that the map frees with the deallocation matching its allocation.
class OwnerMemoryMap : public MemoryMap
{
public:
    enum class Allocation : uint8_t
    {
        GlobalOperator = 0, // ::operator new
        Engine = 1,         // zq::Alloc
    };

    // Takes ownership of `buffer` (which may be null for an empty map).
    OwnerMemoryMap(void* buffer, uint64_t length, Allocation allocation);
    ~OwnerMemoryMap() override;

    // A new zero-filled buffer of `length` bytes from the engine allocator.
    static Ref<OwnerMemoryMap> Allocate(uint64_t length);

    bool IsExternalMemory() const override { return false; }
    Allocation GetAllocation() const { return mAllocation; }

private:
    Allocation mAllocation;
};

} // namespace zq
