// Substitute formats for textures whose stored format the device cannot sample or render into.
#include "zq/vireo/TextureFormat.h"

#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/Renderer.h"

namespace zq::vireo {
namespace {

bool HasFlag(ImageFormat format, int32_t flag)
{
    const int32_t index = static_cast<int32_t>(format);
    if (index < 0 || index >= kImageFormatCount) {
        return false;
    }
    return (GetDeviceCapabilities().mFormatFlags[static_cast<size_t>(index)] & flag) != 0;
}

bool IsSampleable(ImageFormat format)
{
    return HasFlag(format, kFormatSampler2D);
}

// What both choices share: substitutes that are taken without a further capability test.
ImageFormat UncompressedSubstitute(ImageFormat format)
{
    const int32_t f = static_cast<int32_t>(format);
    if (format == ImageFormat::RGB) {
        return ImageFormat::RGBA;
    }
    if (format == ImageFormat::RGB565 || format == ImageFormat::LZ4_Indexed8_RGB565) {
        return ImageFormat::RGB565;
    }
    if ((f >= static_cast<int32_t>(ImageFormat::PVRTC_2BPP_RGB) &&
         f <= static_cast<int32_t>(ImageFormat::ASTC_LDR_12x12)) ||
        (f >= static_cast<int32_t>(ImageFormat::PNG) && f <= static_cast<int32_t>(ImageFormat::SVG))) {
        return ImageFormat::RGBA;
    }
    return ImageFormat::UNKNOWN;
}

ImageFormat FirstSampleable(ImageFormat first, ImageFormat second = ImageFormat::UNKNOWN)
{
    if (IsSampleable(first)) {
        return first;
    }
    if (second != ImageFormat::UNKNOWN && IsSampleable(second)) {
        return second;
    }
    return ImageFormat::UNKNOWN;
}

ImageFormat SamplingSubstitute(ImageFormat format)
{
    switch (format) {
    case ImageFormat::LUMINANCE:
        return ImageFormat::LUMINANCE;
    case ImageFormat::RGBA:
        return ImageFormat::RGBA;
    case ImageFormat::F32:
        return FirstSampleable(ImageFormat::F16);
    case ImageFormat::F32x2:
        return FirstSampleable(ImageFormat::F16x2);
    case ImageFormat::F32x3:
        return FirstSampleable(ImageFormat::F32x4, ImageFormat::F16x3);
    case ImageFormat::F32x4:
        return FirstSampleable(ImageFormat::F16x4);
    case ImageFormat::F16:
        return FirstSampleable(ImageFormat::F32);
    case ImageFormat::F16x2:
        return FirstSampleable(ImageFormat::F32x2);
    case ImageFormat::F16x3:
        return FirstSampleable(ImageFormat::F16x4, ImageFormat::F32x3);
    case ImageFormat::F16x4:
        return FirstSampleable(ImageFormat::F32x4);
    default:
        return UncompressedSubstitute(format);
    }
}

} // namespace

ImageFormat GetTextureDeviceFormat(ImageFormat format)
{
    if (IsSampleable(format)) {
        if (!Renderer::GetDebugSettings().mForceSoftwareTextures || format == ImageFormat::UNKNOWN ||
            format == ImageFormat::DEVICE) {
            return format;
        }
    }
    return SamplingSubstitute(format);
}

ImageFormat GetTextureCubeDeviceFormat(ImageFormat format)
{
    if (HasFlag(format, kFormatSamplerCube)) {
        return format;
    }
    return UncompressedSubstitute(format);
}

} // namespace zq::vireo
