// The capability record's storage, the renderer preference and the format-flag words.
#include "zq/vireo/DeviceCapabilities.h"

#include "zq/AppConfig.h"

namespace zq::vireo {

DeviceCapabilities& detail::WritableDeviceCapabilities()
{
    static DeviceCapabilities sCapabilities;
    return sCapabilities;
}

const DeviceCapabilities& GetDeviceCapabilities()
{
    return detail::WritableDeviceCapabilities();
}

RendererPreference GetRendererPreference()
{
    switch (GetAppConfig()->mRendererPreference) {
    case 0:
        return {true, 20};
    case 1:
        return {false, 20};
    case 2:
        return {true, 30};
    case 3:
        return {false, 30};
    default:
        return {true, 0};
    }
}

std::string DescribeFormatFlags(int32_t flags)
{
    static constexpr const char* kWords[8] = {"Sampler2D ",    "SamplerCube ", "(No HW Support) ", "ColourBuffer ",
                                              "ColourTarget ", "DepthBuffer ", "DepthTarget ",     "StencilTarget "};
    std::string text;
    for (int bit = 0; bit < 8; ++bit) {
        if ((flags & (1 << bit)) != 0) {
            text += kWords[bit];
        }
    }
    return text;
}

} // namespace zq::vireo
