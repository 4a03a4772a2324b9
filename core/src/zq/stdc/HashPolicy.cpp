// The prime table and the growth decisions of the hash tables.
#include "zq/stdc/HashPolicy.h"

#include <algorithm>
#include <cmath>

namespace quarrostl {

const uint32_t gPrimeNumberArray[kPrimeCount + 1] = {
    2u,          3u,          5u,          7u,          11u,         13u,         17u,         19u,         23u,
    29u,         31u,         37u,         41u,         43u,         47u,         53u,         59u,         61u,
    67u,         71u,         73u,         79u,         83u,         89u,         97u,         103u,        109u,
    113u,        127u,        137u,        139u,        149u,        157u,        167u,        179u,        193u,
    199u,        211u,        227u,        241u,        257u,        277u,        293u,        317u,        337u,
    359u,        383u,        409u,        439u,        467u,        503u,        541u,        577u,        619u,
    661u,        709u,        761u,        823u,        887u,        953u,        1031u,       1109u,       1201u,
    1297u,       1399u,       1511u,       1627u,       1759u,       1901u,       2053u,       2221u,       2399u,
    2593u,       2803u,       3023u,       3259u,       3499u,       3761u,       4027u,       4349u,       4703u,
    5087u,       5501u,       5939u,       6427u,       6949u,       7517u,       8123u,       8783u,       9497u,
    10267u,      11093u,      12007u,      12979u,      14033u,      15173u,      16411u,      17749u,      19207u,
    20773u,      22469u,      24317u,      26297u,      28447u,      30781u,      33301u,      36037u,      38977u,
    42169u,      45613u,      49339u,      53381u,      57751u,      62483u,      67601u,      73133u,      79111u,
    85597u,      92593u,      100183u,     108377u,     117251u,     126839u,     137219u,     148457u,     160603u,
    173743u,     187973u,     203353u,     219983u,     238001u,     257473u,     278549u,     301349u,     326023u,
    352691u,     381559u,     412793u,     446569u,     483127u,     522659u,     565429u,     611707u,     661769u,
    715927u,     774523u,     837923u,     906487u,     980677u,     1060937u,    1147759u,    1241699u,    1343333u,
    1453267u,    1572217u,    1700851u,    1840087u,    1990679u,    2153621u,    2329849u,    2520503u,    2726821u,
    2950001u,    3191429u,    3452627u,    3735181u,    4040887u,    4371593u,    4729369u,    5116429u,    5535181u,
    5988193u,    6478273u,    7008467u,    7582049u,    8202589u,    8873897u,    9600161u,    10385839u,   11235853u,
    12155419u,   13150237u,   14226473u,   15390803u,   16650397u,   18013111u,   19487329u,   21082213u,   22807633u,
    24674249u,   26693647u,   28878301u,   31241761u,   33798647u,   36564793u,   39557327u,   42794767u,   46297169u,
    50086213u,   54185371u,   58620007u,   63417587u,   68607793u,   74222809u,   80297339u,   86869001u,   93978553u,
    101669929u,  109990789u,  118992659u,  128731241u,  139266859u,  150664721u,  162995419u,  176335277u,  190766869u,
    206379623u,  223270127u,  241542989u,  261311321u,  282697549u,  305834033u,  330864091u,  357942649u,  387237349u,
    418929617u,  453215617u,  490307677u,  530435371u,  573847229u,  620811991u,  671620421u,  726587149u,  786052417u,
    850384471u,  919981547u,  995274619u,  1076729807u, 1164851423u, 1260185093u, 1363321109u, 1474897909u, 1595606387u,
    1726193867u, 1867468901u, 2020306111u, 2185651861u, 2364529823u, 2558047433u, 2767402999u, 2993892563u, 3238918481u,
    3504151727u, 3791104843u, 4101556399u, 4294967291u,
    4294967291u, // sentinel: searches stop before it, lookups past the table land on it
};

namespace {

// First table prime not below n; the sentinel (the largest prime) when n exceeds them all.
uint32_t FirstPrimeNotBelow(uint32_t n)
{
    return *std::lower_bound(gPrimeNumberArray, gPrimeNumberArray + kPrimeCount, n);
}

// Float results are clamped before the conversion: a value at or above 2^32 does not fit
// and the cast would be undefined.
uint32_t ClampToU32(double v)
{
    if (!(v > 0.0)) {
        return 0;
    }
    return v >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(v);
}

uint32_t CeilToU32(double v)
{
    return ClampToU32(std::ceil(v));
}

} // namespace

HashPolicy::RehashResult HashPolicy::NeedsRehash(uint32_t bucketCount, uint32_t elementCount, uint32_t elementsToAdd)
{
    const uint64_t total = uint64_t(elementCount) + elementsToAdd;
    if (total <= mnNextResize) {
        return {false, 0};
    }
    const float minBuckets = float(total) / mfMaxLoadFactor;
    const uint32_t buckets = bucketCount == 1 ? 0 : bucketCount;
    if (minBuckets <= float(buckets)) {
        mnNextResize = CeilToU32(double(buckets) * mfMaxLoadFactor);
        return {false, 0};
    }
    const float grown = float(buckets) * mfGrowthFactor;
    const uint32_t wanted = ClampToU32(std::max(minBuckets, grown));
    const uint32_t prime = FirstPrimeNotBelow(wanted);
    mnNextResize = CeilToU32(double(prime) * mfMaxLoadFactor);
    return {true, prime};
}

uint32_t HashPolicy::GetNextBucketCount(uint32_t wantedElements)
{
    const uint32_t prime = FirstPrimeNotBelow(ClampToU32(float(wantedElements) / mfMaxLoadFactor));
    mnNextResize = CeilToU32(double(prime) * mfMaxLoadFactor);
    return prime;
}

uint32_t HashPolicy::GetBucketCount(uint32_t minBuckets)
{
    const uint32_t prime = FirstPrimeNotBelow(minBuckets);
    mnNextResize = CeilToU32(double(prime) * mfMaxLoadFactor);
    return prime;
}

uint32_t HashPolicy::GetPrevBucketCount(uint32_t maxBuckets) const
{
    const uint32_t* p = std::upper_bound(gPrimeNumberArray, gPrimeNumberArray + kPrimeCount, maxBuckets);
    return p == gPrimeNumberArray ? gPrimeNumberArray[0] : p[-1];
}

} // namespace quarrostl
