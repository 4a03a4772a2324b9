// Shader expression nodes: the opcode table and the packed node record.
#pragma once

#include "zq/vireo/shadercore/DataFormat.h"

#include <cstdint>
#include <cstring>

namespace zq::vireo::shadercore {

// Opcodes named by the code that builds or rewrites nodes; the rest are reached through ranges.
enum Opcode : uint32_t
{
    OpInvalid = 0,
    OpKill = 1,
    OpConstFirst = 2,
    OpConstLast = 27,
    OpVertexAttribute = 28,
    OpPort = 29,
    OpIndexedPort = 30,
    OpVarying = 31,
    OpUniform = 32,
    OpMutableUniform = 33,
    OpSystemUniform = 34,
    OpConstructFirst = 35,
    OpConstructLast = 60,
    OpAdd = 61,
    OpSub = 62,
    OpMul = 63,
    OpMulVM = 64,
    OpMulVMGeneral = 65,
    OpMulMMSquare = 66,
    OpMulMM = 67,
    OpMulComponent = 68,
    OpMulColumn = 69,
    OpMulRow = 70,
    OpDiv = 71,
    OpMod = 72,
    OpCast = 73,
    OpSwizzle = 74,
    OpNegate = 75,
    OpDot = 76,
    OpMax = 77,
    OpMin = 78,
    OpClamp = 79,
    OpSaturate = 80,
    OpPow = 81,
    OpSqrt = 82,
    OpRsqrt = 83,
    OpRcp = 84,
    OpLerp = 85,
    OpNormalize = 86,
    OpExp = 87,
    OpExp2 = 88,
    OpLog = 89,
    OpLog2 = 90,
    OpLength = 91,
    OpSin = 92,
    OpCos = 93,
    OpSign = 94,
    OpAbs = 95,
    OpFloor = 96,
    OpCeil = 97,
    OpFrac = 98,
    OpDdx = 99,
    OpDdy = 100,
    OpIsNan = 101,
    OpStep = 102,
    OpCross = 103,
    OpReflect = 104,
    OpSmoothstep = 105,
    OpTex2D = 106,
    OpTex2DBias = 107,
    OpTex2DCompare = 108,
    OpTex2DLod = 109,
    OpTex2DProj = 110,
    OpTex2DProjBias = 111,
    OpTex2DGatherCompare = 112,
    OpTex2DGatherCompareOffset = 113,
    OpTexCube = 114,
    OpTexCubeBias = 115,
    OpTexCubeLod = 116,
    OpTex2DGrad = 117,
    OpTex2DGradOffset = 118,
    OpTextureSize = 119,
    OpReserved0 = 120,
    OpSelect = 121,
    OpIndex = 122,
    OpElementAccess = 123,
    OpConnected = 124,
    OpValid = 125,
    OpSetting = 126,
    OpVariant = 127,
    OpFirstValid = 128,
    OpPassthrough = 129,
    OpFragCoord = 130,
    OpFrontFacing = 131,
    OpLOD = 132,
    OpVariantMask = 133,
    OpBitAnd = 134,
    OpBitOr = 135,
    OpBitXor = 136,
    OpBitNot = 137,
    OpShiftLeft = 138,
    OpShiftRight = 139,
    OpAny = 140,
    OpAll = 141,
    OpNot = 142,
    OpLogicalAnd = 143,
    OpLogicalOr = 144,
    OpLess = 145,
    OpLessEqual = 146,
    OpEqual = 147,
    OpNotEqual = 148,
    OpStaticPredicate = 149,
    OpFragData = 150,
    OpInstanceID = 151,
    OpCount = 152,
};

// Class bits of an opcode.
enum OpcodeClass : uint32_t
{
    OpClassParameter = 0x1,
    OpClassUserUniform = 0x2,
    OpClassVertexOnly = 0x4,
    OpClassPixelOnly = 0x8,
    OpClassOperationMask = 0xf0,
    OpClassNoEmit = 0x200,
    OpClassUniformRate = 0x400,
    OpClassConnectable = 0x800,
    OpClassNamed = 0x1000,
    OpClassUniform = 0x2000,
    OpClassBuiltIn = 0x4000,
    OpClassFunction = 0x8000,
    OpClassOperator = 0x10000,
    OpClassConstant = 0x20000,
    OpClassBinary = 0x40000,
    OpClassComparison = 0x80000,
    OpClassConstructor = 0x100000,
    OpClassCommutative = 0x200000,
    OpClassSelection = 0x400000,
    OpClassTexture = 0x800000,
    OpClassBitOperation = 0x1000000,
    OpClassStaticPredicate = 0x2000000,
    OpClassDepthCompare = 0x4000000,
    OpClassNotExpression = 0x80000000,
};

struct OpcodeInfo
{
    uint32_t mOpcode;
    const char* mpName;
    uint32_t mFlags;
    uint32_t mOperandCount;
    DataFormat::Type mPayloadFormat;
    int32_t mPrecedence;
};

extern const OpcodeInfo kOpcodeInfo[OpCount];

// The opcode's row; row 0 (Invalid) for opcodes outside the table.
const OpcodeInfo& GetOpcodeInfo(uint32_t opcode);

// Node flag bits set by construction, block creation and the stage analysis.
enum NodeFlags : uint32_t
{
    VertexInput = 0x1,
    PixelInput = 0x2,
    RateMask = 0x1C,
    RateUniform = 0x4,
    RateVertex = 0x8,
    RatePixel = 0x10,
    IsConstant = 0x20,
    IsInvalid = 0x800,
    Disconnected = 0x1000,
    Connected = 0x2000,
    InheritedFlag = 0x10000,
    CompileVisited = 0x10000000,
    NodeFlagMarkedUniform = 0x200,
    NodeFlagNamed = 0x8000,
    NodeFlagVisitMarks = 0xC00000,
};

// A packed node record in a context's buffer, addressed in place; it is never constructed or copied
// as an object. Its size varies with the opcode (operands, payload and name).
struct ASTNode
{
    uint32_t mOpcode;
    uint16_t mFormat;
    uint16_t mArrayCount;
    uint32_t mFlags;

    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint16_t kUnsizedArray = 0xFFFF;

    const OpcodeInfo& Info() const { return GetOpcodeInfo(mOpcode); }
    uint32_t OperandCount() const { return Info().mOperandCount; }
    DataFormat::Type Format() const { return DataFormat::Type(mFormat); }

    int32_t* OperandSlot(uint32_t index) { return reinterpret_cast<int32_t*>(Bytes() + kHeaderSize + 4 * index); }
    const int32_t* OperandSlot(uint32_t index) const
    {
        return reinterpret_cast<const int32_t*>(Bytes() + kHeaderSize + 4 * index);
    }
    int32_t OperandLink(uint32_t index) const { return *OperandSlot(index); }
    // Null for an empty slot. Provisional links (bit 0) are only met inside a copying pass.
    ASTNode* GetOperand(uint32_t index);
    const ASTNode* GetOperand(uint32_t index) const;
    void SetOperand(uint32_t index, const ASTNode* target);

    uint8_t* Payload() { return Bytes() + kHeaderSize + 4 * OperandCount(); }
    const uint8_t* Payload() const { return Bytes() + kHeaderSize + 4 * OperandCount(); }
    uint32_t PayloadWord(uint32_t index) const
    {
        uint32_t value;
        std::memcpy(&value, Payload() + 4 * index, 4);
        return value;
    }
    void SetPayloadWord(uint32_t index, uint32_t value) { std::memcpy(Payload() + 4 * index, &value, 4); }
    // The name of a node with a String payload; "" for others.
    const char* Name() const;
    uint32_t Size() const;

    // Constant payloads, indexed and kind-tested by the opcode's payload format.
    void SetConstantComponent(uint32_t index, float value);
    void SetConstantComponent(uint32_t index, int32_t value);
    void SetConstantComponent(uint32_t index, bool value);
    int32_t GetConstantComponent(uint32_t index) const;
    float GetConstantFloat(uint32_t index) const;
    int32_t GetConstantInt(uint32_t index) const;
    bool GetConstantBool(uint32_t index) const;

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
};

static_assert(sizeof(ASTNode) == ASTNode::kHeaderSize);

// Size of a node of `opcode` without a name.
uint32_t BaseNodeSize(uint32_t opcode);
// `position` rounded up to 4, plus the base size of a node of `opcode`.
uint32_t AlignedNodeEnd(uint32_t opcode, uint32_t position);
// Relative arithmetic cost of one node, for the varying allocator.
int32_t EstimateCost(const ASTNode& node);
bool IsSamplerUniform(const ASTNode& node);

} // namespace zq::vireo::shadercore
