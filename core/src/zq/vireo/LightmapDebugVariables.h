// The lightmap debug material variables, set up with the application's views and released at termination.
#pragma once

namespace zq::vireo {

// The lighting subsystem's debug variables join here; until then set-up and release are only
// recorded, so callers can rely on the pairing.
class LightmapDebugVariables
{
public:
    static void Init();
    static void Release();
    static bool IsInitialised();
};

} // namespace zq::vireo
