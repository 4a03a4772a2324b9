// The device format a texture is uploaded in, chosen from the device's capabilities with software fallbacks.
#pragma once

#include "zq/vireo/ImageFormat.h"

namespace zq::vireo {

// Any thread after the device has initialised. The format a sampled two-dimensional texture of
// `format` uses on the device; a result other than `format` means the pixels are converted in
// software first, and UNKNOWN that the device has no usable format. Reads the device's sampler
// flags and the "Force Software Textures" debug switch afresh every call.
ImageFormat GetTextureDeviceFormat(ImageFormat format);

// The same for a cube texture, which must be renderable; the debug switch plays no part.
ImageFormat GetTextureCubeDeviceFormat(ImageFormat format);

} // namespace zq::vireo
