// Sampler states interned by value.
#include "zq/vireo/SamplerStateCache.h"

#include <algorithm>

namespace zq::vireo {

SamplerStateCache& SamplerStateCache::Get()
{
    static SamplerStateCache sCache;
    return sCache;
}

int32_t SamplerStateCache::GetIndex(SamplerState state)
{
    if (state.mMaxLevel < 0) {
        state.mMaxLevel = -1;
    }
    std::lock_guard<std::mutex> hold(mMutex);
    const auto found = std::find(mStates.begin(), mStates.end(), state);
    if (found != mStates.end()) {
        return static_cast<int32_t>(found - mStates.begin());
    }
    mStates.push_back(state);
    return static_cast<int32_t>(mStates.size() - 1);
}

SamplerState SamplerStateCache::GetState(int32_t index)
{
    std::lock_guard<std::mutex> hold(mMutex);
    if (index < 0 || index >= static_cast<int32_t>(mStates.size())) {
        return {};
    }
    return mStates[static_cast<size_t>(index)];
}

} // namespace zq::vireo
