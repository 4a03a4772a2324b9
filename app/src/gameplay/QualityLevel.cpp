#include "gameplay/QualityLevel.h"

namespace Pallo {

DeviceQualitySettings& GetDeviceQualitySettings()
{
    static DeviceQualitySettings settings;
    return settings;
}

} // namespace Pallo
