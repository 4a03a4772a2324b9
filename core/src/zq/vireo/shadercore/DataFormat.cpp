// Shapes, payloads and combination rules of the shader value formats.
#include "zq/vireo/shadercore/DataFormat.h"

#include <algorithm>

namespace zq::vireo::shadercore {
namespace {

bool IsValueFormat(int32_t format)
{
    return format >= 0 && format < DataFormat::None;
}

bool SameShape(int32_t a, int32_t b)
{
    return FormatRows(a) == FormatRows(b) && FormatColumns(a) == FormatColumns(b);
}

bool IsIntegerKind(int32_t kind)
{
    return kind == DataFormat::Int || kind == DataFormat::Uint;
}

DataFormat::Type Elementwise(int32_t a, int32_t b, bool floatOnly)
{
    if (a >= DataFormat::Bool || b >= DataFormat::Bool || a < 0 || b < 0) {
        return DataFormat::None;
    }
    if (!SameShape(a, b) && !IsScalarFormat(a) && !IsScalarFormat(b)) {
        return DataFormat::None;
    }
    int32_t kind = CommonScalarKind(a, b);
    if (floatOnly && IsIntegerKind(kind)) {
        kind = DataFormat::Float;
    }
    return MakeFormat(kind, std::max(FormatRows(a), FormatRows(b)), std::max(FormatColumns(a), FormatColumns(b)));
}

} // namespace

int32_t FormatRows(int32_t format)
{
    if (format >= 0 && format < DataFormat::Int) {
        return (format % 16) / 4 + 1;
    }
    return IsValueFormat(format) ? 1 : 0;
}

int32_t FormatColumns(int32_t format)
{
    if (format >= 0 && format < DataFormat::Int) {
        return format % 4 + 1;
    }
    return IsValueFormat(format) ? (format - DataFormat::Int) % 4 + 1 : 0;
}

uint32_t FormatPayloadSize(int32_t format)
{
    switch (format) {
    case DataFormat::Half3x3:
    case DataFormat::Float3x3:
        return 36;
    case DataFormat::Half3x4:
    case DataFormat::Float3x4:
        return 48;
    case DataFormat::Half4x4:
    case DataFormat::Float4x4:
        return 64;
    case DataFormat::String:
    case DataFormat::VertexStream:
        return 8;
    case DataFormat::Swizzle:
        return 4;
    default:
        break;
    }
    if (IsBoolFormat(format)) {
        return 4;
    }
    if (IsVectorFormat(format)) {
        return 4 * uint32_t(FormatColumns(format));
    }
    return 0;
}

uint32_t FormatConstructorOpcode(int32_t format)
{
    switch (format) {
    case DataFormat::Half3x3:
        return 55;
    case DataFormat::Half3x4:
        return 56;
    case DataFormat::Half4x4:
        return 57;
    case DataFormat::Float3x3:
        return 58;
    case DataFormat::Float3x4:
        return 59;
    case DataFormat::Float4x4:
        return 60;
    default:
        break;
    }
    if (format >= DataFormat::Half && format <= DataFormat::Half4) {
        return 35 + uint32_t(format);
    }
    if (format >= DataFormat::Float && format <= DataFormat::Float4) {
        return 39 + uint32_t(format - DataFormat::Float);
    }
    if (format >= DataFormat::Int && format <= DataFormat::Bool4) {
        return 43 + uint32_t(format - DataFormat::Int);
    }
    return 0;
}

uint32_t FormatConstantOpcode(int32_t format)
{
    switch (format) {
    case DataFormat::Half3x3:
        return 22;
    case DataFormat::Half3x4:
        return 23;
    case DataFormat::Half4x4:
        return 24;
    case DataFormat::Float3x3:
        return 25;
    case DataFormat::Float3x4:
        return 26;
    case DataFormat::Float4x4:
        return 27;
    default:
        break;
    }
    if (format >= DataFormat::Half && format <= DataFormat::Half4) {
        return 2 + uint32_t(format);
    }
    if (format >= DataFormat::Float && format <= DataFormat::Float4) {
        return 6 + uint32_t(format - DataFormat::Float);
    }
    if (format >= DataFormat::Int && format <= DataFormat::Bool4) {
        return 10 + uint32_t(format - DataFormat::Int);
    }
    return 0;
}

bool IsVectorFormat(int32_t format)
{
    return (format >= 0 && format <= 3) || (format >= 16 && format <= 19) || (format >= 32 && format <= 43);
}

bool IsScalarFormat(int32_t format)
{
    return format == 0 || format == 16 || format == 32 || format == 36 || format == 40;
}

bool IsMatrixFormat(int32_t format)
{
    return (format >= 4 && format <= 15) || (format >= 20 && format <= 31);
}

bool IsFullPrecisionFormat(int32_t format)
{
    return (format >= 16 && format <= 47) || (format >= 51 && format <= 53);
}

bool IsThreeComponentFormat(int32_t format)
{
    return format >= 0 && format < DataFormat::None && format % 4 == 2;
}

DataFormat::Type ScalarKind(int32_t format)
{
    if (format >= DataFormat::Int && format <= DataFormat::Int4) {
        return DataFormat::Int;
    }
    if (format >= DataFormat::Uint && format <= DataFormat::Uint4) {
        return DataFormat::Uint;
    }
    if (IsBoolFormat(format)) {
        return DataFormat::Bool;
    }
    if (format >= DataFormat::None && format <= DataFormat::Swizzle) {
        return DataFormat::Type(format);
    }
    return IsFullPrecisionFormat(format) ? DataFormat::Float : DataFormat::Half;
}

PayloadKind PayloadKindOf(int32_t payloadFormat)
{
    if (IsHalfOrFloatFormat(payloadFormat)) {
        return PayloadKind::Float;
    }
    switch (ScalarKind(payloadFormat)) {
    case DataFormat::Int:
        return PayloadKind::Int;
    case DataFormat::Uint:
        return PayloadKind::Uint;
    case DataFormat::Bool:
        return PayloadKind::Bool;
    default:
        return PayloadKind::Other;
    }
}

DataFormat::Type FloatForm(int32_t format)
{
    if (format >= DataFormat::Int && format <= DataFormat::Bool4) {
        return DataFormat::Type(FormatColumns(format) + 4 * FormatRows(format) + 11);
    }
    return DataFormat::Type(format);
}

uint32_t ComponentByteSize(int32_t format)
{
    if (IsBoolFormat(format) || (format >= DataFormat::None && format <= DataFormat::Swizzle)) {
        return 1;
    }
    if (format >= DataFormat::Int && format <= DataFormat::Uint4) {
        return 4;
    }
    return IsFullPrecisionFormat(format) ? 4 : 2;
}

DataFormat::Type MakeFormat(int32_t kind, int32_t rows, int32_t columns)
{
    if (kind == DataFormat::Half || kind == DataFormat::Float) {
        return DataFormat::Type(kind + (rows - 1) * 4 + (columns - 1));
    }
    if ((IsIntegerKind(kind) || kind == DataFormat::Bool) && rows == 1) {
        return DataFormat::Type(kind + columns - 1);
    }
    return DataFormat::None;
}

DataFormat::Type CommonScalarKind(int32_t a, int32_t b)
{
    if (a >= DataFormat::Bool || b >= DataFormat::Bool || a < 0 || b < 0) {
        return DataFormat::None;
    }
    const DataFormat::Type ka = ScalarKind(a);
    const DataFormat::Type kb = ScalarKind(b);
    if (ka == kb) {
        return ka;
    }
    if (IsIntegerKind(ka) && IsIntegerKind(kb)) {
        return DataFormat::Uint;
    }
    if (IsIntegerKind(ka)) {
        return kb;
    }
    if (IsIntegerKind(kb)) {
        return ka;
    }
    return DataFormat::Float; // half with float
}

DataFormat::Type ElementwiseFormat(int32_t a, int32_t b)
{
    return Elementwise(a, b, false);
}

DataFormat::Type ElementwiseFloatFormat(int32_t a, int32_t b)
{
    return Elementwise(a, b, true);
}

DataFormat::Type ComparisonOperandFormat(int32_t a, int32_t b)
{
    // Boolean operands have no operand format: the comparison is made invalid and reported.
    return Elementwise(a, b, false);
}

DataFormat::Type ProductFormat(int32_t a, int32_t b)
{
    if (a >= DataFormat::Bool || b >= DataFormat::Bool || a < 0 || b < 0) {
        return DataFormat::None;
    }
    const DataFormat::Type kind = CommonScalarKind(a, b);
    int32_t rows = 0;
    int32_t columns = 0;
    if (IsScalarFormat(a)) {
        rows = FormatRows(b);
        columns = FormatColumns(b);
    } else if (IsScalarFormat(b)) {
        rows = FormatRows(a);
        columns = FormatColumns(a);
    } else if (!IsIntegerClassFormat(a) && !IsIntegerClassFormat(b) && FormatColumns(a) == FormatRows(b)) {
        rows = FormatRows(a);
        columns = FormatColumns(b);
    } else if (SameShape(a, b)) {
        rows = FormatRows(a);
        columns = FormatColumns(a);
    } else {
        return DataFormat::None;
    }
    if (IsIntegerKind(kind) && rows != 1) {
        return DataFormat::None;
    }
    return MakeFormat(kind, rows, columns);
}

DataFormat::Type ComparisonFormat(int32_t a, int32_t b)
{
    if (!IsValueFormat(a) || !IsValueFormat(b)) {
        return DataFormat::None;
    }
    if (!SameShape(a, b) && !IsScalarFormat(a) && !IsScalarFormat(b)) {
        return DataFormat::None;
    }
    if (std::max(FormatRows(a), FormatRows(b)) != 1) {
        return DataFormat::None;
    }
    return DataFormat::Type(DataFormat::Bool + std::max(FormatColumns(a), FormatColumns(b)) - 1);
}

DataFormat::Type LogicalAndFormat(int32_t a, int32_t b)
{
    if (IsVectorFormat(a) && IsValueFormat(b) && SameShape(a, b)) {
        return DataFormat::Type(DataFormat::Bool + FormatColumns(a) - 1);
    }
    return DataFormat::None;
}

DataFormat::Type TextureResultFormat(int32_t sampler)
{
    switch (sampler) {
    case DataFormat::Sampler2DDepthHalf:
        return DataFormat::Half;
    case DataFormat::Sampler2DDepthFloat:
        return DataFormat::Float;
    case DataFormat::Sampler2DHalf:
    case DataFormat::SamplerCubeHalf:
        return DataFormat::Half4;
    case DataFormat::Sampler2DFloat:
    case DataFormat::SamplerCubeFloat:
        return DataFormat::Float4;
    default:
        return DataFormat::None;
    }
}

DataFormat::Type GatherCompareResultFormat(int32_t sampler)
{
    if (sampler >= DataFormat::Sampler2DFloat && sampler <= DataFormat::SamplerCubeFloat) {
        return DataFormat::Float4;
    }
    if (sampler >= DataFormat::Sampler2DHalf && sampler <= DataFormat::SamplerCubeHalf) {
        return DataFormat::Half4;
    }
    return DataFormat::None;
}

bool AreArrayCompatible(int32_t a, int32_t b)
{
    return SameShape(a, b) &&
           FormatRows(a) * FormatColumns(a) * (int32_t(ComponentByteSize(a)) - int32_t(ComponentByteSize(b))) == 0;
}

const char* DataFormatName(int32_t format)
{
    static constexpr const char* kNames[DataFormat::Count] = {
        "Half",
        "Half2",
        "Half3",
        "Half4",
        "Half1x2",
        "Half2x2",
        "Half3x2",
        "Half4x2",
        "Half1x3",
        "Half2x3",
        "Half3x3",
        "Half4x3",
        "Half1x4",
        "Half2x4",
        "Half3x4",
        "Half4x4",
        "Float",
        "Float2",
        "Float3",
        "Float4",
        "Float1x2",
        "Float2x2",
        "Float3x2",
        "Float4x2",
        "Float1x3",
        "Float2x3",
        "Float3x3",
        "Float4x3",
        "Float1x4",
        "Float2x4",
        "Float3x4",
        "Float4x4",
        "Int",
        "Int2",
        "Int3",
        "Int4",
        "Uint",
        "Uint2",
        "Uint3",
        "Uint4",
        "Bool",
        "Bool2",
        "Bool3",
        "Bool4",
        "None",
        "String",
        "VertexStream",
        "Swizzle",
        "Sampler2DHalf",
        "Sampler2DDepthHalf",
        "SamplerCubeHalf",
        "Sampler2DFloat",
        "Sampler2DDepthFloat",
        "SamplerCubeFloat",
    };
    return format >= 0 && format < DataFormat::Count ? kNames[format] : "";
}

} // namespace zq::vireo::shadercore
