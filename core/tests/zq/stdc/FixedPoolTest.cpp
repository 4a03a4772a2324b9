// Tests of the fixed node pool's layout and reuse.
#include "zq/stdc/FixedPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

size_t CountNodes(quarrostl::FixedPool& pool)
{
    size_t n = 0;
    while (pool.allocate()) {
        ++n;
    }
    return n;
}

TEST(FixedPool, WholeNodesAfterAligningTheStart)
{
    alignas(16) unsigned char buffer[16 * 40 + 64];
    struct Case
    {
        size_t nodeSize, alignment, padding;
    };
    // The buffer starts 3 bytes past an aligned address, so rounding costs alignment - 3.
    for (const Case c : {Case{32, 16, 13}, Case{24, 8, 5}, Case{40, 8, 5}}) {
        for (size_t slack : {size_t(0), c.nodeSize - 1}) {
            quarrostl::FixedPool pool(buffer + 3, c.padding + 16 * c.nodeSize + slack, c.nodeSize, c.alignment);
            EXPECT_EQ(CountNodes(pool), 16u) << c.nodeSize << " " << slack;
        }
    }
}

TEST(FixedPool, NodesAreAlignedDistinctAndReusedLastFreedFirst)
{
    alignas(16) unsigned char buffer[512];
    quarrostl::FixedPool pool;
    pool.Init(buffer + 1, sizeof(buffer) - 1, 20, 16); // stride rounds up to 32
    EXPECT_EQ(pool.node_size(), 32u);
    std::set<void*> seen;
    void* nodes[15];
    for (void*& p : nodes) {
        p = pool.allocate();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_TRUE(seen.insert(p).second);
        EXPECT_TRUE(pool.owns(p));
    }
    EXPECT_FALSE(pool.can_allocate());
    EXPECT_EQ(pool.allocate(), nullptr);

    pool.deallocate(nodes[3]);
    pool.deallocate(nodes[9]);
    EXPECT_TRUE(pool.can_allocate());
    EXPECT_EQ(pool.allocate(), nodes[9]);
    EXPECT_EQ(pool.allocate(), nodes[3]);
    EXPECT_EQ(pool.allocate(), nullptr);
}

TEST(FixedPool, SmallNodesNullAndTinyBuffers)
{
    alignas(8) unsigned char buffer[64];
    quarrostl::FixedPool small(buffer, sizeof(buffer), 2); // room for a free-list link
    EXPECT_EQ(small.node_size(), 8u);
    EXPECT_EQ(CountNodes(small), 8u);

    quarrostl::FixedPool none;
    none.Init(nullptr, 1024, 16, 8);
    EXPECT_FALSE(none.can_allocate());
    EXPECT_EQ(none.allocate(), nullptr);

    // Alignment padding alone eats the buffer: no node, no underflow.
    quarrostl::FixedPool tiny(buffer + 1, 6, 8, 8);
    EXPECT_EQ(tiny.allocate(), nullptr);
    quarrostl::FixedPool tooShort(buffer, 15, 16, 8);
    EXPECT_EQ(tooShort.allocate(), nullptr);
}

} // namespace
