// Memory maps: description text, file mapping with 64 KiB-aligned offsets, owned buffers.
#include "zq/MemoryMap.h"

#include "zq/Alloc.h"
#include "zq/stdc/Printf.h"

#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zq {

String MemoryMap::ToString() const
{
    char text[96];
    Quarro::StdC::Snprintf(text, sizeof text, "[unspecified] memory map @0x%08p - %llu bytes", mpData,
                           static_cast<unsigned long long>(mLength));
    return String(text);
}

PosixMemoryMap::PosixMemoryMap(int fd, uint64_t offset, uint64_t length, void* placement) : mFileDescriptor(fd)
{
    if (fd < 0 || length == 0) {
        return;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
        if (offset > fileSize || length > fileSize - offset) {
            return;
        }
    }
    const uint64_t aligned = offset & ~(kOffsetAlignment - 1);
    const uint64_t leadIn = offset - aligned;
    const uint64_t total = leadIn + length;
    int flags = MAP_PRIVATE;
    if (placement) {
        flags |= MAP_FIXED_NOREPLACE;
    }
    void* start = mmap(placement, total, PROT_READ | PROT_WRITE, flags, fd, static_cast<off_t>(aligned));
    if (start == MAP_FAILED) {
        return;
    }
    if (placement && start != placement) {
        // Kernels without the no-replace flag treat it as a hint.
        munmap(start, total);
        return;
    }
    mpMappingStart = start;
    mMappingLength = total;
    SetView(static_cast<uint8_t*>(start) + leadIn, length);
}

PosixMemoryMap::~PosixMemoryMap()
{
    if (mpMappingStart) {
        munmap(mpMappingStart, mMappingLength);
    }
    if (mFileDescriptor >= 0) {
        close(mFileDescriptor);
    }
}

OwnerMemoryMap::OwnerMemoryMap(void* buffer, uint64_t length, Allocation allocation)
    : MemoryMap(buffer, buffer ? length : 0), mAllocation(allocation)
{}

OwnerMemoryMap::~OwnerMemoryMap()
{
    if (void* buffer = GetData()) {
        if (mAllocation == Allocation::Engine) {
            Free(buffer);
        } else {
            ::operator delete(buffer);
        }
    }
}

Ref<OwnerMemoryMap> OwnerMemoryMap::Allocate(uint64_t length)
{
    void* buffer = Alloc(static_cast<size_t>(length), "MemoryMap", "OwnerMemoryMap", __FILE__, __LINE__);
    return Ref<OwnerMemoryMap>(new OwnerMemoryMap(buffer, length, Allocation::Engine));
}

} // namespace zq
