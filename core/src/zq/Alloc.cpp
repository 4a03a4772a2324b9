// Engine allocation on top of the system heap, and the global allocation operators.
//
// Policy shared by every entry point: new memory is zero-filled unless the caller opts
// out, and a failed allocation never returns to the caller: the out-of-memory handler
// runs once with the failing size and the process aborts. Sizes whose aligned raw size
// would wrap around are failures too; they must never turn into a small block.
#include "zq/Alloc.h"

#include "zq/Assert.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zq {

namespace {

std::atomic<OutOfMemoryHandler> gOutOfMemoryHandler{nullptr};

[[noreturn]] void OutOfMemory(uint64_t size)
{
    if (OutOfMemoryHandler handler = gOutOfMemoryHandler.load(std::memory_order_acquire)) {
        handler(size);
    }
    std::abort();
}

void* HeapAlloc(size_t size, bool zeroFill)
{
    void* p = std::malloc(size);
    if (!p) {
        OutOfMemory(size);
    }
    if (zeroFill) {
        std::memset(p, 0, size);
    }
    return p;
}

} // namespace

void SetOutOfMemoryHandler(OutOfMemoryHandler handler)
{
    gOutOfMemoryHandler.store(handler, std::memory_order_release);
}

OutOfMemoryHandler GetOutOfMemoryHandler()
{
    return gOutOfMemoryHandler.load(std::memory_order_acquire);
}

void* Alloc(size_t size, const char*, const char*, const char*, int, uint32_t flags)
{
    if (size == 0) {
        return nullptr;
    }
    return HeapAlloc(size, (flags & kAllocNoZeroFill) == 0);
}

void Free(void* p)
{
    std::free(p);
}

void* AllocRaw(size_t size, uint32_t flags)
{
    return Alloc(size, nullptr, nullptr, nullptr, 0, flags);
}

void FreeRaw(void* p)
{
    std::free(p);
}

void* AllocAligned(size_t size, size_t alignment, uint32_t flags)
{
    ZQ_ASSERT(alignment != 0 && (alignment & (alignment - 1)) == 0);
    if (alignment == 0) {
        alignment = 1;
    }
    // Room for the alignment slack plus the 8-byte back pointer.
    size_t rawSize = 0;
    if (__builtin_add_overflow(size, alignment + 7, &rawSize) || alignment + 7 < alignment) {
        OutOfMemory(size);
    }
    auto* raw = static_cast<uint8_t*>(HeapAlloc(rawSize, (flags & kAllocNoZeroFill) == 0));
    const uintptr_t result = (reinterpret_cast<uintptr_t>(raw) + alignment + 7) & ~(uintptr_t(alignment) - 1);
    void* rawWord = raw;
    std::memcpy(reinterpret_cast<void*>(result - sizeof(void*)), &rawWord, sizeof rawWord);
    return reinterpret_cast<void*>(result);
}

void* AllocAlignedNamed(size_t size, size_t alignment, const char*, const char*, const char*, int, uint32_t flags)
{
    return AllocAligned(size, alignment, flags);
}

void FreeAligned(void* p)
{
    if (!p) {
        return;
    }
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<uint8_t*>(p) - sizeof(void*), sizeof raw);
    std::free(raw);
}

void* Realloc(void* p, size_t newSize)
{
    if (newSize == 0) {
        std::free(p);
        return nullptr;
    }
    void* q = std::realloc(p, newSize);
    if (!q) {
        OutOfMemory(newSize);
    }
    return q;
}

void* ValidateHeap(void* p)
{
    return p;
}

} // namespace zq

// ---------------------------------------------------------------------------
// Global allocation operators
//
// Always zero-filled. Unlike zq::Alloc, a size-0 request gets a unique minimal block:
// C++ requires a successful operator new never to return null.
// ---------------------------------------------------------------------------

namespace {

void* OperatorNew(size_t size)
{
    return zq::Alloc(size == 0 ? 1 : size, nullptr, nullptr, nullptr, 0, 0);
}

void* OperatorNewAligned(size_t size, std::align_val_t alignment)
{
    return zq::AllocAligned(size, static_cast<size_t>(alignment), 0);
}

} // namespace

void* operator new(size_t size)
{
    return OperatorNew(size);
}

void* operator new[](size_t size)
{
    return OperatorNew(size);
}

// Failure still ends in the handler and abort: the no-throw forms never report it.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNew(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNew(size);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    return OperatorNewAligned(size, alignment);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return OperatorNewAligned(size, alignment);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return OperatorNewAligned(size, alignment);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return OperatorNewAligned(size, alignment);
}

// The form the container library's array allocations use; the tags are ignored.
void* operator new[](size_t size, const char*, int, unsigned, const char*, int)
{
    return OperatorNew(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    zq::FreeAligned(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    zq::FreeAligned(p);
}

void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    zq::FreeAligned(p);
}

void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    zq::FreeAligned(p);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    zq::FreeAligned(p);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    zq::FreeAligned(p);
}

void operator delete[](void* p, const char*, int, unsigned, const char*, int) noexcept
{
    std::free(p);
}
