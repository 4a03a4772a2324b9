// FixedPool: the node pool inside the embedded storage of fixed-capacity containers.
#pragma once

#include <cstddef>

namespace quarrostl {

// Carves equal nodes out of a caller-owned buffer. Freed nodes go on a free list that is
// reused first; nodes never handed out are taken in address order. The pool owns nothing.
class FixedPool
{
public:
    FixedPool() = default;
    FixedPool(void* buffer, size_t bufferSize, size_t nodeSize, size_t alignment = 1)
    {
        Init(buffer, bufferSize, nodeSize, alignment);
    }

    // Does nothing for a null buffer. The first node starts at the buffer start rounded up
    // to alignment (a power of two; 0 counts as 1); nodes below 8 bytes take 8 so a freed
    // node can hold the free-list link; the pool ends after the last whole node.
    void Init(void* buffer, size_t bufferSize, size_t nodeSize, size_t alignment = 1);

    // A node, or null when the pool is exhausted.
    void* allocate();
    // p must come from this pool.
    void deallocate(void* p);

    bool can_allocate() const { return mpHead || mpNext != mpCapacity; }
    size_t node_size() const { return mnNodeSize; }
    bool owns(const void* p) const { return p >= mpBegin && p < mpCapacity; }

private:
    struct Link
    {
        Link* mpNext;
    };

    Link* mpHead = nullptr;     // free list
    char* mpNext = nullptr;     // next never-used node
    char* mpCapacity = nullptr; // end of the last whole node
    size_t mnNodeSize = 0;      // stride between nodes
    char* mpBegin = nullptr;    // first node, for owns()
};

} // namespace quarrostl
