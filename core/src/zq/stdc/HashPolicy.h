// The prime rehash policy shared by every hash table of the container library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarrostl {

// Bucket counts come from a table of 256 ascending primes (2 ... 4294967291, the largest
// prime below 2^32) followed by 4294967291 again as a sentinel. After the small primes each
// entry is 3 to 8 percent above the one before it; 4349 is the first entry not below 4096,
// which the symbol table's initial size relies on.
inline constexpr uint32_t kPrimeCount = 256;
extern const uint32_t gPrimeNumberArray[kPrimeCount + 1];

// Decides when a table grows and to how many buckets. "Next resize" caches the element
// count up to which no check is needed, so most inserts pay one compare.
struct HashPolicy
{
    struct RehashResult
    {
        bool mRehash;
        uint32_t mBucketCount; // meaningful only when mRehash is set
    };

    float mfMaxLoadFactor = 1.0f;
    float mfGrowthFactor = 2.0f;
    uint32_t mnNextResize = 0;

    HashPolicy() = default;
    explicit HashPolicy(float maxLoadFactor, float growthFactor = 2.0f)
        : mfMaxLoadFactor(maxLoadFactor), mfGrowthFactor(growthFactor)
    {}

    // Whether a table of bucketCount buckets holding elementCount elements must grow
    // before it takes elementsToAdd more, and to what count. A bucket count of 1 stands
    // for the shared empty table, which counts as no buckets at all.
    RehashResult NeedsRehash(uint32_t bucketCount, uint32_t elementCount, uint32_t elementsToAdd);

    // Bucket count for holding wantedElements at the maximum load factor; updates next resize.
    uint32_t GetNextBucketCount(uint32_t wantedElements);

    // Smallest table prime not below minBuckets; updates next resize.
    uint32_t GetBucketCount(uint32_t minBuckets);

    // Largest table prime not above maxBuckets (2 when maxBuckets is below 2). Sizes the
    // embedded bucket arrays of fixed-capacity tables, so it never exceeds what was asked
    // for except in that degenerate case.
    uint32_t GetPrevBucketCount(uint32_t maxBuckets) const;
};

} // namespace quarrostl
