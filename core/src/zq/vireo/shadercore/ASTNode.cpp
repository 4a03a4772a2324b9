// The opcode table and the node record's accessors.
#include "zq/vireo/shadercore/ASTNode.h"

#include "zq/Assert.h"

#include <cmath>

namespace zq::vireo::shadercore {
namespace {

constexpr const char* kSourceFile = "core/src/zq/vireo/shadercore/ASTNode";

uint32_t ComponentCount(int32_t payloadFormat)
{
    return uint32_t(FormatRows(payloadFormat) * FormatColumns(payloadFormat));
}

// Where a constant write may go: the payload kind, or Other after the failure was reported.
PayloadKind CheckWritable(const ASTNode& node, uint32_t index)
{
    const DataFormat::Type payload = node.Info().mPayloadFormat;
    if (index >= ComponentCount(payload)) {
        Assert(0, "bad index for setting constant", kSourceFile, __LINE__);
        return PayloadKind::Other;
    }
    const PayloadKind kind = PayloadKindOf(payload);
    if (kind == PayloadKind::Other) {
        Assert(0, "bad constant-payload for mutation", kSourceFile, __LINE__);
    }
    return kind;
}

void SetMaskBit(ASTNode& node, uint32_t index, bool value)
{
    uint16_t mask;
    std::memcpy(&mask, node.Payload() + 2, 2);
    mask = uint16_t(value ? (mask | (1u << index)) : (mask & ~(1u << index)));
    std::memcpy(node.Payload() + 2, &mask, 2);
}

template <typename T>
void Store(ASTNode& node, uint32_t index, T value)
{
    std::memcpy(node.Payload() + 4 * index, &value, 4);
}

template <typename T>
T Load(const ASTNode& node, uint32_t index)
{
    T value;
    std::memcpy(&value, node.Payload() + 4 * index, 4);
    return value;
}

} // namespace

const OpcodeInfo kOpcodeInfo[OpCount] = {
    {0, "Invalid", 0x80000000, 0, DataFormat::None, 0},
    {1, "Kill", 0x80000000, 0, DataFormat::None, 0},
    {2, "const Half", 0x20000, 0, DataFormat::Float, 0},
    {3, "const Half2", 0x20000, 0, DataFormat::Float2, 0},
    {4, "const Half3", 0x20000, 0, DataFormat::Float3, 0},
    {5, "const Half4", 0x20000, 0, DataFormat::Float4, 0},
    {6, "const Float", 0x20000, 0, DataFormat::Float, 0},
    {7, "const Float2", 0x20000, 0, DataFormat::Float2, 0},
    {8, "const Float3", 0x20000, 0, DataFormat::Float3, 0},
    {9, "const Float4", 0x20000, 0, DataFormat::Float4, 0},
    {10, "const Int", 0x20000, 0, DataFormat::Int, 0},
    {11, "const Int2", 0x20000, 0, DataFormat::Int2, 0},
    {12, "const Int3", 0x20000, 0, DataFormat::Int3, 0},
    {13, "const Int4", 0x20000, 0, DataFormat::Int4, 0},
    {14, "const Uint", 0x20000, 0, DataFormat::Uint, 0},
    {15, "const Uint2", 0x20000, 0, DataFormat::Uint2, 0},
    {16, "const Uint3", 0x20000, 0, DataFormat::Uint3, 0},
    {17, "const Uint4", 0x20000, 0, DataFormat::Uint4, 0},
    {18, "const Bool", 0x20000, 0, DataFormat::Bool, 0},
    {19, "const Bool2", 0x20000, 0, DataFormat::Bool2, 0},
    {20, "const Bool3", 0x20000, 0, DataFormat::Bool3, 0},
    {21, "const Bool4", 0x20000, 0, DataFormat::Bool4, 0},
    {22, "const Half3x3", 0x20000, 0, DataFormat::Half3x3, 0},
    {23, "const Half3x4", 0x20000, 0, DataFormat::Half3x4, 0},
    {24, "const Half4x4", 0x20000, 0, DataFormat::Half4x4, 0},
    {25, "const Float3x3", 0x20000, 0, DataFormat::Float3x3, 0},
    {26, "const Float3x4", 0x20000, 0, DataFormat::Float3x4, 0},
    {27, "const Float4x4", 0x20000, 0, DataFormat::Float4x4, 0},
    {28, "VertexAttribute", 0x1805, 1, DataFormat::VertexStream, 0},
    {29, "Port", 0x1801, 2, DataFormat::String, 0},
    {30, "Indexed Port", 0x1801, 2, DataFormat::String, 0},
    {31, "Varying", 0x1000, 1, DataFormat::None, 0},
    {32, "Uniform", 0x3402, 1, DataFormat::String, 0},
    {33, "Mutable Uniform", 0x3402, 1, DataFormat::String, 0},
    {34, "System Uniform", 0x3400, 0, DataFormat::String, 0},
    {35, "Half", 0x100000, 1, DataFormat::Float, 0},
    {36, "Half2", 0x100000, 2, DataFormat::Float2, 0},
    {37, "Half3", 0x100000, 3, DataFormat::Float3, 0},
    {38, "Half4", 0x100000, 4, DataFormat::Float4, 0},
    {39, "Float", 0x100000, 1, DataFormat::Float, 0},
    {40, "Float2", 0x100000, 2, DataFormat::Float2, 0},
    {41, "Float3", 0x100000, 3, DataFormat::Float3, 0},
    {42, "Float4", 0x100000, 4, DataFormat::Float4, 0},
    {43, "Int", 0x100000, 1, DataFormat::Int, 0},
    {44, "Int2", 0x100000, 2, DataFormat::Int2, 0},
    {45, "Int3", 0x100000, 3, DataFormat::Int3, 0},
    {46, "Int4", 0x100000, 4, DataFormat::Int4, 0},
    {47, "Uint", 0x100000, 1, DataFormat::Uint, 0},
    {48, "Uint2", 0x100000, 2, DataFormat::Uint2, 0},
    {49, "Uint3", 0x100000, 3, DataFormat::Uint3, 0},
    {50, "Uint4", 0x100000, 4, DataFormat::Uint4, 0},
    {51, "Bool", 0x100000, 1, DataFormat::Bool, 0},
    {52, "Bool2", 0x100000, 2, DataFormat::Bool2, 0},
    {53, "Bool3", 0x100000, 3, DataFormat::Bool3, 0},
    {54, "Bool4", 0x100000, 4, DataFormat::Bool4, 0},
    {55, "Half3x3", 0x100000, 3, DataFormat::Float3x3, 0},
    {56, "Half3x4", 0x100000, 4, DataFormat::Float3x4, 0},
    {57, "Half4x4", 0x100000, 4, DataFormat::Float4x4, 0},
    {58, "Float3x3", 0x100000, 3, DataFormat::Float3x3, 0},
    {59, "Float3x4", 0x100000, 4, DataFormat::Float3x4, 0},
    {60, "Float4x4", 0x100000, 4, DataFormat::Float4x4, 0},
    {61, "+", 0x250000, 2, DataFormat::None, 6},
    {62, "-", 0x50000, 2, DataFormat::None, 6},
    {63, "*", 0x250020, 2, DataFormat::None, 5},
    {64, "Mul(V,M)", 0x50020, 2, DataFormat::None, 5},
    {65, "Mul(V,M)[G]", 0x50020, 2, DataFormat::None, 5},
    {66, "Mul(M,M)[G]", 0x50020, 2, DataFormat::None, 5},
    {67, "Mul(M,M)", 0x50020, 2, DataFormat::None, 5},
    {68, "*", 0x250020, 2, DataFormat::None, 5},
    {69, "(x)", 0x50020, 2, DataFormat::None, 5},
    {70, "(.)", 0x50020, 2, DataFormat::None, 5},
    {71, "/", 0x50040, 2, DataFormat::None, 5},
    {72, "%", 0x50010, 2, DataFormat::None, 5},
    {73, "Cast", 0x10080, 1, DataFormat::None, 3},
    {74, "Swizzle", 0x10000, 1, DataFormat::Swizzle, 2},
    {75, "negate", 0x10000, 1, DataFormat::None, 2},
    {76, "dot", 0x8020, 2, DataFormat::None, 1},
    {77, "max", 0x8010, 2, DataFormat::None, 1},
    {78, "min", 0x8010, 2, DataFormat::None, 1},
    {79, "clamp", 0x8010, 3, DataFormat::None, 1},
    {80, "saturate", 0x8010, 1, DataFormat::None, 1},
    {81, "pow", 0x8010, 2, DataFormat::None, 1},
    {82, "sqrt", 0x8010, 1, DataFormat::None, 1},
    {83, "rsqrt", 0x8010, 1, DataFormat::None, 1},
    {84, "rcp", 0x8010, 1, DataFormat::None, 1},
    {85, "lerp", 0x8000, 3, DataFormat::None, 1},
    {86, "normalize", 0x8010, 1, DataFormat::None, 0},
    {87, "exp", 0x8010, 1, DataFormat::None, 1},
    {88, "exp2", 0x8010, 1, DataFormat::None, 1},
    {89, "log", 0x8010, 1, DataFormat::None, 1},
    {90, "log2", 0x8010, 1, DataFormat::None, 1},
    {91, "length", 0x8010, 1, DataFormat::None, 1},
    {92, "sin", 0x8010, 1, DataFormat::None, 1},
    {93, "cos", 0x8010, 1, DataFormat::None, 1},
    {94, "sign", 0x8010, 1, DataFormat::None, 1},
    {95, "abs", 0x8010, 1, DataFormat::None, 1},
    {96, "floor", 0x8010, 1, DataFormat::None, 1},
    {97, "ceil", 0x8010, 1, DataFormat::None, 1},
    {98, "frac", 0x8010, 1, DataFormat::None, 1},
    {99, "ddx", 0x8018, 1, DataFormat::None, 1},
    {100, "ddy", 0x8018, 1, DataFormat::None, 1},
    {101, "isnan", 0x8010, 1, DataFormat::None, 1},
    {102, "step", 0x8010, 2, DataFormat::None, 1},
    {103, "cross", 0x8020, 2, DataFormat::None, 1},
    {104, "reflect", 0x8010, 2, DataFormat::None, 1},
    {105, "smoothstep", 0x8010, 3, DataFormat::None, 1},
    {106, "tex2d", 0x808008, 2, DataFormat::None, 1},
    {107, "tex2dBias", 0x808008, 3, DataFormat::None, 1},
    {108, "tex2DCompare", 0x4808008, 3, DataFormat::None, 1},
    {109, "tex2DLod", 0x808008, 3, DataFormat::None, 1},
    {110, "tex2DProj", 0x808008, 2, DataFormat::None, 1},
    {111, "tex2DProjBias", 0x808008, 3, DataFormat::None, 1},
    {112, "tex2dGatherCompare", 0x4808008, 3, DataFormat::None, 1},
    {113, "tex2dGatherCompareOffset", 0x4808208, 4, DataFormat::None, 1},
    {114, "texCube", 0x808008, 2, DataFormat::None, 1},
    {115, "texCubeBias", 0x808008, 3, DataFormat::None, 1},
    {116, "texCubeLod", 0x808008, 3, DataFormat::None, 1},
    {117, "tex2DGrad", 0x808008, 3, DataFormat::None, 1},
    {118, "tex2DGradOffset", 0x808008, 4, DataFormat::None, 1},
    {119, "textureSize", 0x808008, 2, DataFormat::None, 1},
    {120, "<reserved 0>", 0x80000000, 0, DataFormat::None, 0},
    {121, "select", 0x400000, 3, DataFormat::None, 1},
    {122, "index", 0x1080, 2, DataFormat::None, 1},
    {123, "elementAccess", 0x1080, 2, DataFormat::None, 1},
    {124, "connected", 0x8200, 1, DataFormat::None, 1},
    {125, "valid", 0x200, 1, DataFormat::None, 1},
    {126, "setting", 0xa01, 1, DataFormat::String, 1},
    {127, "variant", 0x201, 0, DataFormat::String, 1},
    {128, "firstvalid", 0x400200, 2, DataFormat::None, 0},
    {129, "passthrough", 0x1000, 1, DataFormat::None, 0},
    {130, "FragCoord", 0x5008, 0, DataFormat::None, 0},
    {131, "FrontFacing", 0x5008, 0, DataFormat::None, 0},
    {132, "LOD", 0x5201, 0, DataFormat::Uint, 1},
    {133, "VariantMask", 0x5201, 0, DataFormat::Uint, 1},
    {134, "&", 0x1250010, 2, DataFormat::None, 10},
    {135, "|", 0x1250010, 2, DataFormat::None, 12},
    {136, "^", 0x1250010, 2, DataFormat::None, 11},
    {137, "~", 0x1010010, 1, DataFormat::None, 2},
    {138, "<<", 0x1050010, 2, DataFormat::None, 7},
    {139, ">>", 0x1050010, 2, DataFormat::None, 7},
    {140, "any", 0x8010, 1, DataFormat::None, 1},
    {141, "all", 0x8010, 1, DataFormat::None, 1},
    {142, "!", 0x10010, 1, DataFormat::None, 2},
    {143, "&&", 0xd0010, 2, DataFormat::None, 13},
    {144, "||", 0xd0010, 2, DataFormat::None, 14},
    {145, "<", 0xd0010, 2, DataFormat::None, 8},
    {146, "<=", 0xd0010, 2, DataFormat::None, 8},
    {147, "==", 0x2d0010, 2, DataFormat::None, 9},
    {148, "!=", 0x2d0010, 2, DataFormat::None, 9},
    {149, "static_predicate", 0x2000600, 1, DataFormat::Int, 0},
    {150, "frag_data", 0x5008, 1, DataFormat::Int, 0},
    {151, "instanceID", 0x5004, 0, DataFormat::Int, 0},
};

const OpcodeInfo& GetOpcodeInfo(uint32_t opcode)
{
    return opcode < OpCount ? kOpcodeInfo[opcode] : kOpcodeInfo[0];
}

ASTNode* ASTNode::GetOperand(uint32_t index)
{
    const int32_t link = OperandLink(index);
    return link == 0 ? nullptr : reinterpret_cast<ASTNode*>(reinterpret_cast<uint8_t*>(OperandSlot(index)) + link);
}

const ASTNode* ASTNode::GetOperand(uint32_t index) const
{
    return const_cast<ASTNode*>(this)->GetOperand(index);
}

void ASTNode::SetOperand(uint32_t index, const ASTNode* target)
{
    int32_t* slot = OperandSlot(index);
    *slot =
        target == nullptr ? 0 : int32_t(reinterpret_cast<const uint8_t*>(target) - reinterpret_cast<uint8_t*>(slot));
}

const char* ASTNode::Name() const
{
    if (Info().mPayloadFormat != DataFormat::String) {
        return "";
    }
    return reinterpret_cast<const char*>(Payload() + 8);
}

uint32_t ASTNode::Size() const
{
    uint32_t size = BaseNodeSize(mOpcode);
    if (Info().mPayloadFormat == DataFormat::String) {
        size += PayloadWord(1);
    }
    return size;
}

void ASTNode::SetConstantComponent(uint32_t index, float value)
{
    switch (CheckWritable(*this, index)) {
    case PayloadKind::Float:
        Store(*this, index, value);
        break;
    case PayloadKind::Int:
        Store(*this, index, int32_t(value));
        break;
    case PayloadKind::Uint:
        Store(*this, index, uint32_t(value));
        break;
    case PayloadKind::Bool:
        SetMaskBit(*this, index, value != 0.0f);
        break;
    case PayloadKind::Other:
        break;
    }
}

void ASTNode::SetConstantComponent(uint32_t index, int32_t value)
{
    switch (CheckWritable(*this, index)) {
    case PayloadKind::Float:
        Store(*this, index, float(value));
        break;
    case PayloadKind::Int:
    case PayloadKind::Uint:
        Store(*this, index, value);
        break;
    case PayloadKind::Bool:
        SetMaskBit(*this, index, value != 0);
        break;
    case PayloadKind::Other:
        break;
    }
}

void ASTNode::SetConstantComponent(uint32_t index, bool value)
{
    switch (CheckWritable(*this, index)) {
    case PayloadKind::Float:
        Store(*this, index, value ? 1.0f : 0.0f);
        break;
    case PayloadKind::Int:
    case PayloadKind::Uint:
        Store(*this, index, int32_t(value ? 1 : 0));
        break;
    case PayloadKind::Bool:
        SetMaskBit(*this, index, value);
        break;
    case PayloadKind::Other:
        break;
    }
}

int32_t ASTNode::GetConstantComponent(uint32_t index) const
{
    const DataFormat::Type payload = Info().mPayloadFormat;
    if (index >= ComponentCount(payload)) {
        Assert(0, "bad index for setting constant", kSourceFile, __LINE__);
        return 0;
    }
    switch (PayloadKindOf(payload)) {
    case PayloadKind::Float:
        return int32_t(std::trunc(Load<float>(*this, index)));
    case PayloadKind::Int:
    case PayloadKind::Uint:
        return Load<int32_t>(*this, index);
    case PayloadKind::Bool:
        return GetConstantBool(index) ? 1 : 0;
    case PayloadKind::Other:
        break;
    }
    Assert(0, "bad constant-payload for mutation", kSourceFile, __LINE__);
    return 0;
}

float ASTNode::GetConstantFloat(uint32_t index) const
{
    switch (PayloadKindOf(Info().mPayloadFormat)) {
    case PayloadKind::Float:
        return Load<float>(*this, index);
    case PayloadKind::Int:
        return float(Load<int32_t>(*this, index));
    case PayloadKind::Uint:
        return float(Load<uint32_t>(*this, index));
    case PayloadKind::Bool:
        return GetConstantBool(index) ? 1.0f : 0.0f;
    case PayloadKind::Other:
        break;
    }
    return 0.0f;
}

int32_t ASTNode::GetConstantInt(uint32_t index) const
{
    switch (PayloadKindOf(Info().mPayloadFormat)) {
    case PayloadKind::Float:
        return int32_t(Load<float>(*this, index));
    case PayloadKind::Int:
    case PayloadKind::Uint:
        return Load<int32_t>(*this, index);
    case PayloadKind::Bool:
        return GetConstantBool(index) ? 1 : 0;
    case PayloadKind::Other:
        break;
    }
    return 0;
}

bool ASTNode::GetConstantBool(uint32_t index) const
{
    if (PayloadKindOf(Info().mPayloadFormat) != PayloadKind::Bool) {
        return GetConstantFloat(index) != 0.0f;
    }
    uint16_t mask;
    std::memcpy(&mask, Payload() + 2, 2);
    return index < 16 && ((mask >> index) & 1u) != 0;
}

uint32_t BaseNodeSize(uint32_t opcode)
{
    const OpcodeInfo& info = GetOpcodeInfo(opcode);
    return ASTNode::kHeaderSize + 4 * info.mOperandCount + FormatPayloadSize(info.mPayloadFormat);
}

uint32_t AlignedNodeEnd(uint32_t opcode, uint32_t position)
{
    return ((position + 3) & ~3u) + BaseNodeSize(opcode);
}

int32_t EstimateCost(const ASTNode& node)
{
    const auto elements = [](const ASTNode* n) {
        return n == nullptr ? 0 : FormatRows(n->mFormat) * FormatColumns(n->mFormat);
    };
    const int32_t own = elements(&node);
    switch (node.mOpcode) {
    case OpAdd:
    case OpSub:
    case OpMul:
    case OpMulComponent:
    case OpCast:
    case OpNegate:
    case OpSaturate:
    case OpSign:
    case OpAbs:
    case OpFloor:
    case OpCeil:
    case OpFrac:
    case OpIsNan:
    case OpBitAnd:
    case OpBitOr:
    case OpBitXor:
    case OpBitNot:
    case OpShiftLeft:
    case OpShiftRight:
    case OpAny:
    case OpAll:
    case OpNot:
        return own;
    case OpDiv:
    case OpMod:
    case OpMax:
    case OpMin:
    case OpSqrt:
    case OpRsqrt:
    case OpRcp:
    case OpExp:
    case OpExp2:
    case OpLog:
    case OpLog2:
    case OpSin:
    case OpCos:
    case OpStep:
    case OpReflect:
    case OpSmoothstep:
        return 2 * own;
    case OpVarying:
    case OpClamp:
    case OpPow:
    case OpLerp:
    case OpNormalize:
    case OpLength:
    case OpDdx:
    case OpDdy:
        return 3 * own;
    case OpMulVM:
    case OpMulVMGeneral:
    case OpMulMMSquare:
    case OpMulMM:
    case OpMulColumn:
    case OpMulRow:
    case OpDot:
    case OpCross:
        return elements(node.GetOperand(0)) * elements(node.GetOperand(1));
    default:
        return node.mOpcode >= OpTex2D && node.mOpcode <= OpTextureSize ? 10 : 0;
    }
}

bool IsSamplerUniform(const ASTNode& node)
{
    return node.mOpcode >= OpUniform && node.mOpcode <= OpSystemUniform && IsTextureFormat(node.mFormat);
}

} // namespace zq::vireo::shadercore
