// The container allocators: thin, stateless routes into engine allocation.
#include "zq/QuarroSTLAllocator.h"

#include "zq/Assert.h"

namespace zq {

namespace {
constexpr const char* kFile = "quarrostl";
}

void* QuarroSTLAllocator::allocate(size_t n, int)
{
    return AllocAlignedNamed(n, 1, "", "", kFile, 0, kAllocNoZeroFill);
}

void* QuarroSTLAllocator::allocate(size_t n, size_t alignment, size_t offset, int)
{
    if (!Assert(offset == 0, "offset == 0", "core/src/zq/QuarroSTLAllocator", 29)) {
        return nullptr;
    }
    return AllocAlignedNamed(n, alignment, "", "", kFile, 0, kAllocNoZeroFill);
}

void QuarroSTLAllocator::deallocate(void* p, size_t)
{
    FreeAligned(p);
}

QuarroSTLAllocator& QuarroSTLAllocator::GetDefault()
{
    static QuarroSTLAllocator sDefault;
    return sDefault;
}

void* AlignedQuarroSTLAllocator::allocate(size_t n, int)
{
    return AllocAlignedNamed(n, 16, "", "", kFile, 0, kAllocNoZeroFill);
}

void* AlignedQuarroSTLAllocator::allocate(size_t n, size_t alignment, size_t, int)
{
    return AllocAlignedNamed(n, alignment > 16 ? alignment : 16, "", "", kFile, 0, kAllocNoZeroFill);
}

void AlignedQuarroSTLAllocator::deallocate(void* p, size_t)
{
    FreeAligned(p);
}

void* CStringQuarroSTLAllocator::allocate(size_t n, int)
{
    return Alloc(n, "CString", "CString", nullptr, 0, kAllocNoZeroFill);
}

// malloc's alignment covers every character type the engine string holds.
void* CStringQuarroSTLAllocator::allocate(size_t n, size_t, size_t, int)
{
    return Alloc(n, "CString", "CString", nullptr, 0, kAllocNoZeroFill);
}

void CStringQuarroSTLAllocator::deallocate(void* p, size_t)
{
    Free(p);
}

} // namespace zq
