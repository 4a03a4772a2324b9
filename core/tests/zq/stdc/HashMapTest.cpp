// Tests of quarrostl::hash_map and hash_set: growth, iteration order, and behaviour
// against std::unordered_map under random operations.
#include "zq/stdc/hash_map.h"
#include "zq/stdc/hash_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

template <class Container>
std::vector<typename Container::key_type> KeysInOrder(const Container& c)
{
    std::vector<typename Container::key_type> keys;
    for (const auto& v : c) {
        if constexpr (requires { v.first; }) {
            keys.push_back(v.first);
        } else {
            keys.push_back(v);
        }
    }
    return keys;
}

// Counts live blocks and bytes; stateful, so it also shows that tables keep their allocator.
struct CountingAllocator
{
    struct Stats
    {
        long blocks = 0;
        long bytes = 0;
    };
    Stats* mpStats;

    explicit CountingAllocator(Stats* stats = nullptr) : mpStats(stats) {}
    void* allocate(size_t n, int flags = 0) { return allocate(n, 8, 0, flags); }
    void* allocate(size_t n, size_t alignment, size_t, int = 0)
    {
        if (mpStats) {
            ++mpStats->blocks;
            mpStats->bytes += long(n);
        }
        return zq::AllocAligned(n, alignment, zq::kAllocNoZeroFill);
    }
    void deallocate(void* p, size_t n)
    {
        if (mpStats) {
            --mpStats->blocks;
            mpStats->bytes -= long(n);
        }
        zq::FreeAligned(p);
    }
};

// A 64-bit-keyed node is the key, an 8-byte value and the chain link.
static_assert(sizeof(quarrostl::hash_map<uint64_t, uint64_t>::node_type) == 24);

TEST(HashMap, GrowsThroughThePrimeTable)
{
    quarrostl::hash_map<uint64_t, uint64_t> map;
    EXPECT_EQ(map.bucket_count(), 1u);
    EXPECT_TRUE(map.begin() == map.end());
    EXPECT_TRUE(map.find(7) == map.end());

    // (size after insert, bucket count): growth happens when the size passes the bucket
    // count, to the first prime not below twice the old count.
    const std::map<size_t, size_t> expected = {{1, 2},   {2, 2},   {3, 5},   {5, 5},   {6, 11},  {11, 11},
                                               {12, 23}, {24, 47}, {48, 97}, {97, 97}, {98, 199}};
    for (uint64_t k = 0; k < 98; ++k) {
        map.try_emplace(k * 7919);
        auto it = expected.find(map.size());
        if (it != expected.end()) {
            EXPECT_EQ(map.bucket_count(), it->second) << map.size();
        }
    }
    EXPECT_TRUE(map.validate());
    EXPECT_FLOAT_EQ(map.load_factor(), 98.0f / 199.0f);
}

TEST(HashMap, BucketCountConstructorAndReserve)
{
    quarrostl::hash_set<uint32_t> symbols(4096);
    EXPECT_EQ(symbols.bucket_count(), 4349u);
    EXPECT_EQ(symbols.rehash_policy().mnNextResize, 4349u);
    for (uint32_t i = 0; i < 4349; ++i) {
        symbols.insert(i);
    }
    EXPECT_EQ(symbols.bucket_count(), 4349u);
    symbols.insert(4349);
    EXPECT_EQ(symbols.bucket_count(), 8783u); // first prime not below 2 * 4349

    quarrostl::hash_map<int, int> reserved;
    reserved.reserve(100);
    EXPECT_EQ(reserved.bucket_count(), 103u);
    for (int i = 0; i < 103; ++i) {
        reserved[i] = i;
    }
    EXPECT_EQ(reserved.bucket_count(), 103u);

    // A bad load factor is refused rather than asking for endless buckets.
    reserved.max_load_factor(0.0f);
    EXPECT_FLOAT_EQ(reserved.max_load_factor(), 1.0f);
}

TEST(HashMap, IterationIsBucketOrderWithChainsReversedByRehash)
{
    quarrostl::hash_map<uint64_t, int> map;
    map[0] = 1;  // 2 buckets; bucket 0: 0
    map[10] = 2; // bucket 0: 10, 0 (new nodes go to the head)
    EXPECT_EQ(KeysInOrder(map), (std::vector<uint64_t>{10, 0}));
    map[20] = 3; // grows to 5 buckets, moving 10 then 0 to the head: 0, 10; then 20 in front
    EXPECT_EQ(map.bucket_count(), 5u);
    EXPECT_EQ(KeysInOrder(map), (std::vector<uint64_t>{20, 0, 10}));
    map[3] = 4;
    map[1] = 5;
    EXPECT_EQ(KeysInOrder(map), (std::vector<uint64_t>{20, 0, 10, 1, 3}));

    // An explicit rehash reverses the chains again.
    map.rehash(5);
    EXPECT_EQ(KeysInOrder(map), (std::vector<uint64_t>{10, 0, 20, 1, 3}));
    EXPECT_TRUE(map.validate());
}

TEST(HashMap, TryEmplaceOperatorIndexAndErase)
{
    quarrostl::hash_map<uint64_t, double> map;
    auto [it, inserted] = map.try_emplace(42);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(it->first, 42u);
    EXPECT_EQ(it->second, 0.0); // a new value is zero
    it->second = 2.5;
    auto again = map.try_emplace(42, 9.0);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->second, 2.5);
    EXPECT_EQ(again.first, it);

    map[7] += 1.0;
    EXPECT_EQ(map[7], 1.0);
    EXPECT_FALSE(map.insert({7, 3.0}).second);
    EXPECT_TRUE(map.insert_or_assign(7, 3.0).first->second == 3.0);
    EXPECT_EQ(map.size(), 2u);

    EXPECT_EQ(map.erase(7), 1u);
    EXPECT_EQ(map.erase(7), 0u);
    EXPECT_FALSE(map.contains(7));
    EXPECT_EQ(map.count(42), 1u);

    for (uint64_t k = 100; k < 200; ++k) {
        map[k] = double(k);
    }
    // Erasing while iterating visits every element once.
    size_t visited = 0;
    for (auto i = map.begin(); i != map.end();) {
        ++visited;
        i = (i->first % 2) ? map.erase(i) : std::next(i);
    }
    EXPECT_EQ(visited, 101u);
    EXPECT_EQ(map.size(), 51u);
    EXPECT_TRUE(map.validate());

    const size_t buckets = map.bucket_count();
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.bucket_count(), buckets); // clear keeps the buckets
    EXPECT_TRUE(map.begin() == map.end());
    map[5] = 1.0;
    EXPECT_EQ(map.size(), 1u);
}

TEST(HashMap, TextKeysHashWithSignedFnv1)
{
    // Published FNV-1 32-bit values for ASCII texts.
    EXPECT_EQ(quarrostl::HashTextFnv1("", 0), 0x811C9DC5u);
    EXPECT_EQ(quarrostl::HashTextFnv1("a", 1), 0x050C5D7Eu);
    EXPECT_EQ(quarrostl::HashTextFnv1("foobar", 6), 0x31F0B262u);
    // A byte above 0x7F is sign-extended before the XOR.
    EXPECT_EQ(quarrostl::HashTextFnv1("\xE9t\xE9", 3), 0x387CFFEBu);
    EXPECT_EQ(quarrostl::hash<const char*>()("foobar"), 0x31F0B262u);
    EXPECT_EQ(quarrostl::hash<std::string>()(std::string("foobar")), 0x31F0B262u);

    quarrostl::hash_map<std::string, int> names;
    names["alpha"] = 1;
    names["beta"] = 2;
    names.emplace("gamma", 3);
    EXPECT_EQ(names["beta"], 2);
    EXPECT_EQ(names.find("gamma")->second, 3);
    EXPECT_EQ(names.bucket("alpha"), quarrostl::HashTextFnv1("alpha", 5) % names.bucket_count());
}

TEST(HashMap, CopyKeepsOrderMoveEmptiesSourceAllocatorTracksEveryBlock)
{
    CountingAllocator::Stats stats;
    {
        using Map = quarrostl::hash_map<uint64_t, std::string, quarrostl::hash<uint64_t>, std::equal_to<uint64_t>,
                                        CountingAllocator>;
        Map map(0, {}, {}, CountingAllocator(&stats));
        for (uint64_t k = 0; k < 300; ++k) {
            map[k * 31] = std::to_string(k);
        }
        EXPECT_EQ(stats.blocks, 301); // nodes plus one bucket array

        Map copy(map);
        EXPECT_EQ(KeysInOrder(copy), KeysInOrder(map));
        EXPECT_TRUE(copy == map);
        copy[1] = "x";
        EXPECT_FALSE(copy == map);

        Map moved(std::move(map));
        EXPECT_EQ(moved.size(), 300u);
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(map.bucket_count(), 1u);
        map[3] = "again"; // the moved-from map is usable
        EXPECT_EQ(map.size(), 1u);

        copy = moved;
        EXPECT_TRUE(copy == moved);
        moved.swap(map);
        EXPECT_EQ(moved.size(), 1u);
        EXPECT_EQ(map.size(), 300u);
    }
    EXPECT_EQ(stats.blocks, 0);
    EXPECT_EQ(stats.bytes, 0);
}

TEST(HashSet, CachedHashesAndSetBehaviour)
{
    quarrostl::hash_set<std::string, quarrostl::hash<std::string>, std::equal_to<std::string>, zq::QuarroSTLAllocator,
                        true>
        set = {"one", "two", "three"};
    EXPECT_FALSE(set.insert("two").second);
    EXPECT_TRUE(set.insert("four").second);
    EXPECT_EQ(set.size(), 4u);
    for (int i = 0; i < 200; ++i) {
        set.insert("k" + std::to_string(i));
    }
    EXPECT_TRUE(set.validate());
    EXPECT_EQ(set.erase("one"), 1u);
    EXPECT_EQ(set.count("one"), 0u);
    EXPECT_EQ(set.count("three"), 1u);
}

// Random inserts, lookups and erasures, mirrored on std::unordered_map.
TEST(HashMap, MatchesStdUnorderedMapUnderRandomOperations)
{
    std::mt19937_64 rng(12345);
    quarrostl::hash_map<uint64_t, uint64_t> ours;
    std::unordered_map<uint64_t, uint64_t> reference;
    for (int round = 0; round < 40000; ++round) {
        // A key range that keeps the table between empty and a few thousand entries.
        const uint64_t key = rng() % 3000 + (rng() % 4 == 0 ? 0xFFFFFFFF00000000ull : 0);
        const uint64_t value = rng();
        switch (rng() % 6) {
        case 0:
        case 1: {
            auto a = ours.try_emplace(key, value);
            auto b = reference.try_emplace(key, value);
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
            auto a = ours.find(key);
            auto b = reference.find(key);
            ASSERT_EQ(a == ours.end(), b == reference.end());
            if (b != reference.end()) {
                ASSERT_EQ(a->second, b->second);
                ASSERT_EQ(a->first, key);
            }
            break;
        }
        case 5:
            if (rng() % 500 == 0) {
                ours.clear();
                reference.clear();
            }
            break;
        }
        ASSERT_EQ(ours.size(), reference.size());
        if (round % 5000 == 0) {
            ASSERT_TRUE(ours.validate());
        }
    }
    ASSERT_TRUE(ours.validate());
    size_t n = 0;
    for (const auto& [k, v] : ours) {
        ASSERT_EQ(reference.at(k), v);
        ++n;
    }
    EXPECT_EQ(n, reference.size());
}

} // namespace
