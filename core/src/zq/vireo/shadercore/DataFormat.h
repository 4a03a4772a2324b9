// The shader value formats by which nodes, uniforms, storages and block layouts are keyed.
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
        Half1x2 = 4,
        Half2x2 = 5,
        Half3x2 = 6,
        Half4x2 = 7,
        Half1x3 = 8,
        Half2x3 = 9,
        Half3x3 = 10,
        Half4x3 = 11,
        Half1x4 = 12,
        Half2x4 = 13,
        Half3x4 = 14,
        Half4x4 = 15,
        Float = 16,
        Float2 = 17,
        Float3 = 18,
        Float4 = 19,
        Float1x2 = 20,
        Float2x2 = 21,
        Float3x2 = 22,
        Float4x2 = 23,
        Float1x3 = 24,
        Float2x3 = 25,
        Float3x3 = 26,
        Float4x3 = 27,
        Float1x4 = 28,
        Float2x4 = 29,
        Float3x4 = 30,
        Float4x4 = 31,
        Int = 32,
        Int2 = 33,
        Int3 = 34,
        Int4 = 35,
        Uint = 36,
        Uint2 = 37,
        Uint3 = 38,
        Uint4 = 39,
        Bool = 40,
        Bool2 = 41,
        Bool3 = 42,
        Bool4 = 43,
        None = 44,
        String = 45,
        VertexStream = 46,
        Swizzle = 47,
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

// The format's name ("Half", "Float4", "Sampler2DHalf", ...); "" outside the list.
const char* DataFormatName(int32_t format);

// Number of vectors (R) and components per vector (C); 0 for formats without a value shape.
int32_t FormatRows(int32_t format);
int32_t FormatColumns(int32_t format);
// Bytes a node payload of this format takes (constants, names, streams, swizzles).
uint32_t FormatPayloadSize(int32_t format);
// Constructor and constant opcodes; 0 (Invalid) when the format has none.
uint32_t FormatConstructorOpcode(int32_t format);
uint32_t FormatConstantOpcode(int32_t format);

bool IsVectorFormat(int32_t format);
bool IsScalarFormat(int32_t format);
bool IsMatrixFormat(int32_t format);
bool IsFullPrecisionFormat(int32_t format);
bool IsThreeComponentFormat(int32_t format);
inline bool IsHalfOrFloatFormat(int32_t format)
{
    return format >= 0 && format < DataFormat::Int;
}
inline bool IsIntegerClassFormat(int32_t format)
{
    return format >= DataFormat::Int && format <= DataFormat::Swizzle;
}
inline bool IsBoolFormat(int32_t format)
{
    return format >= DataFormat::Bool && format <= DataFormat::Bool4;
}

DataFormat::Type ScalarKind(int32_t format);

// The value type a node's constant payload is stored and folded in.
enum class PayloadKind
{
    Float,
    Int,
    Uint,
    Bool,
    Other,
};
PayloadKind PayloadKindOf(int32_t payloadFormat);
DataFormat::Type FloatForm(int32_t format);
uint32_t ComponentByteSize(int32_t format);
// Kind + (R - 1) * 4 + (C - 1) for floats, kind + (C - 1) for one-vector integer and bool kinds.
DataFormat::Type MakeFormat(int32_t scalarKind, int32_t rows, int32_t columns);

// The combination rules by which construction chooses result formats; None when no valid format
// exists.
DataFormat::Type CommonScalarKind(int32_t a, int32_t b);
DataFormat::Type ElementwiseFormat(int32_t a, int32_t b);
DataFormat::Type ElementwiseFloatFormat(int32_t a, int32_t b);
DataFormat::Type ComparisonOperandFormat(int32_t a, int32_t b);
DataFormat::Type ProductFormat(int32_t a, int32_t b);
DataFormat::Type ComparisonFormat(int32_t a, int32_t b);
DataFormat::Type LogicalAndFormat(int32_t a, int32_t b);
DataFormat::Type TextureResultFormat(int32_t sampler);
DataFormat::Type GatherCompareResultFormat(int32_t sampler);
bool AreArrayCompatible(int32_t a, int32_t b);

} // namespace zq::vireo::shadercore
