// Tests for the texture-page box packer.
#include "zq/BoxAllocator.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zq {
namespace {

using Rect = BoxAllocator::Rect;

bool Overlaps(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Every inner node has two children that tile its rectangle exactly; used nodes are leaves.
void ExpectSoundTree(const BoxAllocator::Node& node)
{
    const BoxAllocator::Node* first = node.GetFirstChild();
    const BoxAllocator::Node* second = node.GetSecondChild();
    ASSERT_EQ(first == nullptr, second == nullptr);
    if (!first)
        return;
    EXPECT_FALSE(node.IsUsed());
    const Rect& p = node.GetRect();
    const Rect& a = first->GetRect();
    const Rect& b = second->GetRect();
    EXPECT_EQ(a.x, p.x);
    EXPECT_EQ(a.y, p.y);
    EXPECT_EQ(int64_t{a.width} * a.height + int64_t{b.width} * b.height, int64_t{p.width} * p.height);
    EXPECT_FALSE(Overlaps(a, b));
    EXPECT_GE(b.x, p.x);
    EXPECT_GE(b.y, p.y);
    EXPECT_LE(b.x + b.width, p.x + p.width);
    EXPECT_LE(b.y + b.height, p.y + p.height);
    ExpectSoundTree(*first);
    ExpectSoundTree(*second);
}

TEST(BoxAllocator, WholePageFillsTheRootAndNothingElseFits)
{
    BoxAllocator page(256, 256);
    Rect r;
    ASSERT_TRUE(page.Allocate(256, 256, r));
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 256);
    EXPECT_EQ(r.height, 256);
    EXPECT_TRUE(page.GetRoot().IsUsed());
    EXPECT_EQ(page.GetRoot().GetFirstChild(), nullptr);
    EXPECT_FALSE(page.Allocate(1, 1, r));
    EXPECT_FALSE(page.Allocate(0, 0, r));
}

TEST(BoxAllocator, FirstBoxSplitsPageIntoStripsAsDocumented)
{
    BoxAllocator page(256, 256);
    Rect r;
    ASSERT_TRUE(page.Allocate(100, 50, r));
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 100);
    EXPECT_EQ(r.height, 50);

    // dh 206 is not below dw 156: a 256 x 50 top strip over a 256 x 206 rest.
    const BoxAllocator::Node& root = page.GetRoot();
    const Rect& top = root.GetFirstChild()->GetRect();
    const Rect& rest = root.GetSecondChild()->GetRect();
    EXPECT_EQ(top.x, 0);
    EXPECT_EQ(top.y, 0);
    EXPECT_EQ(top.width, 256);
    EXPECT_EQ(top.height, 50);
    EXPECT_EQ(rest.x, 0);
    EXPECT_EQ(rest.y, 50);
    EXPECT_EQ(rest.width, 256);
    EXPECT_EQ(rest.height, 206);

    // The top strip splits across (dh 0 < dw 156): the box, then a 156 x 50 strip.
    const BoxAllocator::Node* strip = root.GetFirstChild();
    EXPECT_TRUE(strip->GetFirstChild()->IsUsed());
    const Rect& right = strip->GetSecondChild()->GetRect();
    EXPECT_EQ(right.x, 100);
    EXPECT_EQ(right.y, 0);
    EXPECT_EQ(right.width, 156);
    EXPECT_EQ(right.height, 50);
    EXPECT_FALSE(strip->GetSecondChild()->IsUsed());

    // First fit, depth first: the next box that fits the strip goes right of the first.
    ASSERT_TRUE(page.Allocate(100, 50, r));
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 0);
    // One that does not goes below.
    ASSERT_TRUE(page.Allocate(60, 60, r));
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 50);
}

TEST(BoxAllocator, OversizedAndNegativeRequestsFailWithoutChangingTheTree)
{
    BoxAllocator page(256, 256);
    Rect r{7, 7, 7, 7};
    EXPECT_FALSE(page.Allocate(257, 1, r));
    EXPECT_FALSE(page.Allocate(1, 257, r));
    EXPECT_FALSE(page.Allocate(-1, 10, r));
    EXPECT_FALSE(page.Allocate(10, -1, r));
    EXPECT_EQ(page.GetRoot().GetFirstChild(), nullptr);
    EXPECT_FALSE(page.GetRoot().IsUsed());
    EXPECT_EQ(r.x, 7); // the output is left alone on failure

    ASSERT_TRUE(page.Allocate(200, 200, r));
    EXPECT_FALSE(page.Allocate(100, 100, r));
    EXPECT_FALSE(page.GetRoot().GetSecondChild()->GetFirstChild()); // the 256 x 56 rest stayed whole
}

TEST(BoxAllocator, ZeroSizedRequestSucceedsAtTheOrigin)
{
    BoxAllocator page(256, 256);
    Rect r{1, 1, 1, 1};
    ASSERT_TRUE(page.Allocate(0, 0, r));
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    // It takes no room: the whole page is still free.
    ASSERT_TRUE(page.Allocate(256, 256, r));
}

TEST(BoxAllocator, ResetFreesTheWholePage)
{
    BoxAllocator page(64, 64);
    Rect r;
    while (page.Allocate(10, 10, r)) {
    }
    EXPECT_FALSE(page.Allocate(64, 64, r));
    page.Reset();
    EXPECT_EQ(page.GetRoot().GetFirstChild(), nullptr);
    ASSERT_TRUE(page.Allocate(64, 64, r));
}

TEST(BoxAllocator, RandomPackingNeverOverlapsNorLeavesThePage)
{
    std::mt19937 rng(12345);
    const int sides[][2] = {{256, 256}, {512, 128}, {100, 300}, {1024, 1024}};
    for (const auto& side : sides) {
        BoxAllocator page(side[0], side[1]);
        std::vector<Rect> placed;
        int64_t usedArea = 0;
        std::uniform_int_distribution<int> size(1, 48);
        for (int i = 0; i < 3000; ++i) {
            const int w = size(rng);
            const int h = size(rng);
            Rect r;
            if (!page.Allocate(w, h, r))
                continue;
            ASSERT_EQ(r.width, w);
            ASSERT_EQ(r.height, h);
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, side[0]);
            ASSERT_LE(r.y + r.height, side[1]);
            for (const Rect& other : placed)
                ASSERT_FALSE(Overlaps(r, other)) << "box " << i << " at " << r.x << "," << r.y;
            placed.push_back(r);
            usedArea += int64_t{w} * h;
        }
        EXPECT_FALSE(placed.empty());
        EXPECT_LE(usedArea, int64_t{side[0]} * side[1]);
        ExpectSoundTree(page.GetRoot());
    }
}

} // namespace
} // namespace zq
