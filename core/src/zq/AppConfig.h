// The application configuration record that start-up fills and the platform layer and renderer read.
#pragma once

#include <cstdint>

namespace zq {

// Filled once on the main thread during start-up through the game's configuration
// hook; read-only afterwards, so readers on any thread need no lock.
struct AppConfig
{
    // Which renderer to create: 0 to 3 select the OpenGL ES emulation modes, 6 tries
    // Metal first, 9 leaves the renderer without a device.
    int32_t mRendererPreference = 8;
    // Set: the application runs in landscape only; clear: portrait.
    bool mLandscapeOnly = false;
    uint8_t mDepthSetting = 0;
    // Lets the debug device layer offer a resizable emulated device.
    bool mAllowResizableDevice = false;

    // The game's defaults, set by start-up before the platform object exists: Metal
    // preferred, landscape only, depth setting 0.
    static void SetDefaults(AppConfig* config);
};

// The one process-wide record.
AppConfig* GetAppConfig();

} // namespace zq
