// Tests of the prime table and the rehash policy's decisions.
#include "zq/stdc/HashPolicy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using quarrostl::gPrimeNumberArray;
using quarrostl::HashPolicy;
using quarrostl::kPrimeCount;

bool IsPrime(uint64_t n)
{
    if (n < 2) {
        return false;
    }
    for (uint64_t d = 2; d * d <= n; ++d) {
        if (n % d == 0) {
            return false;
        }
    }
    return true;
}

TEST(HashPrimeTable, AscendingPrimesWithFixedRowsAndSentinel)
{
    const std::vector<uint32_t> head = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29,  31,  37,  41,  43,  47,  53,
                                        59, 61, 67, 71, 73, 79, 83, 89, 97, 103, 109, 113, 127, 137, 139, 149};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), gPrimeNumberArray));
    EXPECT_EQ(gPrimeNumberArray[251], 3238918481u);
    EXPECT_EQ(gPrimeNumberArray[252], 3504151727u);
    EXPECT_EQ(gPrimeNumberArray[253], 3791104843u);
    EXPECT_EQ(gPrimeNumberArray[254], 4101556399u);
    EXPECT_EQ(gPrimeNumberArray[255], 4294967291u);
    EXPECT_EQ(gPrimeNumberArray[kPrimeCount], 4294967291u);

    for (uint32_t i = 0; i < kPrimeCount; ++i) {
        EXPECT_TRUE(IsPrime(gPrimeNumberArray[i])) << gPrimeNumberArray[i];
        if (i > 0) {
            EXPECT_LT(gPrimeNumberArray[i - 1], gPrimeNumberArray[i]);
        }
    }
    // 2^32 - 5 is the largest prime below 2^32.
    for (uint64_t n = 4294967292ull; n < (1ull << 32); ++n) {
        EXPECT_FALSE(IsPrime(n));
    }

    // After the small primes every step grows by 3 to a little over 8 percent.
    for (uint32_t i = 32; i < kPrimeCount; ++i) {
        const double ratio = double(gPrimeNumberArray[i]) / gPrimeNumberArray[i - 1];
        EXPECT_GE(ratio, 1.03) << i;
        EXPECT_LE(ratio, 1.083) << i;
    }

    // The rows the symbol table and other tables are sized by.
    for (uint32_t row : {4027u, 4349u, 4703u, 15173u, 16411u, 17749u}) {
        EXPECT_TRUE(std::binary_search(gPrimeNumberArray, gPrimeNumberArray + kPrimeCount, row)) << row;
    }
    const uint32_t* firstAbove4096 = std::lower_bound(gPrimeNumberArray, gPrimeNumberArray + kPrimeCount, 4096u);
    EXPECT_EQ(*firstAbove4096, 4349u);
    EXPECT_EQ(firstAbove4096[-1], 4027u);
}

TEST(HashPolicy, BucketCountLookups)
{
    HashPolicy policy;
    EXPECT_EQ(policy.GetPrevBucketCount(17), 17u);
    EXPECT_EQ(policy.GetPrevBucketCount(18), 17u);
    EXPECT_EQ(policy.GetPrevBucketCount(4348), 4027u);
    EXPECT_EQ(policy.GetPrevBucketCount(UINT32_MAX), 4294967291u);
    EXPECT_EQ(policy.GetPrevBucketCount(0), 2u); // nothing fits: the smallest count

    EXPECT_EQ(policy.GetBucketCount(18), 19u);
    EXPECT_EQ(policy.mnNextResize, 19u);
    EXPECT_EQ(policy.GetBucketCount(4096), 4349u);
    EXPECT_EQ(policy.mnNextResize, 4349u);
    EXPECT_EQ(policy.GetBucketCount(0), 2u);
    EXPECT_EQ(policy.GetBucketCount(UINT32_MAX), 4294967291u);

    // Next bucket count divides by the load factor first.
    HashPolicy half(0.5f);
    EXPECT_EQ(half.GetNextBucketCount(10), 23u); // >= 20
    EXPECT_EQ(half.mnNextResize, 12u);           // ceil(23 * 0.5)
    EXPECT_EQ(policy.GetNextBucketCount(100), 103u);
    EXPECT_EQ(policy.mnNextResize, 103u);
}

TEST(HashPolicy, NeedsRehashDecisions)
{
    struct Case
    {
        uint32_t buckets, elements, adding, nextResize;
        bool rehash;
        uint32_t newBuckets, newNextResize;
    };
    const Case cases[] = {
        {1, 0, 1, 0, true, 2, 2},       // the shared empty table takes its first element
        {2, 1, 1, 2, false, 0, 2},      // still within next resize: no check
        {2, 2, 1, 2, true, 5, 5},       // 3 elements: at least 4 buckets (growth) -> 5
        {17, 17, 1, 17, true, 37, 37},  // asks for at least 34
        {37, 0, 5, 0, false, 0, 37},    // enough buckets: only next resize is refreshed
        {5, 5, 100, 5, true, 109, 109}, // a bulk add wants more than the growth factor gives
        {1, 0, 4096, 0, true, 4349, 4349},
    };
    for (const Case& c : cases) {
        HashPolicy policy;
        policy.mnNextResize = c.nextResize;
        const HashPolicy::RehashResult r = policy.NeedsRehash(c.buckets, c.elements, c.adding);
        EXPECT_EQ(r.mRehash, c.rehash) << c.buckets << " " << c.elements << " " << c.adding;
        if (c.rehash) {
            EXPECT_EQ(r.mBucketCount, c.newBuckets) << c.buckets << " " << c.elements;
        }
        EXPECT_EQ(policy.mnNextResize, c.newNextResize) << c.buckets << " " << c.elements;
    }
}

TEST(HashPolicy, LoadAndGrowthFactorsShapeTheGrowth)
{
    HashPolicy policy(2.0f, 3.0f);
    // 5 elements at load 2 need 2.5 buckets; growth from 2 buckets gives 6 -> 7.
    policy.mnNextResize = 4;
    HashPolicy::RehashResult r = policy.NeedsRehash(2, 4, 1);
    ASSERT_TRUE(r.mRehash);
    EXPECT_EQ(r.mBucketCount, 7u);
    EXPECT_EQ(policy.mnNextResize, 14u);

    // Near the top of the table the counts saturate instead of wrapping.
    HashPolicy big;
    r = big.NeedsRehash(3791104843u, 3791104843u, 400000000u);
    ASSERT_TRUE(r.mRehash);
    EXPECT_EQ(r.mBucketCount, 4294967291u);
    EXPECT_EQ(big.mnNextResize, 4294967291u);
}

} // namespace
