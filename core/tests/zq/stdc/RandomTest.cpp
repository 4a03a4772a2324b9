#include "zq/stdc/Random.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using Quarro::StdC::RandomLinearCongruential;
using Quarro::StdC::RandomMersenneTwister;
using Quarro::StdC::RandomTaus;

namespace {

// Loads a std::mt19937 with our 624 state words. libstdc++ streams the words followed by its read
// position; position p means the next output tempers word p (624: reload first).
std::mt19937 ReferenceTwister(const uint32_t* words, uint32_t position)
{
    std::stringstream text;
    for (int i = 0; i < RandomMersenneTwister::kStateWords; ++i) {
        text << words[i] << ' ';
    }
    text << position;
    std::mt19937 reference;
    text >> reference;
    EXPECT_FALSE(text.fail());
    return reference;
}

} // namespace

TEST(RandomLinearCongruential, SequenceFollowsTheAnsiRecurrence)
{
    // The state runs the classic a=1103515245, c=12345 recurrence mod 2^32; each output is bits
    // 16-47 of the 64-bit step, so its low half is the new state's high half.
    for (uint32_t seed : {1u, 0xAAAAAAAAu, 0x12345678u, 0xFFFFFFFEu}) {
        RandomLinearCongruential ours(seed);
        std::linear_congruential_engine<uint32_t, 1103515245u, 12345u, 0u> reference(seed);
        uint32_t previous = seed;
        for (int i = 0; i < 1000; ++i) {
            uint32_t state = reference();
            uint64_t full = static_cast<uint64_t>(previous) * 1103515245u + 12345u;
            ASSERT_EQ(static_cast<uint32_t>(full), state);
            double expectedUnit = static_cast<int32_t>(static_cast<uint32_t>(full >> 16)) / 4294967296.0 + 0.5;
            ASSERT_EQ(ours.RandomUnit(), expectedUnit) << "seed " << seed << " step " << i;
            ASSERT_EQ(ours.GetSeed(), state);
            previous = state;
        }
    }
}

TEST(RandomLinearCongruential, ZeroSeedMeansAAAAAAAA)
{
    RandomLinearCongruential zero(0);
    RandomLinearCongruential pattern(0xAAAAAAAAu);
    EXPECT_EQ(zero.GetSeed(), 0xAAAAAAAAu);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(zero.RandomLimit(1000), pattern.RandomLimit(1000));
    }
}

TEST(RandomLinearCongruential, ClockSeedDiffersBetweenRuns)
{
    RandomLinearCongruential first(Quarro::StdC::kRandomSeedFromClock);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    RandomLinearCongruential second(Quarro::StdC::kRandomSeedFromClock);
    EXPECT_NE(first.GetSeed(), second.GetSeed());
}

TEST(RandomLinearCongruential, PowerOfTwoLimitTakesHighBitsOfOneStep)
{
    RandomLinearCongruential ours(77);
    RandomLinearCongruential copy(77);
    for (int i = 0; i < 200; ++i) {
        double unit = copy.RandomUnit();
        uint32_t v = static_cast<uint32_t>(static_cast<int32_t>((unit - 0.5) * 4294967296.0));
        ASSERT_EQ(ours.RandomLimit(16), v >> 28);
    }
}

template <typename Generator>
class RandomLimit : public ::testing::Test
{
};
using LimitedGenerators = ::testing::Types<RandomLinearCongruential, RandomMersenneTwister>;
TYPED_TEST_SUITE(RandomLimit, LimitedGenerators);

TYPED_TEST(RandomLimit, ZeroAndOneGiveZero)
{
    TypeParam generator(5);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(generator.RandomLimit(0), 0u);
        ASSERT_EQ(generator.RandomLimit(1), 0u);
    }
}

TYPED_TEST(RandomLimit, SixFacesAreInRangeAndUnbiased)
{
    TypeParam generator(2024);
    constexpr int kDraws = 60000;
    int counts[6] = {};
    for (int i = 0; i < kDraws; ++i) {
        uint32_t face = generator.RandomLimit(6);
        ASSERT_LT(face, 6u);
        ++counts[face];
    }
    // Chi-square with 5 degrees of freedom; 20.5 is the 0.1% critical value.
    double chi = 0;
    for (int count : counts) {
        double d = count - kDraws / 6.0;
        chi += d * d / (kDraws / 6.0);
    }
    EXPECT_LT(chi, 20.5);
}

TYPED_TEST(RandomLimit, RejectsTheIncompleteBlock)
{
    // With n = 3 * 2^30 a plain modulo would put half of all results below 2^30; unbiased draws put a third.
    TypeParam generator(99);
    constexpr uint32_t kLimit = 0xC0000000u;
    constexpr int kDraws = 30000;
    int low = 0;
    for (int i = 0; i < kDraws; ++i) {
        uint32_t r = generator.RandomLimit(kLimit);
        ASSERT_LT(r, kLimit);
        low += r < 0x40000000u ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(low) / kDraws, 1.0 / 3.0, 0.02);
}

TYPED_TEST(RandomLimit, UnitIsInHalfOpenRange)
{
    TypeParam generator(31337);
    double sum = 0;
    for (int i = 0; i < 100000; ++i) {
        double u = generator.RandomUnit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
    }
    EXPECT_NEAR(sum / 100000, 0.5, 0.01);
}

TEST(RandomTaus, MatchesTaus88ReferenceValue)
{
    // The GSL test suite's taus88 value: registers seeded by its 69069 filler from seed 1, six
    // warm-up draws, then the 10000th output is 2733957125.
    uint32_t s1 = 69069u;
    uint32_t s2 = s1 * 69069u;
    uint32_t s3 = s2 * 69069u;
    RandomTaus taus;
    taus.SetState(s1, s2, s3);
    for (int i = 0; i < 6; ++i) {
        taus.RandomUint32();
    }
    uint32_t value = 0;
    for (int i = 0; i < 10000; ++i) {
        value = taus.RandomUint32();
    }
    EXPECT_EQ(value, 2733957125u);
}

TEST(RandomTaus, SeedRaisesDegenerateRegisters)
{
    struct Case
    {
        uint32_t seed;
        uint32_t s1, s2, s3;
    };
    const Case cases[] = {
        {0u, 0xDDB2D6D2u, 0x32143453u, 0x9A2CFB92u},
        {0xDDB2D6D2u, 0xDDB2D6D2u, 0xDDB2D6D2u ^ 0x32143453u, 0xDDB2D6D2u ^ 0x9A2CFB92u},
        {0xDDB2D6D3u, 0xDDB2D6D3u, 0xDDB2D6D3u ^ 0x32143453u, 0xDDB2D6D3u ^ 0x9A2CFB92u}, // s1 = 1
        {0x32143453u ^ 7u, 0x32143453u ^ 7u ^ 0xDDB2D6D2u, 7u + 0x32143453u, 0x32143453u ^ 7u ^ 0x9A2CFB92u},
        {0x9A2CFB92u ^ 15u, 0x9A2CFB92u ^ 15u ^ 0xDDB2D6D2u, 0x9A2CFB92u ^ 15u ^ 0x32143453u, 15u + 0x9A2CFB92u},
        {0x9A2CFB92u ^ 16u, 0x9A2CFB92u ^ 16u ^ 0xDDB2D6D2u, 0x9A2CFB92u ^ 16u ^ 0x32143453u, 16u},
    };
    for (const Case& c : cases) {
        RandomTaus taus(c.seed);
        uint32_t s1, s2, s3;
        taus.GetState(s1, s2, s3);
        EXPECT_EQ(s1, c.s1) << std::hex << c.seed;
        EXPECT_EQ(s2, c.s2) << std::hex << c.seed;
        EXPECT_EQ(s3, c.s3) << std::hex << c.seed;
    }
    // A register left at zero would stay zero; raised ones keep the output moving.
    RandomTaus raised(0xDDB2D6D2u);
    EXPECT_NE(raised.RandomUint32(), raised.RandomUint32());
}

TEST(RandomMersenneTwister, SeedingFillerFeedsTheStandardRecurrence)
{
    // The library's filler: a = seed | 1; word = (a*69069 >> 16) | (a & 0xFFFF0000); a = a*69069^2 + 69070.
    // From those words std::mt19937 must produce exactly our outputs, across several reloads.
    for (uint32_t seed : {0u, 1u, 4357u, 0xDEADBEEFu}) {
        uint32_t words[RandomMersenneTwister::kStateWords];
        uint32_t a = seed | 1u;
        for (uint32_t& word : words) {
            word = ((a * 69069u) >> 16) | (a & 0xFFFF0000u);
            a = a * 475559465u + 69070u;
        }
        std::mt19937 reference = ReferenceTwister(words, RandomMersenneTwister::kStateWords);
        RandomMersenneTwister ours(seed);
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(ours.RandomUint32(), reference()) << "seed " << seed << " draw " << i;
        }
    }
}

TEST(RandomMersenneTwister, StateResumesInReferenceEngine)
{
    RandomMersenneTwister ours(123);
    for (int i = 0; i < 700; ++i) { // past one reload
        ours.RandomUint32();
    }
    uint32_t state[1 + RandomMersenneTwister::kStateWords];
    ASSERT_EQ(ours.GetState(state, 625), 625);
    EXPECT_EQ(state[0], 624u - 76u);
    std::mt19937 reference = ReferenceTwister(state + 1, RandomMersenneTwister::kStateWords - state[0]);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(ours.RandomUint32(), reference()) << "draw " << i;
    }
}

TEST(RandomMersenneTwister, SetSeedRestartsTheSequence)
{
    RandomMersenneTwister a(42);
    std::vector<uint32_t> first;
    for (int i = 0; i < 10; ++i) {
        first.push_back(a.RandomUint32());
    }
    a.SetSeed(42);
    for (uint32_t v : first) {
        ASSERT_EQ(a.RandomUint32(), v);
    }
    // Seeds differing only in bit 0 share the filler's start value.
    RandomMersenneTwister even(42), odd(43);
    EXPECT_EQ(even.RandomUint32(), odd.RandomUint32());
}

TEST(RandomMersenneTwister, UnitUsesTheTemperedValue)
{
    RandomMersenneTwister ours(7), copy(7);
    for (int i = 0; i < 1000; ++i) {
        double expected = static_cast<int32_t>(copy.RandomUint32()) / 4294967296.0 + 0.5;
        ASSERT_EQ(ours.RandomUnit(), expected);
    }
}

TEST(RandomMersenneTwister, GetStateFitsTheBuffer)
{
    RandomMersenneTwister ours(5);
    ours.RandomUint32();

    std::vector<uint32_t> big(1000, 0xCDCDCDCDu);
    ASSERT_EQ(ours.GetState(big.data(), 1000), 625);
    EXPECT_EQ(big[0], 623u);
    for (int i = 625; i < 1000; ++i) {
        ASSERT_EQ(big[i], 0u) << i;
    }

    std::vector<uint32_t> small(10, 0xCDCDCDCDu);
    ASSERT_EQ(ours.GetState(small.data(), 3), 3);
    EXPECT_EQ(small[0], 623u);
    EXPECT_EQ(small[1], big[1]);
    EXPECT_EQ(small[2], big[2]);
    EXPECT_EQ(small[3], 0xCDCDCDCDu);

    uint32_t untouched = 0xCDCDCDCDu;
    EXPECT_EQ(ours.GetState(&untouched, 0), 0);
    EXPECT_EQ(untouched, 0xCDCDCDCDu);
}
