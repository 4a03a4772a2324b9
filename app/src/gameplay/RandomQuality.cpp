#include "gameplay/RandomQuality.h"

#include <atomic>
#include <new>

namespace Pallo::Gameplay {

namespace {
std::atomic_flag gCreateLock = ATOMIC_FLAG_INIT;
std::atomic<RandomQuality*> gInstance{nullptr};
} // namespace

RandomQuality& RandomQuality::Get()
{
    RandomQuality* instance = gInstance.load(std::memory_order_acquire);
    if (instance != nullptr) {
        return *instance;
    }
    while (gCreateLock.test_and_set(std::memory_order_acquire)) {
    }
    instance = gInstance.load(std::memory_order_relaxed);
    if (instance == nullptr) {
        instance = new RandomQuality();
        gInstance.store(instance, std::memory_order_release);
    }
    gCreateLock.clear(std::memory_order_release);
    return *instance;
}

void RandomQuality::Seed(uint64_t seed)
{
    mState = seed;
}

// splitmix64: small state, good spread, reproducible from a seed.
uint64_t RandomQuality::Next()
{
    uint64_t z = (mState += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double RandomQuality::NextDouble()
{
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

uint32_t RandomQuality::NextInt(uint32_t bound)
{
    return bound == 0 ? 0 : static_cast<uint32_t>(NextDouble() * bound);
}

} // namespace Pallo::Gameplay
