// Vector helpers whose arguments are each a constant or a node.
#pragma once

#include "zq/vireo/shadercore/ShaderContext.h"

namespace zq::vireo::shadercore {

// Kind 1: points at the constant's float component(s); 2: at a NodeRef of the wanted format;
// 3: at a NodeRef converted with Cast; anything else: absent.
struct VariantConstOrNode
{
    enum Kind : int32_t
    {
        Absent = 0,
        Constant = 1,
        Node = 2,
        ConvertedNode = 3,
    };

    const void* mpValue = nullptr;
    int32_t mKind = Absent;

    static VariantConstOrNode Of(const float& value) { return {&value, Constant}; }
    static VariantConstOrNode Of(const float (&value)[3]) { return {value, Constant}; }
    // A node whose format is `wanted`, or one to convert.
    static VariantConstOrNode Of(const NodeRef& node, bool converted)
    {
        return {&node, converted ? ConvertedNode : Node};
    }

    bool IsConstant() const { return mKind == Constant; }
    const float* Floats() const { return static_cast<const float*>(mpValue); }
    // The node; asking a constant for its node is a fault of the caller and gives none.
    NodeRef GetNode() const;
};

class ShaderContextInternal : public ShaderContext
{
public:
    NodeRef MakeHalf(VariantConstOrNode value);
    NodeRef MakeHalf3(VariantConstOrNode x, VariantConstOrNode y, VariantConstOrNode z);
    NodeRef MakeHalf4Splat(VariantConstOrNode value);
    NodeRef MakeFloat2(VariantConstOrNode x, VariantConstOrNode y);
    NodeRef MakeFloat3(VariantConstOrNode x, VariantConstOrNode y, VariantConstOrNode z);
    NodeRef MakeFloat4(VariantConstOrNode xyz, VariantConstOrNode w);
    NodeRef MakeFloat4Splat(VariantConstOrNode value);

private:
    NodeRef MakeVector(DataFormat::Type format, DataFormat::Type element, const VariantConstOrNode* values,
                       uint32_t count);
    NodeRef MakeSplat(DataFormat::Type format, DataFormat::Type element, VariantConstOrNode value);
    // Writes one argument into position `position` of a constructor covering `width` components.
    void Fill(NodeRef constructor, uint32_t position, uint32_t width, DataFormat::Type format,
              VariantConstOrNode value);
};

} // namespace zq::vireo::shadercore
