// Tests of the red-black tree and the ordered containers on it, against std::map and
// std::multimap, with the tree's invariants checked along the way.
#include "zq/stdc/map.h"
#include "zq/stdc/set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using quarrostl::rbtree::NodeBase;

size_t Height(const NodeBase* node)
{
    return node ? 1 + std::max(Height(node->mpNodeLeft), Height(node->mpNodeRight)) : 0;
}

TEST(RBTree, StepsAroundTheAnchor)
{
    quarrostl::map<int, int> map;
    EXPECT_TRUE(map.begin() == map.end());
    EXPECT_TRUE(map.validate());

    map[5] = 50;
    // One node: it is the root, the leftmost and the rightmost.
    EXPECT_EQ(std::next(map.begin()), map.end());
    EXPECT_EQ(std::prev(map.end()), map.begin());

    for (int k : {3, 8, 1, 9, 4}) {
        map[k] = k * 10;
    }
    auto last = std::prev(map.end());
    EXPECT_EQ(last->first, 9);                 // the anchor steps back to the rightmost node
    EXPECT_TRUE(std::next(last) == map.end()); // and the rightmost node forward to the anchor
    EXPECT_EQ(map.begin()->first, 1);

    std::vector<int> backwards;
    for (auto it = map.rbegin(); it != map.rend(); ++it) {
        backwards.push_back(it->first);
    }
    EXPECT_EQ(backwards, (std::vector<int>{9, 8, 5, 4, 3, 1}));
}

TEST(RBTree, SortedInsertionsStayBalanced)
{
    for (bool ascending : {true, false}) {
        quarrostl::set<int> set;
        const int n = 1 << 14;
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(set.insert(ascending ? i : n - i).second);
        }
        ASSERT_TRUE(set.validate()); // equal black heights: no path is more than twice another
        EXPECT_EQ(set.size(), size_t(n));

        // Erase from the front: exercises the leftmost bookkeeping at every step.
        for (int i = 0; i < n / 2; ++i) {
            set.erase(set.begin());
        }
        ASSERT_TRUE(set.validate());
        EXPECT_EQ(*set.begin(), ascending ? n / 2 : n / 2 + 1);
    }
}

TEST(RBTree, RawOperationsKeepAnchorAndHeight)
{
    // Drives Insert/Erase directly on bare nodes, as the containers do.
    struct Node : NodeBase
    {
        int key;
    };
    NodeBase anchor{&anchor, &anchor, nullptr, quarrostl::rbtree::kColorRed};
    std::vector<Node> nodes(1000);
    for (int i = 0; i < 1000; ++i) {
        nodes[i].key = i;
        // Always append on the right of the rightmost: the worst case for balance.
        NodeBase* parent = anchor.mpNodeParent ? anchor.mpNodeRight : &anchor;
        quarrostl::rbtree::Insert(&nodes[i], parent, &anchor,
                                  anchor.mpNodeParent ? quarrostl::rbtree::kSideRight : quarrostl::rbtree::kSideLeft);
    }
    EXPECT_EQ(anchor.mpNodeLeft, &nodes[0]);
    EXPECT_EQ(anchor.mpNodeRight, &nodes[999]);
    EXPECT_LE(Height(anchor.mpNodeParent), size_t(2 * std::log2(1001.0)));
    EXPECT_EQ(quarrostl::rbtree::NextNode(&nodes[999]), &anchor);
    EXPECT_EQ(quarrostl::rbtree::PrevNode(&anchor), &nodes[999]);

    int expected = 0;
    for (NodeBase* n = anchor.mpNodeLeft; n != &anchor; n = quarrostl::rbtree::NextNode(n)) {
        EXPECT_EQ(static_cast<Node*>(n)->key, expected++);
    }
    EXPECT_EQ(expected, 1000);

    for (int i = 999; i >= 0; --i) {
        quarrostl::rbtree::Erase(&nodes[i], &anchor);
        if (i > 0) {
            EXPECT_EQ(anchor.mpNodeRight, &nodes[i - 1]);
        }
    }
    // Empty again: the anchor points at itself and has no root.
    EXPECT_EQ(anchor.mpNodeParent, nullptr);
    EXPECT_EQ(anchor.mpNodeLeft, &anchor);
    EXPECT_EQ(anchor.mpNodeRight, &anchor);
    EXPECT_EQ(quarrostl::rbtree::PrevNode(&anchor), &anchor);
}

TEST(RBTree, SetWithComparatorKeepsFirstEquivalent)
{
    struct NoCase
    {
        bool operator()(const std::string& a, const std::string& b) const
        {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [](char x, char y) { return std::tolower(x) < std::tolower(y); });
        }
    };
    quarrostl::set<std::string, NoCase> set;
    EXPECT_TRUE(set.insert("Alpha").second);
    auto r = set.insert("ALPHA");
    EXPECT_FALSE(r.second);
    EXPECT_EQ(*r.first, "Alpha");
    set.insert({"beta", "Gamma", "delta"});
    EXPECT_EQ(std::vector<std::string>(set.begin(), set.end()),
              (std::vector<std::string>{"Alpha", "beta", "delta", "Gamma"}));
    EXPECT_TRUE(set.contains("GAMMA"));
    EXPECT_EQ(set.erase("BETA"), 1u);
    EXPECT_TRUE(set.validate());
}

TEST(RBTree, MapOperationsCopyMoveSwap)
{
    quarrostl::map<int, std::string> map = {{3, "c"}, {1, "a"}, {2, "b"}};
    auto [it, inserted] = map.try_emplace(4);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(it->second, "");
    EXPECT_FALSE(map.try_emplace(1, "z").second);
    EXPECT_EQ(map[1], "a");
    EXPECT_FALSE(map.insert_or_assign(1, "A").second);
    EXPECT_EQ(map.find(1)->second, "A");
    EXPECT_EQ(map.lower_bound(0)->first, 1);
    EXPECT_EQ(map.upper_bound(4), map.end());
    EXPECT_EQ(map.find(9), map.end());

    quarrostl::map<int, std::string> copy(map);
    EXPECT_TRUE(copy == map);
    EXPECT_TRUE(copy.validate());
    copy.erase(2);
    EXPECT_FALSE(copy == map);

    quarrostl::map<int, std::string> moved(std::move(map));
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(map.validate());
    EXPECT_EQ(moved.size(), 4u);
    EXPECT_TRUE(moved.validate()); // the root follows the new anchor

    moved.swap(copy);
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_EQ(copy.size(), 4u);
    EXPECT_TRUE(moved.validate() && copy.validate());
    EXPECT_EQ(std::prev(copy.end())->first, 4);

    quarrostl::map<int, std::string> empty;
    empty.swap(copy); // an empty side swaps correctly too
    EXPECT_TRUE(copy.empty() && copy.validate());
    EXPECT_EQ(empty.size(), 4u);
    EXPECT_TRUE(empty.validate());

    map = empty;
    EXPECT_TRUE(map == empty);
    map.erase(map.begin(), map.end());
    EXPECT_TRUE(map.empty() && map.validate());
}

TEST(RBTree, MultimapKeepsInsertionOrderOfEquivalentKeys)
{
    quarrostl::multimap<int, int> map;
    for (int i = 0; i < 30; ++i) {
        map.insert({i % 3, i});
    }
    EXPECT_EQ(map.count(1), 10u);
    int previous = -1;
    for (auto [first, last] = map.equal_range(1); first != last; ++first) {
        EXPECT_GT(first->second, previous);
        previous = first->second;
    }
    EXPECT_EQ(map.erase(1), 10u);
    EXPECT_EQ(map.size(), 20u);
    EXPECT_TRUE(map.validate());

    quarrostl::multiset<int> set = {2, 1, 2, 2, 0};
    EXPECT_EQ(set.count(2), 3u);
    EXPECT_EQ(*set.begin(), 0);
}

// Random inserts, lookups, bound queries and erasures, mirrored on std::map, with the
// red-black invariants checked after every batch.
TEST(RBTree, MapMatchesStdMapUnderRandomOperations)
{
    std::mt19937 rng(2024);
    quarrostl::map<int, int> ours;
    std::map<int, int> reference;
    for (int round = 0; round < 30000; ++round) {
        const int key = int(rng() % 2000) - 1000;
        const int value = int(rng());
        switch (rng() % 7) {
        case 0:
        case 1: {
            auto a = ours.insert({key, value});
            auto b = reference.insert({key, value});
            ASSERT_EQ(a.second, b.second);
            ASSERT_EQ(a.first->second, b.first->second);
            break;
        }
        case 2:
            ours[key] = value;
            reference[key] = value;
            break;
        case 3:
            ASSERT_EQ(ours.erase(key), reference.erase(key));
            break;
        case 4: {
            // Erase through an iterator from a bound query.
            auto a = ours.lower_bound(key);
            auto b = reference.lower_bound(key);
            ASSERT_EQ(a == ours.end(), b == reference.end());
            if (b != reference.end()) {
                ASSERT_EQ(a->first, b->first);
                auto na = ours.erase(a);
                auto nb = reference.erase(b);
                ASSERT_EQ(na == ours.end(), nb == reference.end());
                if (nb != reference.end()) {
                    ASSERT_EQ(na->first, nb->first);
                }
            }
            break;
        }
        case 5: {
            auto a = ours.upper_bound(key);
            auto b = reference.upper_bound(key);
            ASSERT_EQ(a == ours.end(), b == reference.end());
            if (b != reference.end()) {
                ASSERT_EQ(a->first, b->first);
            }
            ASSERT_EQ(ours.count(key), reference.count(key));
            break;
        }
        case 6:
            if (rng() % 1000 == 0) {
                ours.clear();
                reference.clear();
            }
            break;
        }
        ASSERT_EQ(ours.size(), reference.size());
        if (round % 500 == 0) {
            ASSERT_TRUE(ours.validate()) << "round " << round;
        }
    }
    ASSERT_TRUE(ours.validate());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), reference.begin(), reference.end()));
    EXPECT_TRUE(std::equal(ours.rbegin(), ours.rend(), reference.rbegin(), reference.rend()));
}

TEST(RBTree, MultimapMatchesStdMultimapUnderRandomOperations)
{
    std::mt19937 rng(7);
    quarrostl::multimap<int, int> ours;
    std::multimap<int, int> reference;
    for (int round = 0; round < 20000; ++round) {
        const int key = int(rng() % 300);
        if (rng() % 3 != 0) {
            ours.insert({key, round});
            reference.insert({key, round});
        } else if (rng() % 2) {
            ASSERT_EQ(ours.erase(key), reference.erase(key));
        } else {
            auto a = ours.find(key);
            auto b = reference.find(key);
            ASSERT_EQ(a == ours.end(), b == reference.end());
            if (b != reference.end()) {
                ASSERT_EQ(a->second, b->second); // the first of the equivalent keys
                ours.erase(a);
                reference.erase(b);
            }
        }
        if (round % 1000 == 0) {
            ASSERT_TRUE(ours.validate());
        }
    }
    ASSERT_TRUE(ours.validate());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), reference.begin(), reference.end()));
}

} // namespace
