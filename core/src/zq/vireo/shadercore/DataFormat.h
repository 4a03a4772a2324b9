// The shader value formats by which uniforms, storages and block layouts are keyed.
#pragma once

#include <cstdint>

namespace zq::vireo::shadercore {

// Floats 0 to 31: base (0 half, 16 float) + (vectors - 1) * 4 + (components - 1).
struct DataFormat
{
    enum Type : int32_t
    {
        Half = 0,
        Half2 = 1,
        Half3 = 2,
        Half4 = 3,
        Half3x3 = 10,
        Half4x4 = 15,
        Float = 16,
        Float2 = 17,
        Float3 = 18,
        Float4 = 19,
        Float3x3 = 26,
        Float4x3 = 27, // three float4 vectors: the bone palette's format
        Float4x4 = 31,
        Int = 32,
        Int2 = 33,
        Int3 = 34,
        Int4 = 35,
        Uint = 36,
        Bool = 40,
        None = 44,
        Sampler2DHalf = 48,
        Sampler2DDepthHalf = 49,
        SamplerCubeHalf = 50,
        Sampler2DFloat = 51,
        Sampler2DDepthFloat = 52,
        SamplerCubeFloat = 53,
        Count = 54,
    };
};

inline bool IsTextureFormat(int32_t format)
{
    return format >= DataFormat::Sampler2DHalf && format <= DataFormat::SamplerCubeFloat;
}

inline bool IsCubeTextureFormat(int32_t format)
{
    return format == DataFormat::SamplerCubeHalf || format == DataFormat::SamplerCubeFloat;
}

} // namespace zq::vireo::shadercore
