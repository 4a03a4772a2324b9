// Capability detection on Metal: the feature set the device supports fills the process-wide record.
#pragma once

#include "zq/vireo/DeviceCapabilities.h"

#include "metal/MTLDevice.h"

#include <cstdint>

namespace zq::vireo {

// The Metal device's shading-language record: the language version times ten (10, 11, 12, 20).
struct MetalShadingLanguage
{
    int32_t mVersion = 0;
};

// Both run on the render thread during the Metal device's initialisation, this one first. It
// asks device which feature set it supports (newest first) and fills the record; never fails
// (no matching feature set leaves the fixed values and mVersion "<undefined>").
void DetectCapabilitiesMetal(const host::metal::MTLDevice& device);
// Points the record's mShaderTarget at the device's language record and sets its version from
// the running system's version. language must live as long as the Metal device.
void DetectMetalShaderTarget(MetalShadingLanguage& language);

} // namespace zq::vireo
