// The engine's allocation entry points: zero-fill by default, out-of-memory ends the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zq {

// Flag bit 0 turns the zero-fill off; no other bit has a meaning.
enum AllocFlags : uint32_t
{
    kAllocNoZeroFill = 1u << 0,
};

// Called with the size whose allocation failed (the raw size for aligned requests)
// before the process aborts. It can only report; the allocation never succeeds after it.
using OutOfMemoryHandler = void (*)(uint64_t size);

// Replaces the process-wide handler (null removes it). Set during start-up or teardown
// only: it is read without a lock.
void SetOutOfMemoryHandler(OutOfMemoryHandler handler);
OutOfMemoryHandler GetOutOfMemoryHandler();

// Tagged allocation. The tags are diagnostic only. Size 0 returns null without
// touching the heap; failure runs the handler and aborts. Free with zq::Free.
void* Alloc(size_t size, const char* category, const char* name, const char* file, int line, uint32_t flags = 0);
void Free(void* p);

// Untagged allocation for code that keeps its own small buffers. Free with zq::FreeRaw.
void* AllocRaw(size_t size, uint32_t flags = 0);
void FreeRaw(void* p);

// Aligned allocation. alignment is a power of two, at least 1. Size 0 still yields a
// valid, unique block. The raw address sits in the 8 bytes before the block.
// Free with zq::FreeAligned.
void* AllocAligned(size_t size, size_t alignment, uint32_t flags = 0);
void* AllocAlignedNamed(size_t size, size_t alignment, const char* category, const char* name, const char* file,
                        int line, uint32_t flags = 0);
void FreeAligned(void* p);

// New size 0 frees p and returns null; otherwise behaves as realloc, with the grown
// part left as the heap returned it. Failure runs the handler and aborts.
void* Realloc(void* p, size_t newSize);

// Hook for heap validation; does nothing and returns its argument.
void* ValidateHeap(void* p);

} // namespace zq
