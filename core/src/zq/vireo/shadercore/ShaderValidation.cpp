// Typing checks of one newly made node.
#include "zq/vireo/shadercore/ShaderContext.h"

#include <cctype>

namespace zq::vireo::shadercore {
namespace {

bool IsArrayCapable(uint32_t opcode)
{
    return opcode == OpPort || (opcode >= OpUniform && opcode <= OpSystemUniform) || opcode == OpCast;
}

bool IsMissing(const ASTNode& node, uint32_t index)
{
    const int32_t link = node.OperandLink(index);
    return link == 0 || link == -1;
}

bool IsHalfOrFloatScalar(int32_t f)
{
    return f == DataFormat::Half || f == DataFormat::Float;
}

// Half or float vector of two or more components.
bool IsFloatVector2Plus(int32_t f)
{
    return IsHalfOrFloatFormat(f) && IsVectorFormat(f) && FormatColumns(f) >= 2;
}

bool IsValidUniformName(const char* name)
{
    const auto first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_') || first >= 0x80) {
        return false;
    }
    for (const char* p = name + 1; *p != 0; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80 || !(std::isalnum(c) || c == '_')) {
            return false;
        }
    }
    return true;
}

// The sampler family 0 2D, 1 depth, 2 cube; -1 for other formats.
int32_t SamplerFamily(int32_t f)
{
    return IsTextureFormat(f) ? (f - DataFormat::Sampler2DHalf) % 3 : -1;
}

const char* CheckCast(const ASTNode& node, const ASTNode* source)
{
    const int32_t from = source == nullptr ? int32_t(DataFormat::None) : int32_t(source->mFormat);
    const int32_t to = node.mFormat;
    if (from == DataFormat::None) {
        return nullptr;
    }
    const bool fromArray = source->mArrayCount != 0;
    const bool toArray = node.mArrayCount != 0;
    if (fromArray != toArray) {
        return "Can't cast between array and non-array types.";
    }
    if (from >= DataFormat::None || to >= DataFormat::None) {
        if (SamplerFamily(from) < 0 || SamplerFamily(from) != SamplerFamily(to)) {
            return "Invalid cast.";
        }
        return nullptr;
    }
    const bool widens = FormatRows(from) < FormatRows(to) || FormatColumns(from) < FormatColumns(to);
    const bool sameShape = FormatRows(from) == FormatRows(to) && FormatColumns(from) == FormatColumns(to);
    if (!IsScalarFormat(from) && !sameShape && widens) {
        return "Invalid cast.";
    }
    if (fromArray && toArray) {
        if (from != to && !AreArrayCompatible(from, to)) {
            return "Invalid cast.";
        }
        if (node.mArrayCount != ASTNode::kUnsizedArray && node.mArrayCount > source->mArrayCount) {
            return "Invalid cast.";
        }
    }
    return nullptr;
}

const char* CheckTexture(const ASTNode& node, const int32_t (&f)[4])
{
    const uint32_t op = node.mOpcode;
    const int32_t r = node.mFormat;
    const int32_t s = f[0];
    const int32_t t = f[1];
    if (!IsTextureFormat(s)) {
        return "Invalid type. Sampler required";
    }
    if (op == OpTextureSize) {
        if (r != DataFormat::Int2) {
            return "Invalid type";
        }
        return t == DataFormat::Int ? nullptr : "Invalid LOD type";
    }
    const bool fullPrecision = s >= DataFormat::Sampler2DFloat;
    int32_t expected = fullPrecision ? DataFormat::Float4 : DataFormat::Half4;
    if (SamplerFamily(s) == 1 && op != OpTex2DGatherCompare && op != OpTex2DGatherCompareOffset) {
        expected = fullPrecision ? DataFormat::Float : DataFormat::Half;
    }
    if (r != expected) {
        return "Invalid type";
    }
    if (t >= DataFormat::Bool) {
        return "Invalid texcoord type";
    }
    struct Rule
    {
        int32_t mFamily;
        int32_t mCoordinates;
        bool mScalarExtra;
    };
    Rule rule{};
    switch (op) {
    case OpTex2D:
        rule = {0, 2, false};
        break;
    case OpTex2DBias:
    case OpTex2DLod:
        rule = {0, 2, true};
        break;
    case OpTex2DProj:
        rule = {0, 3, false};
        break;
    case OpTex2DProjBias:
        rule = {0, 3, true};
        break;
    case OpTex2DCompare:
    case OpTex2DGatherCompare:
    case OpTex2DGatherCompareOffset:
        rule = {1, 2, true};
        break;
    case OpTexCube:
        rule = {2, 3, false};
        break;
    case OpTexCubeBias:
    case OpTexCubeLod:
        rule = {2, 3, true};
        break;
    default:
        // The gradient reads have no checks of their own yet; they are reported and kept.
        return "Unhandled texture function";
    }
    if (SamplerFamily(s) != rule.mFamily) {
        static const char* const kWrongSampler[] = {"Invalid type. Required sampler 2d.",
                                                    "Invalid type. Required sampler 2d depth.",
                                                    "Invalid type. Required sampler cube."};
        return kWrongSampler[rule.mFamily];
    }
    if (FormatColumns(t) != rule.mCoordinates || !IsVectorFormat(t)) {
        return "Invalid width for texcoords";
    }
    if (rule.mScalarExtra && !IsHalfOrFloatScalar(f[2])) {
        return "Invalid type";
    }
    if (op == OpTex2DGatherCompareOffset && f[3] != DataFormat::Int2 && f[3] != DataFormat::Uint2) {
        return "Invalid type";
    }
    return nullptr;
}

// The first failed check's message, or null when the node passes.
const char* Check(const ASTNode& node)
{
    const OpcodeInfo& info = node.Info();
    const uint32_t op = node.mOpcode;
    const bool arrayCapable = IsArrayCapable(op);

    if ((info.mFlags & (OpClassOperator | OpClassBinary)) == (OpClassOperator | OpClassBinary)) {
        for (uint32_t i = 0; i < 2; ++i) {
            if (IsMissing(node, i)) {
                return i == 0 ? "Missing first operand for binary operator."
                              : "Missing second operand for binary operator.";
            }
            if (!arrayCapable && node.GetOperand(i)->mArrayCount != 0) {
                return "Array input not allowed.";
            }
        }
    } else if ((info.mFlags & OpClassOperator) != 0) {
        if (IsMissing(node, 0)) {
            return "Missing operand for unary operator.";
        }
        if (!arrayCapable && node.GetOperand(0)->mArrayCount != 0) {
            return "Array input not allowed.";
        }
    } else if ((info.mFlags & OpClassFunction) != 0) {
        for (uint32_t i = 0; i < info.mOperandCount; ++i) {
            if (IsMissing(node, i)) {
                return "Missing function argument.";
            }
            if (!arrayCapable && node.GetOperand(i)->mArrayCount != 0) {
                return "Array input not allowed.";
            }
        }
    }
    int32_t f[4] = {DataFormat::None, DataFormat::None, DataFormat::None, DataFormat::None};
    for (uint32_t i = 0, n = 0; i < info.mOperandCount && n < 4; ++i) {
        if (!IsMissing(node, i)) {
            f[n++] = node.GetOperand(i)->mFormat;
        }
    }
    const int32_t r = node.mFormat;
    if (node.mArrayCount != 0 && !arrayCapable) {
        return "Array return type not allowed.";
    }
    if (op >= OpBitAnd && op <= OpShiftRight) {
        const auto isInteger = [](int32_t x) { return x >= DataFormat::Int && x <= DataFormat::Uint4; };
        if (!isInteger(r) || !isInteger(f[0]) || (op != OpBitNot && !isInteger(f[1]))) {
            return "Invalid type.";
        }
    }
    switch (op) {
    case OpInvalid:
        // Only made when construction found no operation for its operands.
        return "Invalid expression.";
    case OpPort:
        if (const ASTNode* value = IsMissing(node, 0) ? nullptr : node.GetOperand(0)) {
            if (value->mFormat != r || value->mArrayCount < node.mArrayCount) {
                return "Incorrect default value type.";
            }
        }
        break;
    case OpCast:
        if (const char* message = CheckCast(node, IsMissing(node, 0) ? nullptr : node.GetOperand(0))) {
            return message;
        }
        break;
    case OpNegate:
    case OpSign:
    case OpAbs:
        if (r >= DataFormat::Bool) {
            return "Invalid type.";
        }
        if (r != f[0]) {
            return "Incorrect result type.";
        }
        break;
    case OpDot: {
        const DataFormat::Type e = ProductFormat(ScalarKind(f[0]), ScalarKind(f[1]));
        if (e != DataFormat::None && r != e) {
            return "Incorrect result type.";
        }
        const auto shapeOk = [](int32_t x) {
            return (IsVectorFormat(x) && FormatColumns(x) >= 2) || (IsMatrixFormat(x) && FormatColumns(x) == 1);
        };
        if (e == DataFormat::None || !shapeOk(f[0]) || !shapeOk(f[1]) ||
            FormatRows(f[0]) * FormatColumns(f[0]) != FormatRows(f[1]) * FormatColumns(f[1])) {
            return "Invalid operands.";
        }
        break;
    }
    case OpMax:
    case OpMin:
        if (r != f[0] || r != f[1]) {
            return "Invalid result type.";
        }
        if (r >= DataFormat::Bool) {
            return "Invalid type.";
        }
        break;
    case OpClamp:
        if (r >= DataFormat::Bool || r != f[0] || r != f[1] || r != f[2]) {
            return "Invalid result type.";
        }
        break;
    case OpSaturate:
    case OpSqrt:
    case OpRsqrt:
    case OpRcp:
    case OpExp:
    case OpExp2:
    case OpLog:
    case OpLog2:
    case OpSin:
    case OpCos:
    case OpFloor:
    case OpCeil:
        if (IsIntegerClassFormat(f[0])) {
            return "Invalid type.";
        }
        if (r != f[0]) {
            return "Invalid result type.";
        }
        break;
    case OpPow:
    case OpStep:
        if (IsIntegerClassFormat(r)) {
            return "Invalid type.";
        }
        if (r != f[0] || r != f[1]) {
            return "Invalid result type.";
        }
        break;
    case OpLerp:
        if (IsIntegerClassFormat(r) || r != f[0] || r != f[1] || (f[2] != r && !IsHalfOrFloatFormat(f[2]))) {
            return "Invalid result type.";
        }
        break;
    case OpNormalize:
        if (!IsFloatVector2Plus(f[0])) {
            return "Invalid type.";
        }
        if (r != f[0]) {
            return "Invalid result type.";
        }
        break;
    case OpLength:
        if (!IsFloatVector2Plus(f[0])) {
            return "Invalid type.";
        }
        if (!IsHalfOrFloatScalar(r)) {
            return "Invalid result type.";
        }
        break;
    case OpIsNan:
        if (IsIntegerClassFormat(f[0]) || !IsBoolFormat(r)) {
            return "Invalid type.";
        }
        break;
    case OpCross:
        if (IsIntegerClassFormat(f[0]) || IsIntegerClassFormat(f[1])) {
            return "Invalid type.";
        }
        if (!IsVectorFormat(f[0]) || !IsVectorFormat(f[1]) || !IsThreeComponentFormat(f[0]) ||
            !IsThreeComponentFormat(f[1])) {
            return "Invalid type: cross product only accepts float3 format.";
        }
        if (r != f[0]) {
            return "Invalid result type.";
        }
        break;
    case OpReflect:
        if (!IsFloatVector2Plus(f[0]) || f[0] != f[1]) {
            return "Invalid type.";
        }
        if (r != f[0]) {
            return "Invalid result type.";
        }
        break;
    case OpSmoothstep:
        if (IsIntegerClassFormat(r) || r != f[0] || r != f[1] || r != f[2]) {
            return "Invalid result type.";
        }
        break;
    case OpSelect:
        if (!IsBoolFormat(f[0]) || (!IsScalarFormat(f[0]) && FormatColumns(f[0]) != FormatColumns(r))) {
            return "Incorrect predicate type.";
        }
        if (f[1] != f[2]) {
            return "Both branches for select must be the same type.";
        }
        if (r != f[1]) {
            return "Select must return the same type as input nodes.";
        }
        break;
    case OpConnected:
        return r == DataFormat::Bool ? nullptr : "Invalid result type.";
    case OpValid:
        if (r != DataFormat::Bool) {
            return "Invalid result type.";
        }
        break;
    case OpVariant:
        if (node.PayloadWord(0) >= 32) {
            return "Variant index must be between 0 and 32.";
        }
        break;
    case OpAny:
    case OpAll:
        if (r != DataFormat::Bool) {
            return "Invalid result type";
        }
        [[fallthrough]];
    case OpNot:
        if (!IsBoolFormat(r)) {
            return "Invalid result type";
        }
        if (!IsBoolFormat(f[0])) {
            return "Invalid argument type - boolean required";
        }
        break;
    case OpReserved0:
        return "Reserved expression type";
    default:
        break;
    }
    if (op >= OpTex2D && op <= OpTextureSize) {
        if (const char* message = CheckTexture(node, f)) {
            return message;
        }
    }
    if (op >= OpUniform && op <= OpSystemUniform && !IsValidUniformName(node.Name())) {
        return "Invalid uniform name";
    }
    return nullptr;
}

} // namespace

bool ShaderContext::ValidateNode(const ASTNode* node)
{
    if (node == nullptr) {
        return true;
    }
    const char* message = Check(*node);
    if (message == nullptr) {
        return true;
    }
    const bool result = ReportError(node, message);
    // The gradient reads are reported but otherwise treated as checked.
    return node->mOpcode == OpTex2DGrad || node->mOpcode == OpTex2DGradOffset ? true : result;
}

} // namespace zq::vireo::shadercore
