// The device quality settings the game reads: two 8-bit levels, the second of which
// picks quality-dependent tuning.
#pragma once

#include <cstdint>

namespace Pallo {

struct DeviceQualitySettings
{
    uint8_t mLevels[2] = {2, 2};
    bool mLoaded = false;
};

// The game's current settings; the level is 2 until settings are set.
DeviceQualitySettings& GetDeviceQualitySettings();

inline uint8_t GetDeviceQualityLevel()
{
    const DeviceQualitySettings& settings = GetDeviceQualitySettings();
    return settings.mLoaded ? settings.mLevels[1] : 2;
}

} // namespace Pallo
