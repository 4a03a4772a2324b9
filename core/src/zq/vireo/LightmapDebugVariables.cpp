// Set-up and release of the lightmap debug material variables.
#include "zq/vireo/LightmapDebugVariables.h"

#include <atomic>

namespace zq::vireo {

namespace {
std::atomic<bool> gInitialised{false};
} // namespace

void LightmapDebugVariables::Init()
{
    gInitialised.store(true, std::memory_order_release);
}

void LightmapDebugVariables::Release()
{
    gInitialised.store(false, std::memory_order_release);
}

bool LightmapDebugVariables::IsInitialised()
{
    return gInitialised.load(std::memory_order_acquire);
}

} // namespace zq::vireo
