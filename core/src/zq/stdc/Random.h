// Seeded pseudo-random generators of the runtime library: reproducible sequences for gameplay and effects.
#pragma once

#include <cstdint>

namespace Quarro::StdC {

// The seed every generator here replaces with the low 32 bits of the monotonic tick counter,
// for callers that want a different sequence each run.
inline constexpr uint32_t kRandomSeedFromClock = 0xFFFFFFFFu;

// Generators are plain values: copy one to fork a sequence. None is shared between threads
// by the library; a caller that shares one guards it.

// 32-bit linear congruential generator (multiplier 1103515245, increment 12345); each step
// yields bits 16-47 of the 64-bit product, which hides the weak low bits of the state.
class RandomLinearCongruential
{
public:
    explicit RandomLinearCongruential(uint32_t seed = 0) { SetSeed(seed); }

    // 0 becomes 0xAAAAAAAA (a zero state would be a poor start), kRandomSeedFromClock the tick counter.
    void SetSeed(uint32_t seed);
    uint32_t GetSeed() const { return mState; }

    // Uniform in [0, n); 0 for n of 0 or 1. Unbiased: rejects draws from the incomplete last block.
    uint32_t RandomLimit(uint32_t n);
    // Uniform in [0, 1), in steps of 2^-32.
    double RandomUnit();

private:
    uint32_t Step();

    uint32_t mState = 0;
};

// L'Ecuyer's three-register combined Tausworthe generator (taus88).
class RandomTaus
{
public:
    explicit RandomTaus(uint32_t seed = 0) { SetSeed(seed); }

    // Registers raised to their minimum values where the seed would leave one degenerate.
    void SetSeed(uint32_t seed);
    uint32_t RandomUint32();

    // Saves and restores the three registers, e.g. to resume a recorded sequence. SetState does not
    // check the minimum values: registers taken from GetState always meet them.
    void GetState(uint32_t& s1, uint32_t& s2, uint32_t& s3) const;
    void SetState(uint32_t s1, uint32_t s2, uint32_t s3);

private:
    uint32_t mS1 = 0;
    uint32_t mS2 = 0;
    uint32_t mS3 = 0;
};

// Mersenne twister MT19937 with the standard recurrence and tempering, seeded by the library's own
// 69069-based filler (not the reference init_genrand, so sequences differ from std::mt19937(seed)).
class RandomMersenneTwister
{
public:
    static constexpr int kStateWords = 624;

    explicit RandomMersenneTwister(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed);
    uint32_t RandomUint32();
    uint32_t RandomLimit(uint32_t n);
    double RandomUnit();

    // Writes the count of unread words, then as many of the 624 state words as fit in count words;
    // clears the rest of a larger buffer. Returns the number of words written (at most 625).
    int GetState(uint32_t* buffer, int count) const;

private:
    void Reload();

    uint32_t mState[kStateWords] = {};
    int mNext = 0;   // index of the next unread word
    int mUnread = 0; // kStateWords after a reload
};

} // namespace Quarro::StdC
