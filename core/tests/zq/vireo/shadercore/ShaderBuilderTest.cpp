#include "zq/vireo/shadercore/ShaderBuilder.h"

#include "zq/Assert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::vireo::shadercore {
namespace {

using F = DataFormat;

TEST(ShaderBuilderDebug, NamesAreRewrittenAndInterned)
{
    EXPECT_STREQ(ContextDebugInfo("my__value", "f.cpp", 3).GetName(), "thalo_debug_my_value");
    EXPECT_STREQ(ContextDebugInfo("_tint", "f.cpp", 3).GetName(), "thalo_debug_tint");
    EXPECT_STREQ(ContextDebugInfo("a___b", "f.cpp", 3).GetName(), "thalo_debug_a_b");

    Ref<StringDeduplicator> strings(new StringDeduplicator());
    std::string text = "colour";
    const char* first = strings->Intern(text.c_str());
    text[0] = 'C';
    EXPECT_STREQ(first, "colour");
    EXPECT_EQ(strings->Intern("colour"), first);
    EXPECT_EQ(strings->Intern(""), strings->Intern(nullptr));

    ShaderBuilder builder;
    const NodeRef value = builder.Uniform(F::Float4, "u");
    builder.SetName(value, ContextDebugInfo("tint", "core/src/Tint.cpp", 12));
    EXPECT_NE(value->mFlags & NodeFlagNamed, 0u);
    const StaticDebugInfo* info = builder.GetDebugInfo(value.mOffset);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetName(), "thalo_debug_tint");
    EXPECT_STREQ(info->GetFile(), "core/src/Tint.cpp");
    EXPECT_EQ(info->GetLine(), 12);
    EXPECT_EQ(builder.GetDebugInfo(value.mOffset + 4), nullptr);
}

TEST(ShaderBuilderNodes, CopyNodeSharesOrDeepCopiesOperands)
{
    ShaderBuilder builder;
    const NodeRef u = builder.Uniform(F::Float4, "u");
    const NodeRef sum = builder.Add(u, u);
    builder.SetName(sum, ContextDebugInfo("sum", "f.cpp", 1));
    const NodeRef shallow = builder.CopyNode(sum, false);
    EXPECT_EQ(shallow->GetOperand(0), u.Get());
    ASSERT_NE(builder.GetDebugInfo(shallow.mOffset), nullptr);
    EXPECT_STREQ(builder.GetDebugInfo(shallow.mOffset)->GetName(), "thalo_debug_sum");
    const NodeRef deep = builder.CopyNode(sum, true);
    EXPECT_NE(deep->GetOperand(0), u.Get());
    EXPECT_STREQ(deep->GetOperand(0)->Name(), "u");
}

TEST(ShaderBuilderPorts, SlotsAreOrderedByNameThenLevel)
{
    ShaderBuilder builder;
    NodeRef& color = builder.GetOutputPort("ProductionFragmentColor", 0, 0);
    EXPECT_TRUE(color.IsNull());
    color = builder.Constant(F::Half4, 1);
    EXPECT_EQ(&builder.GetOutputPort("ProductionFragmentColor", 0, 0), &color);
    builder.GetOutputPort("ProductionFragmentColor", 0, -1);
    builder.GetOutputPort("ProductionFragment", 0, 3);
    builder.GetOutputPort("ProductionFragmentColor", 0, 2);
    std::vector<std::pair<std::string, int32_t>> order;
    for (const auto& [key, node] : builder.GetPorts()) {
        order.emplace_back(key.mName, key.mLOD);
    }
    const std::vector<std::pair<std::string, int32_t>> expected = {{"ProductionFragment", 3},
                                                                   {"ProductionFragmentColor", 0},
                                                                   {"ProductionFragmentColor", 2},
                                                                   {"ProductionFragmentColor", -1}};
    EXPECT_EQ(order, expected);
}

} // namespace
} // namespace zq::vireo::shadercore

namespace zq::vireo::shadercore {
namespace {

std::vector<std::string> gHelperAsserts;

TEST(ShaderBuilderHelpers, VectorsFromConstantsAndNodes)
{
    ShaderBuilder builder;
    const float one = 1.0f, two = 2.0f, three = 3.0f;
    const NodeRef constant =
        builder.MakeHalf3(VariantConstOrNode::Of(one), VariantConstOrNode::Of(two), VariantConstOrNode::Of(three));
    EXPECT_EQ(constant->mOpcode, FormatConstantOpcode(F::Half3));
    EXPECT_EQ(constant->GetConstantFloat(2), 3.0f);

    const NodeRef xyz = builder.Uniform(F::Float3, "xyz");
    const NodeRef mixed = builder.MakeFloat4(VariantConstOrNode::Of(xyz, false), VariantConstOrNode::Of(one));
    EXPECT_EQ(mixed->mOpcode, FormatConstructorOpcode(F::Float4));
    EXPECT_EQ(mixed->GetOperand(0), xyz.Get());
    EXPECT_EQ(mixed->GetOperand(1), nullptr);
    EXPECT_EQ(mixed->GetOperand(2), nullptr);
    EXPECT_EQ(mixed->GetOperand(3), nullptr);
    EXPECT_EQ(mixed->GetConstantFloat(3), 1.0f);

    const NodeRef i = builder.Uniform(F::Int, "i");
    const NodeRef splat = builder.MakeFloat4Splat(VariantConstOrNode::Of(i, true));
    const ASTNode* cast = splat->GetOperand(0);
    EXPECT_EQ(cast->mOpcode, OpCast);
    for (uint32_t k = 1; k < 4; ++k) {
        EXPECT_EQ(splat->GetOperand(k), cast);
    }

    SetAssertObserver([](const char* expression, const char*, int) { gHelperAsserts.emplace_back(expression); });
    EXPECT_TRUE(VariantConstOrNode::Of(one).GetNode().IsNull());
    SetAssertObserver(nullptr);
    EXPECT_EQ(gHelperAsserts, std::vector<std::string>{"VariantConstOrNode wasn't node"});
}

} // namespace
} // namespace zq::vireo::shadercore
