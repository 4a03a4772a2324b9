// Node pool over a fixed buffer: layout at Init, then free-list and bump allocation.
#include "zq/stdc/FixedPool.h"

#include <cstdint>

namespace quarrostl {

void FixedPool::Init(void* buffer, size_t bufferSize, size_t nodeSize, size_t alignment)
{
    if (!buffer) {
        return;
    }
    if (alignment == 0) {
        alignment = 1;
    }
    // The stride is also rounded to the alignment, so every node (not only the first) is
    // aligned even when a caller passes a size that is not a multiple of it.
    size_t stride = nodeSize < sizeof(Link) ? sizeof(Link) : nodeSize;
    stride = (stride + alignment - 1) & ~(alignment - 1);

    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t end = start + bufferSize;
    const uintptr_t first = (start + alignment - 1) & ~uintptr_t(alignment - 1);
    const size_t nodes = first < end ? (end - first) / stride : 0;

    mpHead = nullptr;
    mpBegin = reinterpret_cast<char*>(first);
    mpNext = mpBegin;
    mpCapacity = mpBegin + nodes * stride;
    mnNodeSize = stride;
}

void* FixedPool::allocate()
{
    if (Link* link = mpHead) {
        mpHead = link->mpNext;
        return link;
    }
    if (mpNext != mpCapacity) {
        void* p = mpNext;
        mpNext += mnNodeSize;
        return p;
    }
    return nullptr;
}

void FixedPool::deallocate(void* p)
{
    if (!p) {
        return;
    }
    Link* link = static_cast<Link*>(p);
    link->mpNext = mpHead;
    mpHead = link;
}

} // namespace quarrostl
