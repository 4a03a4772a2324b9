// The interned sampler states textures refer to by index.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace zq::vireo {

struct SamplerState
{
    int32_t mFilterMag = 0;
    int32_t mFilterMin = 0;
    int32_t mWrapS = 0;
    int32_t mWrapT = 0;
    int32_t mWrapR = 0;
    int32_t mCompare = 0;
    int32_t mMaxLevel = -1; // -1: no limit
    int32_t mBaseLevel = 0;

    bool operator==(const SamplerState&) const = default;
};

// Any thread; one mutex guards the list. Indices stay valid for the program's life.
class SamplerStateCache
{
public:
    static SamplerStateCache& Get();

    // The index of the state with these values, added on first request. A negative highest
    // level means no limit.
    int32_t GetIndex(SamplerState state);
    SamplerState GetState(int32_t index);

private:
    std::mutex mMutex;
    std::vector<SamplerState> mStates;
};

} // namespace zq::vireo
