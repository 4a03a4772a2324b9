// The game's shared random source: one generator for every gameplay draw.
#pragma once

#include <cstdint>

namespace Pallo::Gameplay {

class RandomQuality
{
public:
    // The shared source, created on first use.
    static RandomQuality& Get();

    // Restarts the sequence; draws after the same seed repeat exactly.
    void Seed(uint64_t seed);
    // Uniform in [0, 1).
    double NextDouble();
    // Uniform in [0, bound); 0 when bound is 0.
    uint32_t NextInt(uint32_t bound);

private:
    RandomQuality() = default;
    uint64_t Next();

    uint64_t mState = 0x853c49e6748fea9bULL;
};

} // namespace Pallo::Gameplay
