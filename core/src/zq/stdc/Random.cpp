// Seeded pseudo-random generators: linear congruential, taus88 and MT19937.
#include "zq/stdc/Random.h"

#include <chrono>
#include <cstring>

namespace Quarro::StdC {

namespace {

uint32_t ResolveSeed(uint32_t seed)
{
    if (seed != kRandomSeedFromClock) {
        return seed;
    }
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(ticks);
}

// Shared by the generators that offer RandomLimit. Powers of two (0 and 1 included) take the high
// bits of one draw; other limits reject draws from the last incomplete block of n values so every
// result is equally likely.
template <typename Draw>
uint32_t LimitFromDraws(uint32_t n, Draw draw)
{
    if ((n & (n - 1)) == 0) {
        return static_cast<uint32_t>((static_cast<uint64_t>(draw()) * n) >> 32);
    }
    for (;;) {
        uint32_t v = draw();
        uint32_t r = v % n;
        if (static_cast<uint64_t>(v - r) <= (uint64_t{1} << 32) - n) {
            return r;
        }
    }
}

double UnitFromDraw(uint32_t v)
{
    return static_cast<int32_t>(v) * (1.0 / 4294967296.0) + 0.5;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// RandomLinearCongruential

void RandomLinearCongruential::SetSeed(uint32_t seed)
{
    seed = ResolveSeed(seed);
    mState = seed == 0 ? 0xAAAAAAAAu : seed;
}

uint32_t RandomLinearCongruential::Step()
{
    uint64_t x = static_cast<uint64_t>(mState) * 1103515245u + 12345u;
    mState = static_cast<uint32_t>(x);
    return static_cast<uint32_t>(x >> 16);
}

uint32_t RandomLinearCongruential::RandomLimit(uint32_t n)
{
    return LimitFromDraws(n, [this] { return Step(); });
}

double RandomLinearCongruential::RandomUnit()
{
    return UnitFromDraw(Step());
}

// ---------------------------------------------------------------------------------------------------
// RandomTaus

void RandomTaus::SetSeed(uint32_t seed)
{
    seed = ResolveSeed(seed);
    // taus88 needs s1 >= 2, s2 >= 8 and s3 >= 16, or a register decays to zero.
    mS1 = seed ^ 0xDDB2D6D2u;
    mS2 = seed ^ 0x32143453u;
    mS3 = seed ^ 0x9A2CFB92u;
    if (mS1 < 2) {
        mS1 += 0xDDB2D6D2u;
    }
    if (mS2 < 8) {
        mS2 += 0x32143453u;
    }
    if (mS3 < 16) {
        mS3 += 0x9A2CFB92u;
    }
}

uint32_t RandomTaus::RandomUint32()
{
    mS1 = ((mS1 & 0xFFFFFFFEu) << 12) ^ (((mS1 << 13) ^ mS1) >> 19);
    mS2 = ((mS2 & 0xFFFFFFF8u) << 4) ^ (((mS2 << 2) ^ mS2) >> 25);
    mS3 = ((mS3 & 0xFFFFFFF0u) << 17) ^ (((mS3 << 3) ^ mS3) >> 11);
    return mS1 ^ mS2 ^ mS3;
}

void RandomTaus::GetState(uint32_t& s1, uint32_t& s2, uint32_t& s3) const
{
    s1 = mS1;
    s2 = mS2;
    s3 = mS3;
}

void RandomTaus::SetState(uint32_t s1, uint32_t s2, uint32_t s3)
{
    mS1 = s1;
    mS2 = s2;
    mS3 = s3;
}

// ---------------------------------------------------------------------------------------------------
// RandomMersenneTwister

void RandomMersenneTwister::SetSeed(uint32_t seed)
{
    uint32_t a = ResolveSeed(seed) | 1u;
    for (uint32_t& word : mState) {
        word = ((a * 69069u) >> 16) | (a & 0xFFFF0000u);
        a = a * 475559465u + 69070u; // two steps of a * 69069 + 1
    }
    Reload();
}

void RandomMersenneTwister::Reload()
{
    constexpr int kShift = 397;
    auto twist = [](uint32_t upper, uint32_t lower, uint32_t far) {
        uint32_t y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
        return far ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    };
    for (int i = 0; i < kStateWords; ++i) {
        mState[i] = twist(mState[i], mState[(i + 1) % kStateWords], mState[(i + kShift) % kStateWords]);
    }
    mNext = 0;
    mUnread = kStateWords;
}

uint32_t RandomMersenneTwister::RandomUint32()
{
    if (mUnread == 0) {
        Reload();
    }
    --mUnread;
    uint32_t y = mState[mNext++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint32_t RandomMersenneTwister::RandomLimit(uint32_t n)
{
    return LimitFromDraws(n, [this] { return RandomUint32(); });
}

double RandomMersenneTwister::RandomUnit()
{
    return UnitFromDraw(RandomUint32());
}

int RandomMersenneTwister::GetState(uint32_t* buffer, int count) const
{
    if (buffer == nullptr || count <= 0) {
        return 0;
    }
    buffer[0] = static_cast<uint32_t>(mUnread);
    int words = count - 1 < kStateWords ? count - 1 : kStateWords;
    std::memcpy(buffer + 1, mState, sizeof(uint32_t) * static_cast<size_t>(words));
    int written = words + 1;
    if (count > written) {
        std::memset(buffer + written, 0, sizeof(uint32_t) * static_cast<size_t>(count - written));
    }
    return written;
}

} // namespace Quarro::StdC
