// Node storage and the construction operations of shader expression trees.
#include "zq/vireo/shadercore/ShaderContext.h"

#include "zq/log/Channel.h"

#include <algorithm>
#include <cstring>

namespace zq::vireo::shadercore {
namespace {

log::Channel gShaderChannel("shadercore", log::LogLevel::Warn);

uint32_t FormatWord(DataFormat::Type format, uint16_t arrayCount = 0)
{
    return uint32_t(uint16_t(format)) | (uint32_t(arrayCount) << 16);
}

DataFormat::Type FormatOf(NodeRef ref)
{
    const ASTNode* node = ref.Get();
    return node == nullptr ? DataFormat::None : node->Format();
}

DataFormat::Type ShapeInKind(DataFormat::Type kind, DataFormat::Type shape)
{
    return MakeFormat(kind, FormatRows(shape), FormatColumns(shape));
}

bool SameShape(DataFormat::Type a, DataFormat::Type b)
{
    return FormatRows(a) == FormatRows(b) && FormatColumns(a) == FormatColumns(b);
}

// The multiplication node for operands already in their own shapes; Invalid when none applies.
uint32_t ProductOpcode(DataFormat::Type a, DataFormat::Type b, DataFormat::Type r)
{
    const int32_t ra = FormatRows(a), ca = FormatColumns(a);
    const int32_t rb = FormatRows(b), cb = FormatColumns(b);
    const int32_t rr = FormatRows(r), cr = FormatColumns(r);
    if (IsScalarFormat(a)) {
        return SameShape(b, r) ? OpMul : OpInvalid;
    }
    if (IsScalarFormat(b)) {
        return SameShape(a, r) ? OpMul : OpInvalid;
    }
    if (ra == 1) {
        if (IsMatrixFormat(b) && rb == ca) {
            if (rb == cb) {
                return rb == cr && IsVectorFormat(r) ? OpMulVM : OpInvalid;
            }
            if (cb == 1) {
                return IsScalarFormat(r) ? OpMulRow : OpInvalid;
            }
            return cb == cr && IsVectorFormat(r) ? OpMulVMGeneral : OpInvalid;
        }
        if (IsVectorFormat(b)) {
            return ca == cb && cb == cr && IsVectorFormat(r) ? OpMulComponent : OpInvalid;
        }
        return OpInvalid;
    }
    if (IsVectorFormat(b)) {
        return ca == 1 && ra == rr && cb == cr ? OpMulColumn : OpInvalid;
    }
    if (ca == 1) {
        return cb == 1 && ra == rb && rb == rr && cr == 1 ? OpMulComponent : OpInvalid;
    }
    if (rb != ca || ra != rr || cb != cr) {
        return OpInvalid;
    }
    return ra == rb && rb == cb ? OpMulMMSquare : OpMulMM;
}

} // namespace

uint8_t* ShaderContext::Allocate(int32_t count)
{
    const size_t used = mBuffer.size();
    const size_t wanted = used + size_t(std::max(count, 0));
    if (wanted > mBuffer.capacity()) {
        mBuffer.reserve(std::max(wanted, used == 0 ? size_t(1) : 2 * used));
    }
    mBuffer.resize(wanted, 0);
    mpBase = mBuffer.data();
    return mpBase + used;
}

void ShaderContext::AdoptBuffer(std::vector<uint8_t> bytes)
{
    mBuffer = std::move(bytes);
    mpBase = mBuffer.data();
}

bool ShaderContext::ReportError(const ASTNode* node, const char* message)
{
#ifndef NDEBUG
    // Construction goes on after a failed check, so debug builds say where the tree went wrong.
    const uint32_t offset = node == nullptr ? NodeRef::kNull : RefOf(node).mOffset;
    ZQ_LOG(gShaderChannel, log::LogLevel::Warn, "shader node %u (%s): %s", offset,
           node == nullptr ? "none" : node->Info().mpName, message);
#else
    (void)node;
    (void)message;
#endif
    return false;
}

NodeRef ShaderContext::NewNode(uint32_t opcode, uint32_t formatWord)
{
    const uint32_t offset = GetSize();
    auto* node = reinterpret_cast<ASTNode*>(Allocate(int32_t(BaseNodeSize(opcode))));
    node->mOpcode = opcode;
    node->mFormat = uint16_t(formatWord);
    node->mArrayCount = uint16_t(formatWord >> 16);
    const DataFormat::Type payload = node->Info().mPayloadFormat;
    if (IsBoolFormat(payload)) {
        const auto count = uint16_t(FormatColumns(payload));
        std::memcpy(node->Payload(), &count, 2);
    }
    return NodeRef{this, offset};
}

NodeRef ShaderContext::NewNamedNode(uint32_t opcode, uint32_t formatWord, const char* name, int32_t slot)
{
    const NodeRef ref = NewNode(opcode, formatWord);
    const size_t length = name == nullptr ? 0 : std::strlen(name);
    const auto padded = uint32_t((length + 1 + 3) & ~size_t(3));
    uint8_t* text = Allocate(int32_t(padded));
    if (length != 0) {
        std::memcpy(text, name, length);
    }
    ASTNode* node = ref.Get();
    node->SetPayloadWord(0, uint32_t(slot));
    node->SetPayloadWord(1, padded);
    return ref;
}

void ShaderContext::Link(NodeRef node, uint32_t index, NodeRef target)
{
    Resolve(node)->SetOperand(index, Resolve(target));
}

NodeRef ShaderContext::MakeNode(uint32_t opcode, DataFormat::Type format, NodeRef a, NodeRef b, NodeRef c, NodeRef d)
{
    const NodeRef ref = NewNode(opcode, FormatWord(format));
    const NodeRef operands[4] = {a, b, c, d};
    const uint32_t count = std::min(ref.Get()->OperandCount(), 4u);
    for (uint32_t i = 0; i < count; ++i) {
        Link(ref, i, operands[i]);
    }
    return ref;
}

NodeRef ShaderContext::Checked(NodeRef node)
{
    ValidateNode(Resolve(node));
    return node;
}

NodeRef ShaderContext::Elementwise(uint32_t opcode, NodeRef a, NodeRef b)
{
    const DataFormat::Type format = ElementwiseFormat(FormatOf(a), FormatOf(b));
    const NodeRef ca = Cast(format, a);
    const NodeRef cb = Cast(format, b);
    return Checked(MakeNode(opcode, format, ca, cb));
}

NodeRef ShaderContext::FloatUnary(uint32_t opcode, NodeRef x)
{
    const DataFormat::Type format = FloatForm(FormatOf(x));
    return Checked(MakeNode(opcode, format, Cast(format, x)));
}

NodeRef ShaderContext::Compare(uint32_t opcode, NodeRef a, NodeRef b)
{
    const DataFormat::Type result = ComparisonFormat(FormatOf(a), FormatOf(b));
    const DataFormat::Type operand = ComparisonOperandFormat(FormatOf(a), FormatOf(b));
    if (operand == DataFormat::None) {
        // Boolean or mismatched operands have no common operand format to compare in.
        return Checked(NewNode(OpInvalid, FormatWord(result)));
    }
    const NodeRef ca = Cast(operand, a);
    const NodeRef cb = Cast(operand, b);
    return Checked(MakeNode(opcode, result, ca, cb));
}

NodeRef ShaderContext::Add(NodeRef a, NodeRef b)
{
    return Elementwise(OpAdd, a, b);
}

NodeRef ShaderContext::Sub(NodeRef a, NodeRef b)
{
    return Elementwise(OpSub, a, b);
}

NodeRef ShaderContext::Div(NodeRef a, NodeRef b)
{
    return Elementwise(OpDiv, a, b);
}

NodeRef ShaderContext::Max(NodeRef a, NodeRef b)
{
    return Elementwise(OpMax, a, b);
}

NodeRef ShaderContext::Min(NodeRef a, NodeRef b)
{
    return Elementwise(OpMin, a, b);
}

NodeRef ShaderContext::Mul(NodeRef a, NodeRef b)
{
    const DataFormat::Type result = ProductFormat(FormatOf(a), FormatOf(b));
    if (result == DataFormat::None) {
        return Checked(NewNode(OpInvalid, FormatWord(result)));
    }
    const DataFormat::Type kind = ScalarKind(result);
    const NodeRef ca = Cast(ShapeInKind(kind, FormatOf(a)), a);
    const NodeRef cb = Cast(ShapeInKind(kind, FormatOf(b)), b);
    const uint32_t opcode = ProductOpcode(FormatOf(ca), FormatOf(cb), result);
    if (opcode == OpInvalid) {
        return Checked(NewNode(OpInvalid, FormatWord(result)));
    }
    return Checked(MakeNode(opcode, result, ca, cb));
}

NodeRef ShaderContext::Negate(NodeRef a)
{
    return Checked(MakeNode(OpNegate, FormatOf(a), a));
}

NodeRef ShaderContext::Dot(NodeRef a, NodeRef b)
{
    const DataFormat::Type fa = FormatOf(a), fb = FormatOf(b);
    const DataFormat::Type result = ProductFormat(ScalarKind(fa), ScalarKind(fb));
    const DataFormat::Type operand = ProductFormat(fa, fb);
    const NodeRef ca = Cast(operand, a);
    const NodeRef cb = Cast(operand, b);
    return Checked(MakeNode(OpDot, result, ca, cb));
}

NodeRef ShaderContext::Clamp(NodeRef x, NodeRef low, NodeRef high)
{
    const DataFormat::Type format = ElementwiseFormat(ElementwiseFormat(FormatOf(x), FormatOf(low)), FormatOf(high));
    const NodeRef cx = Cast(format, x);
    const NodeRef cl = Cast(format, low);
    const NodeRef ch = Cast(format, high);
    return Checked(MakeNode(OpClamp, format, cx, cl, ch));
}

NodeRef ShaderContext::Saturate(NodeRef x)
{
    return FloatUnary(OpSaturate, x);
}

NodeRef ShaderContext::Pow(NodeRef a, NodeRef b)
{
    const DataFormat::Type format = ElementwiseFloatFormat(FormatOf(a), FormatOf(b));
    const NodeRef ca = Cast(format, a);
    const NodeRef cb = Cast(format, b);
    return Checked(MakeNode(OpPow, format, ca, cb));
}

NodeRef ShaderContext::Sqrt(NodeRef x)
{
    return FloatUnary(OpSqrt, x);
}

NodeRef ShaderContext::Lerp(NodeRef a, NodeRef b, NodeRef t)
{
    const DataFormat::Type format =
        ElementwiseFloatFormat(FormatOf(a), ElementwiseFloatFormat(FormatOf(b), FormatOf(t)));
    const NodeRef ca = Cast(format, a);
    const NodeRef cb = Cast(format, b);
    const NodeRef ct = Cast(format, t);
    return Checked(MakeNode(OpLerp, format, ca, cb, ct));
}

NodeRef ShaderContext::Normalize(NodeRef x)
{
    return FloatUnary(OpNormalize, x);
}

NodeRef ShaderContext::Length(NodeRef x)
{
    const DataFormat::Type form = FloatForm(FormatOf(x));
    const NodeRef cx = Cast(form, x);
    return Checked(MakeNode(OpLength, ScalarKind(form), cx));
}

NodeRef ShaderContext::Sin(NodeRef x)
{
    return FloatUnary(OpSin, x);
}

NodeRef ShaderContext::Cos(NodeRef x)
{
    return FloatUnary(OpCos, x);
}

NodeRef ShaderContext::Abs(NodeRef x)
{
    return Checked(MakeNode(OpAbs, FormatOf(x), Cast(FormatOf(x), x)));
}

NodeRef ShaderContext::Floor(NodeRef x)
{
    return FloatUnary(OpFloor, x);
}

NodeRef ShaderContext::Frac(NodeRef x)
{
    return FloatUnary(OpFrac, x);
}

NodeRef ShaderContext::Ddx(NodeRef x)
{
    return Checked(MakeNode(OpDdx, FloatForm(FormatOf(x)), x));
}

NodeRef ShaderContext::Ddy(NodeRef x)
{
    return Checked(MakeNode(OpDdy, FloatForm(FormatOf(x)), x));
}

NodeRef ShaderContext::IsNan(NodeRef x)
{
    const DataFormat::Type f = FormatOf(x);
    const DataFormat::Type result =
        IsVectorFormat(f) ? DataFormat::Type(DataFormat::Bool + FormatColumns(f) - 1) : DataFormat::None;
    return Checked(MakeNode(OpIsNan, result, x));
}

NodeRef ShaderContext::Step(NodeRef edge, NodeRef x)
{
    const DataFormat::Type format = FloatForm(ElementwiseFormat(FormatOf(edge), FormatOf(x)));
    const NodeRef ce = Cast(format, edge);
    const NodeRef cx = Cast(format, x);
    return Checked(MakeNode(OpStep, format, ce, cx));
}

NodeRef ShaderContext::Cross(NodeRef a, NodeRef b)
{
    const DataFormat::Type fa = FormatOf(a), fb = FormatOf(b);
    const bool three = IsHalfOrFloatFormat(fa) && IsHalfOrFloatFormat(fb) && IsVectorFormat(fa) && IsVectorFormat(fb) &&
                       FormatColumns(fa) == 3 && FormatColumns(fb) == 3;
    const DataFormat::Type format = three ? DataFormat::Type(CommonScalarKind(fa, fb) + 2) : DataFormat::None;
    const NodeRef ca = Cast(format, a);
    const NodeRef cb = Cast(format, b);
    return Checked(MakeNode(OpCross, format, ca, cb));
}

NodeRef ShaderContext::Smoothstep(NodeRef edge0, NodeRef edge1, NodeRef x)
{
    const DataFormat::Type format =
        ElementwiseFloatFormat(ElementwiseFloatFormat(FormatOf(edge0), FormatOf(edge1)), FormatOf(x));
    const NodeRef c0 = Cast(format, edge0);
    const NodeRef c1 = Cast(format, edge1);
    const NodeRef cx = Cast(format, x);
    return Checked(MakeNode(OpSmoothstep, format, c0, c1, cx));
}

NodeRef ShaderContext::Tex2D(NodeRef sampler, NodeRef texcoord, NodeRef bias)
{
    return Checked(
        MakeNode(bias ? OpTex2DBias : OpTex2D, TextureResultFormat(FormatOf(sampler)), sampler, texcoord, bias));
}

NodeRef ShaderContext::Tex2DCompare(NodeRef sampler, NodeRef texcoord, NodeRef reference)
{
    return Checked(MakeNode(OpTex2DCompare, TextureResultFormat(FormatOf(sampler)), sampler, texcoord, reference));
}

NodeRef ShaderContext::Tex2DGatherCompare(NodeRef sampler, NodeRef texcoord, NodeRef reference, NodeRef offset)
{
    return Checked(MakeNode(offset ? OpTex2DGatherCompareOffset : OpTex2DGatherCompare,
                            GatherCompareResultFormat(FormatOf(sampler)), sampler, texcoord, reference, offset));
}

NodeRef ShaderContext::TexCube(NodeRef sampler, NodeRef direction, NodeRef bias)
{
    return Checked(
        MakeNode(bias ? OpTexCubeBias : OpTexCube, TextureResultFormat(FormatOf(sampler)), sampler, direction, bias));
}

NodeRef ShaderContext::Select(NodeRef condition, NodeRef ifTrue, NodeRef ifFalse)
{
    return Checked(MakeNode(OpSelect, FormatOf(ifTrue), condition, ifTrue, ifFalse));
}

NodeRef ShaderContext::Index(NodeRef array, NodeRef index)
{
    return Checked(MakeNode(OpIndex, FormatOf(array), array, index));
}

NodeRef ShaderContext::ElementAccess(NodeRef value, NodeRef index)
{
    const DataFormat::Type f = FormatOf(value);
    const DataFormat::Type kind = ScalarKind(f);
    const DataFormat::Type result =
        IsMatrixFormat(f) && FormatColumns(f) > 1 ? MakeFormat(kind, 1, FormatColumns(f)) : kind;
    return Checked(MakeNode(OpElementAccess, result, value, index));
}

NodeRef ShaderContext::IsConnected(NodeRef port)
{
    return Checked(MakeNode(OpConnected, DataFormat::Bool, port));
}

NodeRef ShaderContext::FirstValid(NodeRef a, NodeRef b)
{
    const NodeRef ref = MakeNode(OpFirstValid, FormatOf(a), a, b);
    if (const ASTNode* source = a.Get()) {
        const uint16_t count = source->mArrayCount;
        Resolve(ref)->mArrayCount = count;
    }
    return Checked(ref);
}

NodeRef ShaderContext::FragCoord()
{
    return NewNode(OpFragCoord, FormatWord(DataFormat::Half4));
}

NodeRef ShaderContext::All(NodeRef x)
{
    return Checked(MakeNode(OpAll, DataFormat::Bool, x));
}

NodeRef ShaderContext::Not(NodeRef x)
{
    return Checked(MakeNode(OpNot, FormatOf(x), x));
}

NodeRef ShaderContext::LogicalAnd(NodeRef a, NodeRef b)
{
    return Checked(MakeNode(OpLogicalAnd, LogicalAndFormat(FormatOf(a), FormatOf(b)), a, b));
}

NodeRef ShaderContext::LessThan(NodeRef a, NodeRef b)
{
    return Compare(OpLess, a, b);
}

NodeRef ShaderContext::LessEqual(NodeRef a, NodeRef b)
{
    return Compare(OpLessEqual, a, b);
}

NodeRef ShaderContext::Equal(NodeRef a, NodeRef b)
{
    return Compare(OpEqual, a, b);
}

NodeRef ShaderContext::Varying(NodeRef value)
{
    return Checked(MakeNode(OpVarying, FormatOf(value), value));
}

NodeRef ShaderContext::Kill(DataFormat::Type format)
{
    return Checked(NewNode(OpKill, FormatWord(format)));
}

NodeRef ShaderContext::InvalidNode(DataFormat::Type format)
{
    return NewNode(OpInvalid, FormatWord(format));
}

NodeRef ShaderContext::Construct(DataFormat::Type format, NodeRef v0, NodeRef v1, NodeRef v2, NodeRef v3)
{
    // A format without a constructor gives an Invalid node, which has no slots to link.
    return Checked(MakeNode(FormatConstructorOpcode(format), format, v0, v1, v2, v3));
}

NodeRef ShaderContext::Swizzle(DataFormat::Type format, NodeRef source, const uint8_t (&selectors)[4])
{
    const NodeRef ref = MakeNode(OpSwizzle, format, source);
    std::memcpy(Resolve(ref)->Payload(), selectors, 4);
    return Checked(ref);
}

NodeRef ShaderContext::Cast(DataFormat::Type format, NodeRef source)
{
    const ASTNode* node = source.Get();
    if (format == DataFormat::None) {
        ReportError(node, "Invalid cast to DataFormat::None");
        return source;
    }
    if (node != nullptr && node->Format() == format && node->mArrayCount == 0) {
        return source;
    }
    const DataFormat::Type from = FormatOf(source);
    if (node != nullptr && IsScalarFormat(from) && !IsScalarFormat(format)) {
        const NodeRef splat = NewNode(FormatConstructorOpcode(format), FormatWord(format));
        DataFormat::Type kind = ScalarKind(format);
        if (kind != DataFormat::Int && kind != DataFormat::Uint && kind != DataFormat::Bool) {
            kind = IsFullPrecisionFormat(format) ? DataFormat::Float : DataFormat::Half;
        }
        NodeRef element = Cast(kind, source);
        if (IsMatrixFormat(format) && FormatColumns(format) > 1) {
            element = Cast(MakeFormat(kind, 1, FormatColumns(format)), element);
        }
        const uint32_t count = Resolve(splat)->OperandCount();
        for (uint32_t i = 0; i < count; ++i) {
            Link(splat, i, element);
        }
        return Checked(splat);
    }
    return Checked(MakeNode(OpCast, format, source));
}

NodeRef ShaderContext::VertexAttribute(DataFormat::Type format, uint32_t usage, uint32_t usageIndex, NodeRef fallback)
{
    const NodeRef ref = MakeNode(OpVertexAttribute, format, fallback);
    ASTNode* node = Resolve(ref);
    node->SetPayloadWord(0, usage);
    node->SetPayloadWord(1, usageIndex);
    return Checked(ref);
}

NodeRef ShaderContext::NamedWithDefault(uint32_t opcode, uint32_t formatWord, const char* name, int32_t slot,
                                        NodeRef defaultValue)
{
    const NodeRef ref = NewNamedNode(opcode, formatWord, name, slot);
    if (defaultValue) {
        Link(ref, 0, defaultValue);
    }
    return ref;
}

NodeRef ShaderContext::Port(DataFormat::Type format, const char* name, NodeRef defaultValue)
{
    return Checked(NamedWithDefault(OpPort, FormatWord(format), name, -1, defaultValue));
}

NodeRef ShaderContext::IndexedPort(DataFormat::Type format, const char* name, int32_t index, NodeRef defaultValue)
{
    const NodeRef ref = NewNamedNode(OpIndexedPort, FormatWord(format), name);
    Link(ref, 0, ConstInt(index));
    if (defaultValue) {
        Link(ref, 1, defaultValue);
    }
    return Checked(ref);
}

NodeRef ShaderContext::Uniform(DataFormat::Type format, const char* name, uint16_t arrayCount, NodeRef defaultValue)
{
    return Checked(NamedWithDefault(OpUniform, FormatWord(format, arrayCount), name, -1,
                                    arrayCount == 0 ? defaultValue : NodeRef{}));
}

NodeRef ShaderContext::MutableUniform(DataFormat::Type format, const char* name, uint16_t arrayCount,
                                      NodeRef defaultValue)
{
    return Checked(NamedWithDefault(OpMutableUniform, FormatWord(format, arrayCount), name, -1,
                                    arrayCount == 0 ? defaultValue : NodeRef{}));
}

NodeRef ShaderContext::SystemUniform(DataFormat::Type format, const char* name, int32_t arrayCount)
{
    const uint16_t count = arrayCount > 0     ? uint16_t(std::min(arrayCount, 0xFFFE))
                           : arrayCount == -1 ? ASTNode::kUnsizedArray
                                              : 0;
    return Checked(NewNamedNode(OpSystemUniform, FormatWord(format, count), name));
}

NodeRef ShaderContext::Setting(DataFormat::Type format, const char* name, int32_t settingIndex, NodeRef defaultValue)
{
    return Checked(NamedWithDefault(OpSetting, FormatWord(format), name, settingIndex, defaultValue));
}

NodeRef ShaderContext::Constant(DataFormat::Type format, float value)
{
    const uint32_t opcode = FormatConstantOpcode(format);
    const NodeRef ref = NewNode(opcode, FormatWord(format));
    if (opcode != OpInvalid) {
        ASTNode* node = Resolve(ref);
        for (int32_t i = 0; i < FormatColumns(format); ++i) {
            node->SetConstantComponent(uint32_t(i), value);
        }
    }
    return ref;
}

NodeRef ShaderContext::ConstInt(int32_t value)
{
    const NodeRef ref = NewNode(OpConstFirst + 8, FormatWord(DataFormat::Int));
    Resolve(ref)->SetConstantComponent(0, value);
    return ref;
}

NodeRef ShaderContext::ConstUint(uint32_t value)
{
    const NodeRef ref = NewNode(OpConstFirst + 12, FormatWord(DataFormat::Uint));
    Resolve(ref)->SetConstantComponent(0, int32_t(value));
    return ref;
}

NodeRef ShaderContext::MarkUniform(NodeRef ref)
{
    if (ASTNode* node = ref.Get();
        node != nullptr && (node->mOpcode == OpUniform || node->mOpcode == OpMutableUniform)) {
        node->mFlags |= NodeFlagMarkedUniform;
    }
    return ref;
}

} // namespace zq::vireo::shadercore
