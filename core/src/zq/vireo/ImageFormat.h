// The renderer's pixel formats, numbered as stored assets and the capability tables index them.
#pragma once

#include <cstdint>

namespace zq::vireo {

// The numbers are contracts: assets store them and per-format tables are indexed by them.
enum class ImageFormat : int32_t
{
    UNKNOWN = 0,
    ALPHA = 1,
    LUMINANCE = 2,
    U8 = 3,
    U8x2 = 4,
    RGB = 5,
    RGBA = 6,
    BGRA = 7,
    RGB565 = 8,
    RGBA5551 = 9,
    RGBA4444 = 10,
    RGB10A2 = 11,
    PVRTC_2BPP_RGB = 12,
    PVRTC_2BPP_RGBA = 13,
    PVRTC_4BPP_RGB = 14,
    PVRTC_4BPP_RGBA = 15,
    DXT1 = 16,
    DXT3 = 17,
    DXT5 = 18,
    ATC_RGB = 19,
    ATC_RGBA_Explicit = 20,
    ATC_RGBA_Interpolated = 21,
    ETC_RGB = 22,
    ETC2_RGB = 23,
    ETC2_RGBA = 24,
    ETC2_RGB_A1 = 25,
    ASTC_LDR_4x4 = 26,
    ASTC_LDR_5x4 = 27,
    ASTC_LDR_5x5 = 28,
    ASTC_LDR_6x5 = 29,
    ASTC_LDR_6x6 = 30,
    ASTC_LDR_8x5 = 31,
    ASTC_LDR_8x6 = 32,
    ASTC_LDR_8x8 = 33,
    ASTC_LDR_10x5 = 34,
    ASTC_LDR_10x6 = 35,
    ASTC_LDR_10x8 = 36,
    ASTC_LDR_10x10 = 37,
    ASTC_LDR_12x10 = 38,
    ASTC_LDR_12x12 = 39,
    DEPTH16 = 40,
    DEPTH24 = 41,
    DEPTH24_STENCIL8 = 42,
    DEPTH32F_STENCIL8 = 43,
    DEPTH32F = 44,
    STENCIL8 = 45,
    F32 = 46,
    F32x2 = 47,
    F32x3 = 48,
    F32x4 = 49,
    F16 = 50,
    F16x2 = 51,
    F16x3 = 52,
    F16x4 = 53,
    DEVICE = 54,
    NO_SOURCE = 55,
    PNG = 56,
    JPEG = 57,
    LZ4_Indexed8 = 58,
    SVG = 59,
    LZ4_Indexed8_RGB565 = 60,
    Max = 61,
};

inline constexpr int32_t kImageFormatCount = static_cast<int32_t>(ImageFormat::Max);

} // namespace zq::vireo
