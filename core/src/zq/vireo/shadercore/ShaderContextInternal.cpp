#include "zq/vireo/shadercore/ShaderContextInternal.h"

#include "zq/Assert.h"

namespace zq::vireo::shadercore {

NodeRef VariantConstOrNode::GetNode() const
{
    if (mKind == Constant) {
        Assert(0, "VariantConstOrNode wasn't node", "core/src/zq/vireo/shadercore/ShaderContextInternal", __LINE__);
        return {};
    }
    if (mKind != Node && mKind != ConvertedNode) {
        return {};
    }
    return *static_cast<const NodeRef*>(mpValue);
}

void ShaderContextInternal::Fill(NodeRef constructor, uint32_t position, uint32_t width, DataFormat::Type format,
                                 VariantConstOrNode value)
{
    switch (value.mKind) {
    case VariantConstOrNode::Constant:
        for (uint32_t i = 0; i < width; ++i) {
            constructor->SetConstantComponent(position + i, value.Floats()[i]);
        }
        break;
    case VariantConstOrNode::Node:
        Link(constructor, position, value.GetNode());
        break;
    case VariantConstOrNode::ConvertedNode: {
        const NodeRef converted = Cast(format, value.GetNode());
        Link(constructor, position, converted);
        break;
    }
    default:
        break;
    }
}

NodeRef ShaderContextInternal::MakeVector(DataFormat::Type format, DataFormat::Type element,
                                          const VariantConstOrNode* values, uint32_t count)
{
    bool allConstant = true;
    for (uint32_t i = 0; i < count; ++i) {
        allConstant = allConstant && values[i].IsConstant();
    }
    if (allConstant) {
        const NodeRef node = NewNode(FormatConstantOpcode(format), uint32_t(format));
        for (uint32_t i = 0; i < count; ++i) {
            node->SetConstantComponent(i, values[i].Floats()[0]);
        }
        return node;
    }
    const NodeRef node = NewNode(FormatConstructorOpcode(format), uint32_t(format));
    for (uint32_t i = 0; i < count; ++i) {
        Fill(node, i, 1, element, values[i]);
    }
    return node;
}

NodeRef ShaderContextInternal::MakeSplat(DataFormat::Type format, DataFormat::Type element, VariantConstOrNode value)
{
    const auto width = uint32_t(FormatColumns(format));
    if (value.IsConstant()) {
        const NodeRef node = NewNode(FormatConstantOpcode(format), uint32_t(format));
        for (uint32_t i = 0; i < width; ++i) {
            node->SetConstantComponent(i, value.Floats()[0]);
        }
        return node;
    }
    const NodeRef node = NewNode(FormatConstructorOpcode(format), uint32_t(format));
    const NodeRef converted = Cast(element, value.GetNode());
    for (uint32_t i = 0; i < node->OperandCount(); ++i) {
        Link(node, i, converted);
    }
    return node;
}

NodeRef ShaderContextInternal::MakeHalf(VariantConstOrNode value)
{
    if (value.IsConstant()) {
        return MakeVector(DataFormat::Half, DataFormat::Half, &value, 1);
    }
    const NodeRef node = NewNode(FormatConstructorOpcode(DataFormat::Half), DataFormat::Half);
    Link(node, 0, Cast(DataFormat::Half, value.GetNode()));
    return node;
}

NodeRef ShaderContextInternal::MakeHalf3(VariantConstOrNode x, VariantConstOrNode y, VariantConstOrNode z)
{
    const VariantConstOrNode values[] = {x, y, z};
    return MakeVector(DataFormat::Half3, DataFormat::Half, values, 3);
}

NodeRef ShaderContextInternal::MakeHalf4Splat(VariantConstOrNode value)
{
    return MakeSplat(DataFormat::Half4, DataFormat::Half, value);
}

NodeRef ShaderContextInternal::MakeFloat2(VariantConstOrNode x, VariantConstOrNode y)
{
    const VariantConstOrNode values[] = {x, y};
    return MakeVector(DataFormat::Float2, DataFormat::Float, values, 2);
}

NodeRef ShaderContextInternal::MakeFloat3(VariantConstOrNode x, VariantConstOrNode y, VariantConstOrNode z)
{
    const VariantConstOrNode values[] = {x, y, z};
    return MakeVector(DataFormat::Float3, DataFormat::Float, values, 3);
}

NodeRef ShaderContextInternal::MakeFloat4(VariantConstOrNode xyz, VariantConstOrNode w)
{
    if (xyz.IsConstant() && w.IsConstant()) {
        const NodeRef node = NewNode(FormatConstantOpcode(DataFormat::Float4), DataFormat::Float4);
        for (uint32_t i = 0; i < 3; ++i) {
            node->SetConstantComponent(i, xyz.Floats()[i]);
        }
        node->SetConstantComponent(3, w.Floats()[0]);
        return node;
    }
    const NodeRef node = NewNode(FormatConstructorOpcode(DataFormat::Float4), DataFormat::Float4);
    Fill(node, 0, 3, DataFormat::Float3, xyz);
    Fill(node, 3, 1, DataFormat::Float, w);
    return node;
}

NodeRef ShaderContextInternal::MakeFloat4Splat(VariantConstOrNode value)
{
    return MakeSplat(DataFormat::Float4, DataFormat::Float, value);
}

} // namespace zq::vireo::shadercore
