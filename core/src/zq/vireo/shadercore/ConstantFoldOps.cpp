// Constant folding, identity removal, compile-time resolution and the stage analysis of trees.
#include "zq/vireo/shadercore/ConstantFoldOps.h"

#include "zq/Alloc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace zq::vireo::shadercore {
namespace {

constexpr uint32_t kMaxComponents = 16;
// Tables up to this size live on the stack; job threads have small stacks.
constexpr size_t kStackTableBytes = 64 * 1024;

bool IsConstantOpcode(uint32_t op)
{
    return op >= OpConstFirst && op <= OpConstLast;
}

bool IsConstructorOpcode(uint32_t op)
{
    return op >= OpConstructFirst && op <= OpConstructLast;
}

bool IsConstantLike(const ASTNode* node)
{
    return node != nullptr && (IsConstantOpcode(node->mOpcode) || IsConstructorOpcode(node->mOpcode));
}

uint32_t Components(int32_t format)
{
    return uint32_t(std::max(0, FormatRows(format) * FormatColumns(format)));
}

bool IsFoldableFormat(int32_t format)
{
    // The mask marks the matrix shapes without a constant opcode; integer and Bool formats all fold.
    if (format >= DataFormat::Int) {
        return format <= DataFormat::Bool4;
    }
    return format >= 0 && ((0x3BF03BF0u >> format) & 1u) == 0;
}

// Component reads in the three value types folding computes in.
float ReadFloat(const ASTNode& node, uint32_t i)
{
    return node.GetConstantFloat(i);
}

int64_t ReadInt(const ASTNode& node, uint32_t i)
{
    switch (PayloadKindOf(node.Info().mPayloadFormat)) {
    case PayloadKind::Float:
        return int64_t(std::trunc(node.GetConstantFloat(i)));
    case PayloadKind::Uint:
        return int64_t(uint32_t(node.GetConstantInt(i)));
    case PayloadKind::Int:
        return node.GetConstantInt(i);
    case PayloadKind::Bool:
        return node.GetConstantBool(i) ? 1 : 0;
    case PayloadKind::Other:
        break;
    }
    return 0;
}

bool ReadBool(const ASTNode& node, uint32_t i)
{
    return node.GetConstantBool(i);
}

template <typename T>
T Read(const ASTNode& node, uint32_t i)
{
    if constexpr (std::is_same_v<T, float>) {
        return ReadFloat(node, i);
    } else if constexpr (std::is_same_v<T, int64_t>) {
        return ReadInt(node, i);
    } else {
        return ReadBool(node, i);
    }
}

template <typename T>
struct Gathered
{
    std::array<T, kMaxComponents> mValue{};
    std::array<bool, kMaxComponents> mKnown{};
    uint32_t mCount = 0;
    const ASTNode* mpNode = nullptr;

    bool AllKnown() const
    {
        return std::all_of(mKnown.begin(), mKnown.begin() + mCount, [](bool k) { return k; });
    }
    bool AllEqual(T value) const
    {
        if (mCount == 0 || !AllKnown()) {
            return false;
        }
        return std::all_of(mValue.begin(), mValue.begin() + mCount, [&](T v) { return v == value; });
    }
};

template <typename T>
void GatherInto(const ASTNode* node, Gathered<T>& out, uint32_t base)
{
    if (node == nullptr) {
        return;
    }
    const uint32_t count = std::min(Components(node->mFormat), kMaxComponents - std::min(base, kMaxComponents));
    if (IsConstantOpcode(node->mOpcode)) {
        const uint32_t stored = std::min(count, Components(node->Info().mPayloadFormat));
        for (uint32_t i = 0; i < stored; ++i) {
            out.mValue[base + i] = Read<T>(*node, i);
            out.mKnown[base + i] = true;
        }
        return;
    }
    if (!IsConstructorOpcode(node->mOpcode)) {
        return;
    }
    const uint32_t slots = node->OperandCount();
    const uint32_t payloadCount = Components(node->Info().mPayloadFormat);
    if (IsMatrixFormat(node->mFormat)) {
        const auto columns = uint32_t(FormatColumns(node->mFormat));
        for (uint32_t v = 0; v < slots; ++v) {
            if (const ASTNode* row = node->GetOperand(v)) {
                GatherInto(row, out, base + v * columns);
                continue;
            }
            for (uint32_t c = 0; c < columns && v * columns + c < payloadCount; ++c) {
                out.mValue[base + v * columns + c] = Read<T>(*node, v * columns + c);
                out.mKnown[base + v * columns + c] = true;
            }
        }
        return;
    }
    for (uint32_t i = 0; i < slots && i < count;) {
        if (const ASTNode* operand = node->GetOperand(i)) {
            i += std::max(1u, Components(operand->mFormat));
            continue;
        }
        if (i < payloadCount) {
            out.mValue[base + i] = Read<T>(*node, i);
            out.mKnown[base + i] = true;
        }
        ++i;
    }
}

template <typename T>
Gathered<T> Gather(const ASTNode* node)
{
    Gathered<T> out;
    out.mpNode = node;
    if (node != nullptr) {
        out.mCount = std::min(Components(node->mFormat), kMaxComponents);
        GatherInto(node, out, 0);
    }
    return out;
}

// A new constant of `format` holding `count` computed components; the rest stay 0.
template <typename T>
NodeRef NewConstant(ShaderContext& context, int32_t format, const T* values, uint32_t count)
{
    const NodeRef ref = context.NewNode(FormatConstantOpcode(format), uint32_t(uint16_t(format)));
    ASTNode* node = ref.Get();
    if (node->mOpcode == OpInvalid) {
        return ref;
    }
    const uint32_t n = std::min(count, Components(format));
    for (uint32_t i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<T, float>) {
            node->SetConstantComponent(i, values[i]);
        } else if constexpr (std::is_same_v<T, int64_t>) {
            node->SetConstantComponent(i, int32_t(uint32_t(uint64_t(values[i]))));
        } else {
            node->SetConstantComponent(i, bool(values[i]));
        }
    }
    return ref;
}

template <typename T>
NodeRef FilledConstant(ShaderContext& context, int32_t format, T value)
{
    std::array<T, kMaxComponents> values;
    values.fill(value);
    return NewConstant(context, format, values.data(), kMaxComponents);
}

uint32_t UsedSelectors(const uint8_t* selectors)
{
    uint32_t used = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        used += selectors[k] != 0xFF ? 1u : 0u;
    }
    return used;
}

// Selectors 0, 1, 2 ... in order, unused only at the end, covering `count` components.
bool IsIdentity(const uint8_t* selectors, uint32_t count)
{
    uint32_t k = 0;
    while (k < 4 && selectors[k] == k) {
        ++k;
    }
    for (uint32_t j = k; j < 4; ++j) {
        if (selectors[j] != 0xFF) {
            return false;
        }
    }
    return k == count;
}

DataFormat::Type ScalarKindFormat(int32_t format)
{
    const DataFormat::Type kind = ScalarKind(format);
    return kind == DataFormat::Half || kind == DataFormat::Float || kind == DataFormat::Int ||
                   kind == DataFormat::Uint || kind == DataFormat::Bool
               ? kind
               : DataFormat::Float;
}

} // namespace

NodeRef SimplifySwizzle(ShaderContext& context, NodeRef ref)
{
    ASTNode* node = ref.Get();
    if (node == nullptr || node->mOpcode != OpSwizzle || node->GetOperand(0) == nullptr) {
        return ref;
    }
    uint8_t selectors[4];
    std::memcpy(selectors, node->Payload(), 4);
    const ASTNode* operand = node->GetOperand(0);
    if (node->mFormat == DataFormat::None) {
        node->mFormat = uint16_t(MakeFormat(ScalarKindFormat(operand->mFormat), 1, int32_t(UsedSelectors(selectors))));
    }
    if (operand->mOpcode == OpSwizzle && operand->GetOperand(0) != nullptr) {
        uint8_t composed[4];
        for (uint32_t k = 0; k < 4; ++k) {
            composed[k] = selectors[k] < 4 ? operand->Payload()[selectors[k]] : uint8_t(0xFF);
        }
        const NodeRef inner = context.RefOf(operand->GetOperand(0));
        if (IsIdentity(composed, Components(inner->mFormat))) {
            return inner;
        }
        const auto format = DataFormat::Type(node->mFormat);
        return context.Swizzle(format, inner, composed);
    }
    if (IsIdentity(selectors, Components(operand->mFormat))) {
        return context.RefOf(operand);
    }
    return ref;
}

NodeRef ConvertConstant(ShaderContext& context, NodeRef ref, DataFormat::Type format)
{
    const ASTNode* node = ref.Get();
    if (node == nullptr || !IsConstantOpcode(node->mOpcode)) {
        return ref;
    }
    const int32_t from = node->mFormat;
    const int32_t n = FormatColumns(from);
    std::array<float, kMaxComponents> floats{};
    std::array<int64_t, kMaxComponents> ints{};
    std::array<bool, kMaxComponents> bools{};
    const auto count = uint32_t(std::min<int32_t>(n, 4));
    for (uint32_t i = 0; i < count; ++i) {
        floats[i] = ReadFloat(*node, i);
        ints[i] = ReadInt(*node, i);
        bools[i] = ReadBool(*node, i);
    }
    if (IsBoolFormat(format)) {
        if (IsBoolFormat(from)) {
            return ref;
        }
        return NewConstant(context, DataFormat::Bool + n - 1, bools.data(), count);
    }
    if (IsIntegerClassFormat(format)) {
        if (from >= DataFormat::Int && from <= DataFormat::Uint4) {
            return ref;
        }
        return NewConstant(context, DataFormat::Int + n - 1, ints.data(), count);
    }
    if (IsHalfOrFloatFormat(format)) {
        const bool toFloat = format >= DataFormat::Float;
        if (IsHalfOrFloatFormat(from) && (from >= DataFormat::Float) == toFloat) {
            return ref;
        }
        return NewConstant(context, (toFloat ? DataFormat::Float : DataFormat::Half) + n - 1, floats.data(), count);
    }
    return ref;
}

NodeRef FoldConstantSwizzle(ShaderContext& context, NodeRef ref)
{
    const ASTNode* node = ref.Get();
    if (node == nullptr || node->mOpcode != OpSwizzle || !IsConstantLike(node->GetOperand(0))) {
        return ref;
    }
    uint8_t selectors[4];
    std::memcpy(selectors, node->Payload(), 4);
    const ASTNode* operand = node->GetOperand(0);
    const uint32_t used = UsedSelectors(selectors);
    const DataFormat::Type kind = ScalarKindFormat(operand->mFormat);
    if (used == 0) {
        return ref;
    }
    const int32_t resultFormat = MakeFormat(kind, 1, int32_t(used));
    const auto allKnown = [&](const auto& gathered) {
        for (uint32_t k = 0; k < 4; ++k) {
            if (selectors[k] != 0xFF && (selectors[k] >= gathered.mCount || !gathered.mKnown[selectors[k]])) {
                return false;
            }
        }
        return true;
    };
    const auto pick = [&](const auto& gathered, auto* out) {
        uint32_t n = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            if (selectors[k] != 0xFF) {
                out[n++] = gathered.mValue[selectors[k]];
            }
        }
        return NewConstant(context, resultFormat, out, n);
    };
    if (kind == DataFormat::Bool) {
        const Gathered<bool> g = Gather<bool>(operand);
        if (allKnown(g)) {
            bool out[4];
            return pick(g, out);
        }
    } else if (kind == DataFormat::Int || kind == DataFormat::Uint) {
        const Gathered<int64_t> g = Gather<int64_t>(operand);
        if (allKnown(g)) {
            int64_t out[4];
            return pick(g, out);
        }
    } else {
        const Gathered<float> g = Gather<float>(operand);
        if (allKnown(g)) {
            float out[4];
            return pick(g, out);
        }
    }
    // A run of selectors that covers exactly one constructor slot's operand is that operand.
    if (IsConstructorOpcode(operand->mOpcode) && !IsMatrixFormat(operand->mFormat) && selectors[0] < 4 &&
        selectors[0] < operand->OperandCount()) {
        const ASTNode* slot = operand->GetOperand(selectors[0]);
        if (slot != nullptr && Components(slot->mFormat) + (4 - used) == 4) {
            for (uint32_t k = 0; k < used; ++k) {
                if (selectors[k] != selectors[0] + k) {
                    return ref;
                }
            }
            return context.RefOf(slot);
        }
    }
    return ref;
}

NodeRef ShaderContext::MakeBoolConstant(bool value)
{
    const NodeRef ref = NewNode(18, DataFormat::Bool);
    Resolve(ref)->SetConstantComponent(0, value);
    return ref;
}

bool ShaderContext::SubtreesEqual(NodeRef a, NodeRef b)
{
    const ASTNode* x = a.Get();
    const ASTNode* y = b.Get();
    if (x == y) {
        return true;
    }
    if (x == nullptr || y == nullptr) {
        return false;
    }
    // Array counts must match exactly: an array of 2 is not interchangeable with one of 4.
    if (x->mOpcode != y->mOpcode || x->mFormat != y->mFormat || x->mArrayCount != y->mArrayCount) {
        return false;
    }
    for (uint32_t i = 0; i < x->OperandCount(); ++i) {
        const ASTNode* ox = x->GetOperand(i);
        const ASTNode* oy = y->GetOperand(i);
        if ((ox == nullptr) != (oy == nullptr)) {
            return false;
        }
        if (ox != nullptr && !SubtreesEqual(RefOf(ox), RefOf(oy))) {
            return false;
        }
    }
    uint32_t payload = FormatPayloadSize(x->Info().mPayloadFormat);
    if (x->Info().mPayloadFormat == DataFormat::String) {
        if (x->PayloadWord(1) != y->PayloadWord(1)) {
            return false;
        }
        payload += x->PayloadWord(1);
    }
    return std::memcmp(x->Payload(), y->Payload(), payload) == 0;
}

namespace {

// Steps over two operands, each index stopping at its operand's last component.
template <typename T, typename R, typename Fn>
bool Pairwise(const Gathered<T>& a, const Gathered<T>& b, R* out, uint32_t& count, Fn fn)
{
    if (a.mCount == 0 || b.mCount == 0) {
        return false;
    }
    count = std::max(a.mCount, b.mCount);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = std::min(k, a.mCount - 1);
        const uint32_t j = std::min(k, b.mCount - 1);
        if (!fn(a.mValue[i], a.mKnown[i], b.mValue[j], b.mKnown[j], out[k])) {
            return false;
        }
    }
    return true;
}

// Plain component arithmetic that needs both sides known.
template <typename T, typename Op>
auto Known(Op op)
{
    return [op](T x, bool kx, T y, bool ky, T& out) {
        if (!kx || !ky) {
            return false;
        }
        out = op(x, y);
        return true;
    };
}

// Multiplication-like arithmetic where a known zero on either side decides the result.
template <typename T, typename Op>
auto ZeroAbsorbing(Op op)
{
    return [op](T x, bool kx, T y, bool ky, T& out) {
        if (kx && ky) {
            out = op(x, y);
            return true;
        }
        if ((kx && x == T(0)) || (ky && y == T(0))) {
            out = T(0);
            return true;
        }
        return false;
    };
}

float Saturate(float x)
{
    const float t = x - 1.0f >= 0.0f ? 1.0f : x;
    return t > 0.0f ? t : 0.0f; // NaN gives 0
}

// Range reduction of sine and cosine: the reduced angle and the cosine's sign.
void ReduceAngle(float x, float& y, float& s)
{
    const auto k = float(int32_t(std::fmaf(x, 0.15915494f, x < 0.0f ? -0.5f : 0.5f)));
    y = std::fmaf(-k, 6.2831855f, x);
    s = 1.0f;
    if (y > 1.5707964f) {
        y = 3.1415927f - y;
        s = -1.0f;
    } else if (!(y >= -1.5707964f)) {
        y = -3.1415927f - y;
        s = -1.0f;
    }
}

float ApproxSin(float x)
{
    float y, s;
    ReduceAngle(x, y, s);
    const float r = y * y;
    float p = std::fmaf(-2.3889859e-8f, r, 2.7525562e-6f);
    p = std::fmaf(p, r, -1.9840874e-4f);
    p = std::fmaf(p, r, 8.333331e-3f);
    p = std::fmaf(p, r, -0.16666667f);
    return std::fmaf(y * r, p, y);
}

float ApproxCos(float x)
{
    float y, s;
    ReduceAngle(x, y, s);
    const float r = y * y;
    float q = std::fmaf(-2.6051615e-7f, r, 2.4760495e-5f);
    q = std::fmaf(q, r, -1.3888378e-3f);
    q = std::fmaf(q, r, 4.1666638e-2f);
    q = std::fmaf(q, r, -0.5f);
    return std::fmaf(s * r, q, s);
}

float UnaryFloat(uint32_t op, float x)
{
    switch (op) {
    case OpNegate:
        return -x;
    case OpSaturate:
        return Saturate(x);
    case OpSqrt:
        return std::sqrt(x);
    case OpRsqrt:
        return 1.0f / std::sqrt(x);
    case OpRcp:
        return x == 0.0f ? std::numeric_limits<float>::max() : 1.0f / x;
    case OpExp:
        return std::exp(x);
    case OpExp2:
        return std::exp2(x);
    case OpLog:
        return std::log(x);
    case OpLog2:
        return std::log(x) * 1.442695f;
    case OpSin:
        return ApproxSin(x);
    case OpCos:
        return ApproxCos(x);
    case OpSign:
        return x == 0.0f ? x : (x > 0.0f ? 1.0f : -1.0f);
    case OpAbs:
        return std::fabs(x);
    case OpFloor:
        return std::floor(x);
    case OpCeil:
        return std::ceil(x);
    case OpFrac:
        return std::fmod(x, 1.0f);
    default:
        return x;
    }
}

bool IsUnaryFloat(uint32_t op)
{
    switch (op) {
    case OpNegate:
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
    case OpSign:
    case OpAbs:
    case OpFloor:
    case OpCeil:
    case OpFrac:
        return true;
    default:
        return false;
    }
}

struct Folder
{
    ShaderContext& mContext;
    NodeRef mRef;
    int32_t mFormat;
    uint32_t mOpcode;
    const ASTNode* mpA;
    const ASTNode* mpB;
    const ASTNode* mpC;

    NodeRef Ref(const ASTNode* node) const { return mContext.RefOf(node); }
    template <typename T>
    NodeRef Filled(T value) const
    {
        return FilledConstant(mContext, mFormat, value);
    }
    template <typename T>
    NodeRef Constant(const T* values, uint32_t count) const
    {
        return NewConstant(mContext, mFormat, values, count);
    }
    bool AnyConstantLike() const { return IsConstantLike(mpA) || IsConstantLike(mpB) || IsConstantLike(mpC); }

    NodeRef Float();
    NodeRef Integer();
    NodeRef BoolResult();
    NodeRef Constructor();
};

NodeRef Folder::Float()
{
    const uint32_t op = mOpcode;
    if (IsUnaryFloat(op) || op == OpNormalize || op == OpLength) {
        const Gathered<float> a = Gather<float>(mpA);
        if (a.mCount == 0 || !a.AllKnown()) {
            return mRef;
        }
        float out[kMaxComponents] = {};
        if (op == OpNormalize || op == OpLength) {
            float sum = 0.0f;
            for (uint32_t i = 0; i < a.mCount; ++i) {
                sum += a.mValue[i] * a.mValue[i];
            }
            const float length = std::sqrt(sum);
            if (op == OpLength) {
                return Constant(&length, 1);
            }
            for (uint32_t i = 0; i < a.mCount; ++i) {
                out[i] = a.mValue[i] / length;
            }
            return Constant(out, a.mCount);
        }
        for (uint32_t i = 0; i < a.mCount; ++i) {
            out[i] = UnaryFloat(op, a.mValue[i]);
        }
        return Constant(out, a.mCount);
    }
    if (op == OpClamp || op == OpLerp || op == OpSmoothstep) {
        if (!AnyConstantLike()) {
            return mRef;
        }
        if (op == OpClamp && mpB == mpC) {
            return Ref(mpB);
        }
        if (op == OpLerp && mpA == mpB) {
            return Ref(mpA);
        }
        if (op == OpSmoothstep && mpA == mpB) {
            return Filled(0.0f);
        }
        if (op == OpSmoothstep && mpB == mpC) {
            return Filled(1.0f);
        }
        const Gathered<float> a = Gather<float>(mpA), b = Gather<float>(mpB), c = Gather<float>(mpC);
        if (op == OpLerp && c.AllEqual(0.0f)) {
            return Ref(mpA);
        }
        if (op == OpLerp && c.AllEqual(1.0f)) {
            return Ref(mpB);
        }
        if (a.mCount == 0 || b.mCount == 0 || c.mCount == 0 || !a.AllKnown() || !b.AllKnown() || !c.AllKnown()) {
            return mRef;
        }
        float out[kMaxComponents] = {};
        const uint32_t n = std::max({a.mCount, b.mCount, c.mCount});
        for (uint32_t k = 0; k < n; ++k) {
            const float x = a.mValue[std::min(k, a.mCount - 1)];
            const float y = b.mValue[std::min(k, b.mCount - 1)];
            const float z = c.mValue[std::min(k, c.mCount - 1)];
            if (op == OpClamp) {
                const float t = x - z >= 0.0f ? z : x;
                out[k] = t - y >= 0.0f ? t : y;
            } else if (op == OpLerp) {
                out[k] = std::fmaf(y - x, z, x);
            } else {
                const float t = Saturate((z - x) / (y - x));
                out[k] = t * t * (3.0f - 2.0f * t);
            }
        }
        return Constant(out, n);
    }
    const bool sameNode = mpA != nullptr && mpA == mpB;
    if (op == OpSub && sameNode) {
        return Filled(0.0f);
    }
    if (op == OpDiv && sameNode) {
        return Filled(1.0f);
    }
    if (!IsConstantLike(mpA) && !IsConstantLike(mpB)) {
        return mRef;
    }
    const Gathered<float> a = Gather<float>(mpA), b = Gather<float>(mpB);
    float out[kMaxComponents] = {};
    uint32_t count = 0;
    const auto result = [&](bool computed) { return computed ? Constant(out, count) : mRef; };
    switch (op) {
    case OpAdd:
        if (a.AllEqual(0.0f)) {
            return Ref(mpB);
        }
        if (b.AllEqual(0.0f)) {
            return Ref(mpA);
        }
        return result(Pairwise(a, b, out, count, Known<float>([](float x, float y) { return x + y; })));
    case OpSub:
        if (b.AllEqual(0.0f)) {
            return Ref(mpA);
        }
        return result(Pairwise(a, b, out, count, Known<float>([](float x, float y) { return x - y; })));
    case OpMul:
    case OpMulComponent:
        if (a.AllEqual(0.0f) || b.AllEqual(0.0f)) {
            return Filled(0.0f);
        }
        if (a.AllEqual(1.0f)) {
            return Ref(mpB);
        }
        if (b.AllEqual(1.0f)) {
            return Ref(mpA);
        }
        return result(Pairwise(a, b, out, count, ZeroAbsorbing<float>([](float x, float y) { return x * y; })));
    case OpDiv:
        if (b.AllEqual(1.0f)) {
            return Ref(mpA);
        }
        return result(Pairwise(a, b, out, count, [](float x, bool kx, float y, bool ky, float& o) {
            if (kx && ky) {
                o = x / y;
                return true;
            }
            if (kx && !ky && x == 0.0f) {
                o = 0.0f;
                return true;
            }
            return false;
        }));
    case OpMax:
        return result(Pairwise(a, b, out, count, Known<float>([](float x, float y) { return x - y >= 0.0f ? x : y; })));
    case OpMin:
        return result(Pairwise(a, b, out, count, Known<float>([](float x, float y) { return x - y >= 0.0f ? y : x; })));
    case OpPow:
        if (b.AllEqual(1.0f)) {
            return Ref(mpA);
        }
        if (b.AllEqual(0.0f)) {
            return Filled(1.0f);
        }
        return result(Pairwise(a, b, out, count, [](float x, bool kx, float y, bool ky, float& o) {
            if (kx && ky) {
                o = std::pow(x, y);
                return true;
            }
            if (ky && y == 0.0f) {
                o = 1.0f;
                return true;
            }
            return false;
        }));
    case OpStep:
        return result(Pairwise(a, b, out, count, Known<float>([](float e, float x) { return x >= e ? 1.0f : 0.0f; })));
    case OpDot:
    case OpCross:
    case OpReflect:
        if ((op != OpReflect && (a.AllEqual(0.0f) || b.AllEqual(0.0f))) || (op == OpReflect && a.AllEqual(0.0f))) {
            return Filled(0.0f);
        }
        if (op == OpReflect && b.AllEqual(0.0f)) {
            return Ref(mpA);
        }
        if (a.mCount == 0 || !a.AllKnown() || !b.AllKnown() || b.mCount < a.mCount) {
            return mRef;
        }
        if (op == OpDot) {
            float sum = 0.0f;
            for (uint32_t i = 0; i < a.mCount; ++i) {
                sum += a.mValue[i] * b.mValue[i];
            }
            return Constant(&sum, 1);
        }
        if (op == OpCross) {
            if (a.mCount != 3) {
                return mRef;
            }
            const auto& x = a.mValue;
            const auto& y = b.mValue;
            const float c[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
            return Constant(c, 3);
        } else {
            float d = 0.0f;
            for (uint32_t k = 0; k < a.mCount; ++k) {
                d += b.mValue[k] * a.mValue[k];
            }
            for (uint32_t k = 0; k < a.mCount; ++k) {
                out[k] = a.mValue[k] - 2.0f * d * b.mValue[k];
            }
            return Constant(out, a.mCount);
        }
    case OpMulVM: {
        const uint32_t n = a.mCount;
        if (n == 0 || !a.AllKnown() || !b.AllKnown() || b.mCount != n * n) {
            return mRef;
        }
        for (uint32_t j = 0; j < n; ++j) {
            for (uint32_t k = 0; k < n; ++k) {
                out[j] += a.mValue[k] * b.mValue[k * n + j];
            }
        }
        return Constant(out, n);
    }
    case OpMulMMSquare: {
        const uint32_t s = a.mCount == 4 ? 2 : a.mCount == 9 ? 3 : a.mCount == 16 ? 4 : 0;
        if (s == 0 || !a.AllKnown() || !b.AllKnown() || b.mCount != a.mCount) {
            return mRef;
        }
        for (uint32_t i = 0; i < s; ++i) {
            for (uint32_t j = 0; j < s; ++j) {
                for (uint32_t k = 0; k < s; ++k) {
                    out[i * s + j] += a.mValue[i * s + k] * b.mValue[k * s + j];
                }
            }
        }
        return Constant(out, s * s);
    }
    case OpElementAccess: {
        const Gathered<int64_t> index = Gather<int64_t>(mpB);
        if (index.mCount == 0 || !index.mKnown[0] || mpA == nullptr) {
            return mRef;
        }
        const int64_t i = index.mValue[0];
        const int32_t rows = FormatRows(mpA->mFormat);
        const int32_t columns = FormatColumns(mpA->mFormat);
        if (IsMatrixFormat(mpA->mFormat)) {
            if (i < 0 || i >= rows) {
                return mRef;
            }
            for (int32_t c = 0; c < columns; ++c) {
                if (!a.mKnown[size_t(i * columns + c)]) {
                    return mRef;
                }
                out[c] = a.mValue[size_t(i * columns + c)];
            }
            return Constant(out, uint32_t(columns));
        }
        if (i < 0 || i >= columns || !a.mKnown[size_t(i)]) {
            return mRef;
        }
        return Constant(&a.mValue[size_t(i)], 1);
    }
    default:
        return mRef;
    }
}

NodeRef Folder::Integer()
{
    const uint32_t op = mOpcode;
    if (op == OpNegate || op == OpBitNot) {
        const Gathered<int64_t> a = Gather<int64_t>(mpA);
        if (a.mCount == 0 || !a.AllKnown()) {
            return mRef;
        }
        int64_t out[kMaxComponents] = {};
        for (uint32_t i = 0; i < a.mCount; ++i) {
            out[i] = op == OpNegate ? -a.mValue[i] : ~a.mValue[i];
        }
        return Constant(out, a.mCount);
    }
    if (op == OpClamp) {
        if (!AnyConstantLike()) {
            return mRef;
        }
        if (mpB == mpC) {
            return Ref(mpB);
        }
        const Gathered<int64_t> a = Gather<int64_t>(mpA), b = Gather<int64_t>(mpB), c = Gather<int64_t>(mpC);
        if (a.mCount == 0 || b.mCount == 0 || c.mCount == 0 || !a.AllKnown() || !b.AllKnown() || !c.AllKnown()) {
            return mRef;
        }
        int64_t out[kMaxComponents] = {};
        const uint32_t n = std::max({a.mCount, b.mCount, c.mCount});
        for (uint32_t k = 0; k < n; ++k) {
            const int64_t x = a.mValue[std::min(k, a.mCount - 1)];
            const int64_t lo = b.mValue[std::min(k, b.mCount - 1)];
            const int64_t hi = c.mValue[std::min(k, c.mCount - 1)];
            const int64_t t = x < hi ? x : hi;
            out[k] = t < lo ? lo : t;
        }
        return Constant(out, n);
    }
    const bool sameNode = mpA != nullptr && mpA == mpB;
    if (op == OpSub && sameNode) {
        return Filled(int64_t(0));
    }
    if (op == OpDiv && sameNode) {
        return Filled(int64_t(1));
    }
    if (!IsConstantLike(mpA) && !IsConstantLike(mpB)) {
        return mRef;
    }
    const Gathered<int64_t> a = Gather<int64_t>(mpA), b = Gather<int64_t>(mpB);
    int64_t out[kMaxComponents] = {};
    uint32_t count = 0;
    const auto result = [&](bool computed) { return computed ? Constant(out, count) : mRef; };
    using I = int64_t;
    switch (op) {
    case OpAdd:
        if (a.AllEqual(0)) {
            return Ref(mpB);
        }
        if (b.AllEqual(0)) {
            return Ref(mpA);
        }
        return result(Pairwise(a, b, out, count, Known<I>([](I x, I y) { return I(uint64_t(x) + uint64_t(y)); })));
    case OpSub:
        if (b.AllEqual(0)) {
            return Ref(mpA);
        }
        return result(Pairwise(a, b, out, count, Known<I>([](I x, I y) { return I(uint64_t(x) - uint64_t(y)); })));
    case OpMul:
    case OpMulComponent:
        if (a.AllEqual(0) || b.AllEqual(0)) {
            return Filled(I(0));
        }
        if (a.AllEqual(1)) {
            return Ref(mpB);
        }
        if (b.AllEqual(1)) {
            return Ref(mpA);
        }
        return result(
            Pairwise(a, b, out, count, ZeroAbsorbing<I>([](I x, I y) { return I(uint64_t(x) * uint64_t(y)); })));
    case OpDiv:
        if (b.AllEqual(1)) {
            return Ref(mpA);
        }
        return result(Pairwise(a, b, out, count, [](I x, bool kx, I y, bool ky, I& o) {
            if (kx && ky) {
                // A zero divisor, and the one quotient that overflows, give 0 rather than a trap.
                o = (y == 0 || (y == -1 && x == std::numeric_limits<I>::min())) ? 0 : x / y;
                return true;
            }
            if (kx && x == 0) {
                o = 0;
                return true;
            }
            return false;
        }));
    case OpDot: {
        if (a.AllEqual(0) || b.AllEqual(0)) {
            return Filled(I(0));
        }
        if (a.mCount == 0 || !a.AllKnown() || !b.AllKnown() || b.mCount < a.mCount) {
            return mRef;
        }
        uint64_t sum = 0;
        for (uint32_t i = 0; i < a.mCount; ++i) {
            sum += uint64_t(a.mValue[i]) * uint64_t(b.mValue[i]);
        }
        const I value = I(sum);
        return Constant(&value, 1);
    }
    case OpMax:
        return result(Pairwise(a, b, out, count, Known<I>([](I x, I y) { return x < y ? y : x; })));
    case OpMin:
        return result(Pairwise(a, b, out, count, Known<I>([](I x, I y) { return y < x ? y : x; })));
    case OpBitAnd:
        return result(Pairwise(a, b, out, count, ZeroAbsorbing<I>([](I x, I y) { return x & y; })));
    case OpBitOr:
        return result(Pairwise(a, b, out, count, Known<I>([](I x, I y) { return x | y; })));
    case OpBitXor:
        return result(Pairwise(a, b, out, count, Known<I>([](I x, I y) { return x ^ y; })));
    case OpShiftLeft:
        return result(
            Pairwise(a, b, out, count, Known<I>([](I x, I y) { return I(uint64_t(x) << (uint64_t(y) & 63u)); })));
    case OpShiftRight:
        return result(Pairwise(a, b, out, count, Known<I>([](I x, I y) { return x >> (uint64_t(y) & 63u); })));
    default:
        return mRef;
    }
}

NodeRef Folder::BoolResult()
{
    const uint32_t op = mOpcode;
    const int32_t operandFormat = mpA == nullptr ? int32_t(DataFormat::None) : int32_t(mpA->mFormat);
    if (op == OpIsNan) {
        if (!IsHalfOrFloatFormat(operandFormat)) {
            return mRef;
        }
        const Gathered<float> a = Gather<float>(mpA);
        if (a.mCount == 0 || !a.AllKnown()) {
            return mRef;
        }
        bool out[kMaxComponents] = {};
        for (uint32_t i = 0; i < a.mCount; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &a.mValue[i], 4);
            out[i] = (bits & 0x7FFFFFFFu) > 0x7F800000u;
        }
        return Constant(out, a.mCount);
    }
    if (op >= OpLess && op <= OpNotEqual) {
        if (IsBoolFormat(operandFormat) || operandFormat >= DataFormat::None) {
            return mRef;
        }
        if (mpA != nullptr && mpA == mpB && (op == OpEqual || op == OpNotEqual)) {
            return Filled(op == OpEqual);
        }
        if (!IsConstantLike(mpA) && !IsConstantLike(mpB)) {
            return mRef;
        }
        bool out[kMaxComponents] = {};
        uint32_t count = 0;
        bool computed = false;
        if (IsHalfOrFloatFormat(operandFormat)) {
            computed = Pairwise(
                Gather<float>(mpA), Gather<float>(mpB), out, count, [op](float x, bool kx, float y, bool ky, bool& o) {
                    if (!kx || !ky) {
                        return false;
                    }
                    o = op == OpLess ? !(x >= y) : op == OpLessEqual ? !(x > y) : op == OpEqual ? x == y : x != y;
                    return true;
                });
        } else {
            computed =
                Pairwise(Gather<int64_t>(mpA), Gather<int64_t>(mpB), out, count,
                         [op](int64_t x, bool kx, int64_t y, bool ky, bool& o) {
                             if (!kx || !ky) {
                                 return false;
                             }
                             o = op == OpLess ? x < y : op == OpLessEqual ? x <= y : op == OpEqual ? x == y : x != y;
                             return true;
                         });
        }
        return computed ? Constant(out, count) : mRef;
    }
    if (op == OpNot || op == OpAny || op == OpAll) {
        const Gathered<bool> a = Gather<bool>(mpA);
        if (a.mCount == 0) {
            return mRef;
        }
        if (op == OpNot) {
            if (!a.AllKnown()) {
                return mRef;
            }
            bool out[kMaxComponents] = {};
            for (uint32_t i = 0; i < a.mCount; ++i) {
                out[i] = !a.mValue[i];
            }
            return Constant(out, a.mCount);
        }
        const bool decisive = op == OpAny; // the value one component settles the answer with
        for (uint32_t i = 0; i < a.mCount; ++i) {
            if (a.mKnown[i] && a.mValue[i] == decisive) {
                return Filled(decisive);
            }
        }
        return a.AllKnown() ? Filled(!decisive) : mRef;
    }
    if (op == OpLogicalAnd || op == OpLogicalOr) {
        if (!IsConstantLike(mpA) && !IsConstantLike(mpB)) {
            return mRef;
        }
        const bool isAnd = op == OpLogicalAnd;
        const Gathered<bool> a = Gather<bool>(mpA), b = Gather<bool>(mpB);
        if (a.AllEqual(!isAnd) || b.AllEqual(!isAnd)) {
            return Filled(!isAnd);
        }
        if (a.AllEqual(isAnd)) {
            return Ref(mpB);
        }
        if (b.AllEqual(isAnd)) {
            return Ref(mpA);
        }
        bool out[kMaxComponents] = {};
        uint32_t count = 0;
        const bool computed = Pairwise(a, b, out, count, [isAnd](bool x, bool kx, bool y, bool ky, bool& o) {
            if (kx && ky) {
                o = isAnd ? (x && y) : (x || y);
                return true;
            }
            if ((kx && x != isAnd) || (ky && y != isAnd)) {
                o = !isAnd;
                return true;
            }
            return false;
        });
        return computed ? Constant(out, count) : mRef;
    }
    return mRef;
}

NodeRef Folder::Constructor()
{
    ASTNode* node = mRef.Get();
    const uint32_t slots = node->OperandCount();
    if (slots == 1) {
        const ASTNode* operand = node->GetOperand(0);
        return operand != nullptr && IsConstantOpcode(operand->mOpcode) ? Ref(operand) : mRef;
    }
    if (IsMatrixFormat(mFormat)) {
        return mRef;
    }
    const int32_t columns = FormatColumns(mFormat);
    if (const ASTNode* first = node->GetOperand(0); first != nullptr && FormatColumns(first->mFormat) == columns) {
        return Ref(first);
    }
    bool allConstant = true;
    for (uint32_t i = 0; i < slots; ++i) {
        node = mRef.Get();
        const ASTNode* operand = node->GetOperand(i);
        if (operand == nullptr) {
            continue;
        }
        if (!IsConstantOpcode(operand->mOpcode)) {
            allConstant = false;
            continue;
        }
        const uint32_t covered = Components(operand->mFormat);
        for (uint32_t c = 0; c < covered && i + c < uint32_t(columns); ++c) {
            switch (PayloadKindOf(node->Info().mPayloadFormat)) {
            case PayloadKind::Float:
                node->SetConstantComponent(i + c, ReadFloat(*operand, c));
                break;
            case PayloadKind::Bool:
                node->SetConstantComponent(i + c, ReadBool(*operand, c));
                break;
            default:
                node->SetConstantComponent(i + c, int32_t(ReadInt(*operand, c)));
                break;
            }
        }
        node->SetOperand(i, nullptr);
    }
    if (!allConstant) {
        return mRef;
    }
    node = mRef.Get();
    switch (PayloadKindOf(node->Info().mPayloadFormat)) {
    case PayloadKind::Float: {
        const Gathered<float> g = Gather<float>(node);
        return Constant(g.mValue.data(), g.mCount);
    }
    case PayloadKind::Bool: {
        const Gathered<bool> g = Gather<bool>(node);
        return Constant(g.mValue.data(), g.mCount);
    }
    default: {
        const Gathered<int64_t> g = Gather<int64_t>(node);
        return Constant(g.mValue.data(), g.mCount);
    }
    }
}

} // namespace

NodeRef ShaderContext::FoldNode(NodeRef ref, bool compile, bool insideStaticPredicate)
{
    ASTNode* node = ref.Get();
    if (node == nullptr) {
        return ref;
    }
    const uint32_t op = node->mOpcode;
    const int32_t format = node->mFormat;
    NodeRef result = ref;
    const auto operand = [&](uint32_t i) { return i < ref->OperandCount() ? ref->GetOperand(i) : nullptr; };

    if (op == OpSetting) {
        ASTNode* value = operand(0);
        const bool connected = (node->mFlags & Connected) != 0;
        if (compile) {
            if (value != nullptr) {
                value->mFlags |= connected ? Connected : Disconnected;
                return RefOf(value);
            }
            if (node->mArrayCount == 0 && format <= DataFormat::Bool4) {
                const NodeRef zero = FilledConstant(*this, format, 0.0f);
                zero->mFlags |= Disconnected;
                return zero;
            }
        } else if (connected && value != nullptr) {
            return RefOf(value);
        }
        return ref;
    }
    if (op == OpFirstValid && compile) {
        const ASTNode* first = operand(0);
        if (first != nullptr && ((first->mFlags & IsInvalid) == 0 || first->mOpcode == OpKill)) {
            return RefOf(first);
        }
        return RefOf(operand(1));
    }
    if (op == OpCast && operand(0) != nullptr && operand(0)->mFormat == format) {
        return RefOf(operand(0));
    }
    if (op == OpConnected && compile) {
        const ASTNode* port = operand(0);
        const uint32_t flags = port == nullptr ? 0 : port->mFlags;
        return MakeBoolConstant((flags & Connected) != 0 && (flags & Disconnected) == 0);
    }
    if (op == OpValid && compile) {
        const ASTNode* value = operand(0);
        return MakeBoolConstant(value != nullptr && (value->mFlags & IsInvalid) == 0);
    }
    if (op == OpSelect && operand(0) != nullptr && operand(1) != nullptr && operand(2) != nullptr) {
        const ASTNode* condition = operand(0);
        if (IsConstantOpcode(condition->mOpcode)) {
            const uint32_t n = Components(condition->mFormat);
            if (n == 1) {
                return RefOf(operand(ReadBool(*condition, 0) ? 1 : 2));
            }
            const NodeRef constructor = NewNode(FormatConstructorOpcode(format), uint32_t(uint16_t(format)));
            if (constructor->mOpcode != OpInvalid) {
                DataFormat::Type scalar = ScalarKind(format);
                if (IsHalfOrFloatFormat(format)) {
                    scalar = DataFormat::Float;
                }
                for (uint32_t i = 0; i < n && i < constructor->OperandCount(); ++i) {
                    const uint8_t selectors[4] = {uint8_t(i), 0xFF, 0xFF, 0xFF};
                    const NodeRef source = RefOf(ref->GetOperand(ReadBool(*ref->GetOperand(0), i) ? 1 : 2));
                    const NodeRef pick = Swizzle(scalar, source, selectors);
                    Link(constructor, i, pick);
                }
                return SimplifyNode(constructor, compile, insideStaticPredicate);
            }
        } else if (format == DataFormat::Bool && condition->mFormat == DataFormat::Bool &&
                   IsConstantOpcode(operand(1)->mOpcode) && IsConstantOpcode(operand(2)->mOpcode)) {
            const bool ifTrue = ReadBool(*operand(1), 0);
            const bool ifFalse = ReadBool(*operand(2), 0);
            if (ifTrue && !ifFalse) {
                return RefOf(condition);
            }
            if (!ifTrue && ifFalse) {
                return Not(RefOf(condition));
            }
        }
        if (SubtreesEqual(RefOf(operand(1)), RefOf(operand(2)))) {
            return RefOf(operand(1));
        }
    }

    Folder folder{*this, ref, format, op, operand(0), operand(1), operand(2)};
    if (IsConstructorOpcode(op)) {
        result = folder.Constructor();
    } else if (IsFoldableFormat(format) && !(op >= OpTex2D && op <= OpTextureSize)) {
        if (format >= DataFormat::Int && format <= DataFormat::Uint4) {
            result = folder.Integer();
        } else if (IsBoolFormat(format)) {
            result = folder.BoolResult();
        } else {
            result = folder.Float();
        }
    }

    if (const ASTNode* folded = result.Get(); folded != nullptr && folded->mOpcode == OpCast) {
        const ASTNode* source = folded->GetOperand(0);
        if (source != nullptr && IsConstantOpcode(source->mOpcode) &&
            FormatColumns(source->mFormat) == FormatColumns(folded->mFormat)) {
            result = ConvertConstant(*this, RefOf(source), folded->Format());
        }
    }
    return FoldConstantSwizzle(*this, result);
}

namespace {

bool IsCommutative(uint32_t op)
{
    return (GetOpcodeInfo(op).mFlags & 0x250000u) == 0x250000u;
}

// Ascending by opcode, format, array count, then the node bytes.
bool Less(const ASTNode& a, const ASTNode& b)
{
    if (a.mOpcode != b.mOpcode) {
        return a.mOpcode < b.mOpcode;
    }
    if (a.mFormat != b.mFormat) {
        return int16_t(a.mFormat) < int16_t(b.mFormat);
    }
    if (a.mArrayCount != b.mArrayCount) {
        return a.mArrayCount < b.mArrayCount;
    }
    const uint32_t size = std::min(a.Size(), b.Size());
    const int c = std::memcmp(a.Bytes(), b.Bytes(), size);
    return c < 0 || (c == 0 && a.Size() < b.Size());
}

uint32_t RateOf(const ASTNode& node)
{
    return node.mFlags & RateMask;
}

// Regrouping rewrites copies, never nodes that other parents may share.
NodeRef CopyForRegroup(ShaderContext& context, NodeRef source)
{
    const uint32_t size = source->Size();
    const uint32_t offset = context.GetSize();
    context.Allocate(int32_t(size));
    ASTNode* copy = context.Resolve(NodeRef{&context, offset});
    const ASTNode* original = source.Get();
    std::memcpy(copy, original, size);
    for (uint32_t i = 0; i < copy->OperandCount(); ++i) {
        copy->SetOperand(i, original->GetOperand(i));
    }
    return NodeRef{&context, offset};
}

} // namespace

NodeRef ShaderContext::SimplifyNode(NodeRef ref, bool compile, bool insideStaticPredicate)
{
    ASTNode* node = ref.Get();
    if (node == nullptr) {
        return ref;
    }
    if (compile) {
        const uint32_t op = node->mOpcode;
        const uint32_t slot = op == OpIndexedPort ? 1 : 0;
        if (op == OpPort || op == OpIndexedPort) {
            if (ASTNode* value = node->GetOperand(slot)) {
                value->mFlags |= (node->mFlags & Connected) != 0 ? Connected : Disconnected;
                return RefOf(value);
            }
            if (op == OpIndexedPort) {
                node->mFlags |= IsInvalid;
                return ref;
            }
        }
        return FoldNode(SimplifySwizzle(*this, ref), true, insideStaticPredicate);
    }

    if (IsCommutative(node->mOpcode)) {
        const ASTNode* a = node->GetOperand(0);
        const ASTNode* b = node->GetOperand(1);
        if (a != nullptr && b != nullptr && Less(*b, *a)) {
            node->SetOperand(0, b);
            node->SetOperand(1, a);
        }
    }
    NodeRef result = FoldNode(SimplifySwizzle(*this, ref), false, insideStaticPredicate);

    const ASTNode* folded = result.Get();
    if (folded != nullptr && IsCommutative(folded->mOpcode) && folded->GetOperand(0) != nullptr &&
        folded->GetOperand(1) != nullptr) {
        const uint32_t op = folded->mOpcode;
        const int32_t operandFormat = folded->GetOperand(0)->mFormat;
        // A child merges only when it is the same operation over operands of the node's own
        // operand format: "==" over floats must not merge with "!=" or with "==" over booleans.
        const auto qualifies = [&](const ASTNode* child) {
            return child->mOpcode == op && child->GetOperand(0) != nullptr && child->GetOperand(1) != nullptr &&
                   child->GetOperand(0)->mFormat == operandFormat && child->mFormat == folded->mFormat;
        };
        const auto constantIndex = [](const ASTNode* child) {
            if (IsConstantOpcode(child->GetOperand(0)->mOpcode)) {
                return 0;
            }
            return IsConstantOpcode(child->GetOperand(1)->mOpcode) ? 1 : -1;
        };
        const ASTNode* left = folded->GetOperand(0);
        const ASTNode* right = folded->GetOperand(1);
        if (qualifies(left) && qualifies(right)) {
            const int li = constantIndex(left);
            const int ri = constantIndex(right);
            if (li >= 0 && ri >= 0) {
                const NodeRef a = RefOf(left->GetOperand(uint32_t(li)));
                const NodeRef b = RefOf(left->GetOperand(uint32_t(1 - li)));
                const NodeRef c = RefOf(right->GetOperand(uint32_t(ri)));
                const NodeRef d = RefOf(right->GetOperand(uint32_t(1 - ri)));
                const NodeRef leftRef = RefOf(left);
                const NodeRef rightRef = RefOf(right);
                const NodeRef top = CopyForRegroup(*this, result);
                const NodeRef constants = CopyForRegroup(*this, leftRef);
                const NodeRef rest = CopyForRegroup(*this, rightRef);
                Link(constants, 0, a);
                Link(constants, 1, c);
                Link(rest, 0, b);
                Link(rest, 1, d);
                const NodeRef newLeft = SimplifyNode(constants, false, insideStaticPredicate);
                const NodeRef newRight = SimplifyNode(rest, false, insideStaticPredicate);
                Link(top, 0, newLeft);
                Link(top, 1, newRight);
                result = top;
            }
        } else {
            for (uint32_t side = 0; side < 2; ++side) {
                const ASTNode* constant = folded->GetOperand(side);
                const ASTNode* child = folded->GetOperand(1 - side);
                if (!IsConstantOpcode(constant->mOpcode) || !qualifies(child)) {
                    continue;
                }
                const int ci = constantIndex(child);
                if (ci < 0) {
                    continue;
                }
                const NodeRef c = RefOf(constant);
                const NodeRef a = RefOf(child->GetOperand(uint32_t(ci)));
                const NodeRef b = RefOf(child->GetOperand(uint32_t(1 - ci)));
                const NodeRef childRef = RefOf(child);
                const NodeRef top = CopyForRegroup(*this, result);
                const NodeRef inner = CopyForRegroup(*this, childRef);
                Link(inner, 0, c);
                Link(inner, 1, a);
                const NodeRef newInner = SimplifyNode(inner, false, insideStaticPredicate);
                Link(top, 0, newInner);
                Link(top, 1, b);
                result = top;
                break;
            }
        }
    }

    if (!insideStaticPredicate) {
        const ASTNode* candidate = result.Get();
        if (candidate != nullptr && candidate->mOpcode == OpConnected && candidate->GetOperand(0) != nullptr &&
            IsSamplerUniform(*candidate->GetOperand(0))) {
            const NodeRef predicate = MakeNode(OpStaticPredicate, DataFormat::Bool, result);
            return Checked(predicate);
        }
    }
    return result;
}

NodeRef ShaderContext::PreprocessNode(NodeRef ref, uint32_t* table, bool compile, bool insideStaticPredicate)
{
    ASTNode* node = ref.Get();
    if (node == nullptr) {
        return ref;
    }
    const uint32_t word = ref.mOffset / 12 + 1;
    if (table[word] != 0xFFFFFFFFu) {
        return NodeRef{this, table[word]};
    }
    if (compile) {
        if ((node->mFlags & CompileVisited) != 0) {
            return ref;
        }
        if (node->mOpcode == OpConnected && node->GetOperand(0) != nullptr) {
            const uint32_t portFlags = node->GetOperand(0)->mFlags;
            if ((portFlags & (Connected | Disconnected)) != 0) {
                const uint32_t flags = node->mFlags;
                const NodeRef answer =
                    MakeBoolConstant((portFlags & Connected) != 0 && (portFlags & Disconnected) == 0);
                answer->mFlags = flags | CompileVisited;
                return answer;
            }
        }
    }
    if (node->mOpcode == OpPassthrough) {
        const ASTNode* operand = node->GetOperand(0);
        return PreprocessNode(RefOf(operand), table, compile, insideStaticPredicate);
    }
    const bool inside = insideStaticPredicate || node->mOpcode == OpStaticPredicate;
    const uint32_t count = node->OperandCount();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t link = ref->OperandLink(i);
        if (link == 0) {
            continue;
        }
        const NodeRef operand = RefOf(ref->GetOperand(i));
        const NodeRef processed = PreprocessNode(operand, table, compile, inside);
        Link(ref, i, processed);
    }
    const NodeRef result = SimplifyNode(ref, compile, insideStaticPredicate);

    // Stage analysis of the result.
    ASTNode* out = result.Get();
    const uint32_t op = out->mOpcode;
    const uint32_t f = out->Info().mFlags;
    uint32_t v = out->mFlags;
    uint32_t w = 0;
    if (op == OpVertexAttribute) {
        w = RateVertex;
    } else if (IsConstantOpcode(op)) {
        w = IsConstant | RateUniform;
    } else if ((f & OpClassUniformRate) != 0) {
        w = RateUniform;
    } else if ((f & OpClassPixelOnly) != 0) {
        w = RatePixel;
    }
    bool invalid = (f & OpClassNotExpression) != 0;
    if (compile && (op == OpSetting || op == OpPort) && (v & Connected) == 0 && out->OperandLink(0) == 0) {
        invalid = true;
    }
    uint32_t operationClass = f & OpClassOperationMask;
    const uint32_t operands = out->OperandCount();
    if (operationClass == 0x80) {
        operationClass = 0;
        if (op == OpCast && w == 0) {
            const ASTNode* source = out->GetOperand(0);
            if (IsIntegerClassFormat(out->mFormat) && source != nullptr && !IsIntegerClassFormat(source->mFormat)) {
                w = RatePixel;
            }
        } else if ((op == OpIndex || op == OpElementAccess) && out->GetOperand(0) != nullptr &&
                   out->GetOperand(1) != nullptr && w == 0) {
            const uint32_t first = RateOf(*out->GetOperand(0));
            w = first == RateVertex ? RateVertex : first == RateUniform ? RateUniform : RatePixel;
            if (RateOf(*out->GetOperand(1)) != RateUniform) {
                w = RatePixel;
            }
        }
    }
    bool pixelInput = false;
    bool connected = false;
    bool disconnected = false;
    uint32_t nonUniform = 0;
    uint32_t perPixel = 0;
    const bool keepsValidity = !compile && (op == OpSelect || op == OpFirstValid);
    for (uint32_t i = 0; i < operands; ++i) {
        const ASTNode* operand = out->GetOperand(i);
        if (operand == nullptr) {
            continue;
        }
        const uint32_t flags = operand->mFlags;
        pixelInput |= (flags & PixelInput) != 0;
        nonUniform += RateOf(*operand) != RateUniform ? 1 : 0;
        perPixel += RateOf(*operand) == RatePixel ? 1 : 0;
        v |= flags & InheritedFlag;
        if (!keepsValidity) {
            invalid |= (flags & IsInvalid) != 0;
            connected |= (flags & Connected) != 0;
            disconnected |= (flags & Disconnected) != 0;
        }
    }
    if (w == 0) {
        const ASTNode* first = out->GetOperand(0);
        switch (operationClass) {
        case 0x40:
            if (nonUniform == 0) {
                w = RateUniform;
            } else if (nonUniform == 1 && perPixel == 0) {
                w = first != nullptr && (first->mFlags & RateUniform) != 0 ? RatePixel : RateVertex;
            } else {
                w = RatePixel;
            }
            break;
        case 0x20:
            w = nonUniform == 0 ? RateUniform : (nonUniform == 1 && perPixel == 0 ? RateVertex : RatePixel);
            break;
        case 0x10:
            w = nonUniform == 0 ? RateUniform : RatePixel;
            break;
        default:
            w = perPixel != 0 ? RatePixel : (nonUniform == 0 ? RateUniform : RateVertex);
            break;
        }
    }
    uint32_t flags =
        (v & ~RateMask) | w | (pixelInput ? uint32_t(PixelInput) : 0u) | (invalid ? uint32_t(IsInvalid) : 0u);
    if (connected && !disconnected) {
        flags |= Connected;
    } else if (disconnected) {
        flags |= Disconnected;
    }
    if (op == OpVertexAttribute || op == OpInstanceID) {
        flags |= VertexInput;
    } else if ((f & OpClassPixelOnly) != 0 || pixelInput) {
        flags |= PixelInput;
    }
    if (IsConstantOpcode(op)) {
        flags |= RateUniform;
    }
    if (op == OpVarying) {
        flags |= PixelInput;
    }
    if (compile) {
        flags |= CompileVisited;
    }
    out->mFlags = flags;
    table[word] = result.mOffset;
    return result;
}

void ShaderContext::PreprocessRoots(RootRecord* roots, int32_t count, bool compile)
{
    const size_t bytes = 4 * (2 * size_t(GetSize() / 12) + 2 * size_t(std::max(count, 0))) + 12;
    uint32_t stackTable[kStackTableBytes / 4];
    uint32_t* table = stackTable;
    if (bytes > kStackTableBytes) {
        table = static_cast<uint32_t*>(Alloc(bytes, nullptr, "ShaderContext::PreprocessorBuffer",
                                             "core/src/zq/vireo/shadercore/ConstantFoldOps", __LINE__, 0));
    }
    std::memset(table, 0xFF, bytes);
    table[0] = uint32_t(bytes);
    for (int32_t i = 0; i < count; ++i) {
        roots[i].mOutput = PreprocessNode(roots[i].mInput, table, compile, false);
    }
    if (table != stackTable) {
        Free(table);
    }
}

NodeRef ShaderContext::Preprocess(NodeRef root, bool compile)
{
    RootRecord record{root, NodeRef{}};
    PreprocessRoots(&record, 1, compile);
    return record.mOutput;
}

} // namespace zq::vireo::shadercore
