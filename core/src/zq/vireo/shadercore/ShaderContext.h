// The growable node buffer that shader expression trees are written into, and the operations
// that append typed, converted and checked nodes to it.
#pragma once

#include "zq/vireo/shadercore/ASTNode.h"

#include <cstdint>
#include <vector>

namespace zq::vireo::shadercore {

class ShaderContext;

// A node held by (context, byte offset); stays valid while the buffer grows.
struct NodeRef
{
    static constexpr uint32_t kNull = 0xFFFFFFFFu;

    ShaderContext* mpContext = nullptr;
    uint32_t mOffset = kNull;

    bool IsNull() const { return mpContext == nullptr || mOffset == kNull; }
    explicit operator bool() const { return !IsNull(); }
    // The node's address; valid only until the next allocation in the context.
    ASTNode* Get() const;
    ASTNode* operator->() const { return Get(); }
    ASTNode& operator*() const { return *Get(); }
    friend bool operator==(const NodeRef&, const NodeRef&) = default;
};

// The same reference with the format builder code expects stated in its type.
template <DataFormat::Type F>
struct TypedNodeRef : NodeRef
{
    static constexpr DataFormat::Type kFormat = F;
    TypedNodeRef() = default;
    explicit TypedNodeRef(NodeRef ref) : NodeRef(ref) {}
};

class ShaderContextBase
{
public:
    virtual ~ShaderContextBase() = default;
};

class ShaderContext : public ShaderContextBase
{
public:
    ShaderContext() = default;
    ShaderContext(const ShaderContext&) = delete;
    ShaderContext& operator=(const ShaderContext&) = delete;

    virtual uint8_t* GetData() { return mBuffer.data(); }
    virtual uint32_t GetSize() { return uint32_t(mBuffer.size()); }
    // Appends `count` zeroed bytes; earlier node addresses are invalid afterwards, offsets are not.
    virtual uint8_t* Allocate(int32_t count);
    // Replaces the node buffer; every earlier offset is void.
    void AdoptBuffer(std::vector<uint8_t> bytes);
    // Always false; a checked failure never stops construction.
    virtual bool ReportError(const ASTNode* node, const char* message);

    ASTNode* Resolve(NodeRef ref) { return ref.IsNull() ? nullptr : reinterpret_cast<ASTNode*>(mpBase + ref.mOffset); }
    NodeRef RefOf(const ASTNode* node)
    {
        return node == nullptr ? NodeRef{} : NodeRef{this, uint32_t(reinterpret_cast<const uint8_t*>(node) - mpBase)};
    }

    // Appends a node with zero operands and payload; `formatWord` is the format with the array
    // count in its high half.
    NodeRef NewNode(uint32_t opcode, uint32_t formatWord);
    // A node with a String payload holding `name` (slot -1 unless given).
    NodeRef NewNamedNode(uint32_t opcode, uint32_t formatWord, const char* name, int32_t slot = -1);
    void Link(NodeRef node, uint32_t index, NodeRef target);

    bool ValidateNode(const ASTNode* node);

    // Construction. A null argument leaves its operand slot empty; every node except Invalid,
    // FragCoord and the constants is validated, and returned whatever the outcome.
    NodeRef Add(NodeRef a, NodeRef b);
    NodeRef Sub(NodeRef a, NodeRef b);
    NodeRef Mul(NodeRef a, NodeRef b);
    NodeRef Div(NodeRef a, NodeRef b);
    NodeRef Negate(NodeRef a);
    NodeRef Dot(NodeRef a, NodeRef b);
    NodeRef Max(NodeRef a, NodeRef b);
    NodeRef Min(NodeRef a, NodeRef b);
    NodeRef Clamp(NodeRef x, NodeRef low, NodeRef high);
    NodeRef Saturate(NodeRef x);
    NodeRef Pow(NodeRef a, NodeRef b);
    NodeRef Sqrt(NodeRef x);
    NodeRef Lerp(NodeRef a, NodeRef b, NodeRef t);
    NodeRef Normalize(NodeRef x);
    NodeRef Length(NodeRef x);
    NodeRef Sin(NodeRef x);
    NodeRef Cos(NodeRef x);
    NodeRef Abs(NodeRef x);
    NodeRef Floor(NodeRef x);
    NodeRef Frac(NodeRef x);
    NodeRef Ddx(NodeRef x);
    NodeRef Ddy(NodeRef x);
    NodeRef IsNan(NodeRef x);
    NodeRef Step(NodeRef edge, NodeRef x);
    NodeRef Cross(NodeRef a, NodeRef b);
    NodeRef Smoothstep(NodeRef edge0, NodeRef edge1, NodeRef x);
    NodeRef Tex2D(NodeRef sampler, NodeRef texcoord, NodeRef bias = {});
    NodeRef Tex2DCompare(NodeRef sampler, NodeRef texcoord, NodeRef reference);
    NodeRef Tex2DGatherCompare(NodeRef sampler, NodeRef texcoord, NodeRef reference, NodeRef offset = {});
    NodeRef TexCube(NodeRef sampler, NodeRef direction, NodeRef bias = {});
    NodeRef Select(NodeRef condition, NodeRef ifTrue, NodeRef ifFalse);
    NodeRef Index(NodeRef array, NodeRef index);
    NodeRef ElementAccess(NodeRef value, NodeRef index);
    NodeRef IsConnected(NodeRef port);
    NodeRef FirstValid(NodeRef a, NodeRef b);
    NodeRef FragCoord();
    NodeRef All(NodeRef x);
    NodeRef Not(NodeRef x);
    NodeRef LogicalAnd(NodeRef a, NodeRef b);
    NodeRef LessThan(NodeRef a, NodeRef b);
    NodeRef LessEqual(NodeRef a, NodeRef b);
    NodeRef Equal(NodeRef a, NodeRef b);
    NodeRef Varying(NodeRef value);
    NodeRef Kill(DataFormat::Type format);
    NodeRef InvalidNode(DataFormat::Type format);
    NodeRef Construct(DataFormat::Type format, NodeRef v0 = {}, NodeRef v1 = {}, NodeRef v2 = {}, NodeRef v3 = {});
    // Selectors 0-3 per result component, 0xFF for an unused one.
    NodeRef Swizzle(DataFormat::Type format, NodeRef source, const uint8_t (&selectors)[4]);
    NodeRef Cast(DataFormat::Type format, NodeRef source);
    NodeRef VertexAttribute(DataFormat::Type format, uint32_t usage, uint32_t usageIndex, NodeRef fallback = {});
    NodeRef Port(DataFormat::Type format, const char* name, NodeRef defaultValue = {});
    NodeRef IndexedPort(DataFormat::Type format, const char* name, int32_t index, NodeRef defaultValue = {});
    NodeRef Uniform(DataFormat::Type format, const char* name, uint16_t arrayCount = 0, NodeRef defaultValue = {});
    NodeRef MutableUniform(DataFormat::Type format, const char* name, uint16_t arrayCount = 0,
                           NodeRef defaultValue = {});
    // `arrayCount` is kept when positive, or -1 for an array of unknown size.
    NodeRef SystemUniform(DataFormat::Type format, const char* name, int32_t arrayCount = 0);
    NodeRef Setting(DataFormat::Type format, const char* name, int32_t settingIndex, NodeRef defaultValue = {});
    NodeRef Constant(DataFormat::Type format, float value);
    NodeRef ConstInt(int32_t value);
    NodeRef ConstUint(uint32_t value);
    NodeRef MarkUniform(NodeRef ref);

    // Preprocessing: folds constants, removes identities, resolves compile-time opcodes (compile
    // mode) and writes the stage analysis bits. `compile` false is block mode.
    struct RootRecord
    {
        NodeRef mInput;
        NodeRef mOutput;
    };
    NodeRef Preprocess(NodeRef root, bool compile);
    void PreprocessRoots(RootRecord* roots, int32_t count, bool compile);
    NodeRef PreprocessNode(NodeRef node, uint32_t* table, bool compile, bool insideStaticPredicate);
    NodeRef SimplifyNode(NodeRef node, bool compile, bool insideStaticPredicate);
    NodeRef FoldNode(NodeRef node, bool compile, bool insideStaticPredicate);
    NodeRef MakeBoolConstant(bool value);
    bool SubtreesEqual(NodeRef a, NodeRef b);

protected:
    // Binary node over operands already converted.
    NodeRef MakeNode(uint32_t opcode, DataFormat::Type format, NodeRef a, NodeRef b = {}, NodeRef c = {},
                     NodeRef d = {});
    NodeRef Checked(NodeRef node);
    NodeRef Elementwise(uint32_t opcode, NodeRef a, NodeRef b);
    NodeRef FloatUnary(uint32_t opcode, NodeRef x);
    NodeRef Compare(uint32_t opcode, NodeRef a, NodeRef b);
    NodeRef NamedWithDefault(uint32_t opcode, uint32_t formatWord, const char* name, int32_t slot,
                             NodeRef defaultValue);

private:
    uint8_t* mpBase = nullptr;
    std::vector<uint8_t> mBuffer;
};

inline ASTNode* NodeRef::Get() const
{
    return mpContext == nullptr ? nullptr : mpContext->Resolve(*this);
}

} // namespace zq::vireo::shadercore
