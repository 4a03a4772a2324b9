#include "zq/vireo/shadercore/ConstantFoldOps.h"

#include "ShaderTestContext.h"

#include <gtest/gtest.h>

namespace zq::vireo::shadercore {
namespace {

using test::RecordingContext;
using F = DataFormat;

bool IsConst(const ASTNode* node)
{
    return node->mOpcode >= OpConstFirst && node->mOpcode <= OpConstLast;
}

TEST(ShaderPreprocess, BlockModePutsConstantsFirstAndMergesThem)
{
    RecordingContext c;
    const NodeRef x = c.Uniform(F::Float, "x");
    const NodeRef sum = c.Add(x, c.Constant(F::Float, 2));
    const NodeRef ordered = c.Preprocess(sum, false);
    ASSERT_EQ(ordered->mOpcode, OpAdd);
    EXPECT_TRUE(IsConst(ordered->GetOperand(0)));
    EXPECT_EQ(ordered->GetOperand(1), x.Get());

    const NodeRef chain = c.Add(c.Add(c.Constant(F::Float, 2), x), c.Constant(F::Float, 3));
    const NodeRef merged = c.Preprocess(chain, false);
    ASSERT_EQ(merged->mOpcode, OpAdd);
    ASSERT_TRUE(IsConst(merged->GetOperand(0)));
    EXPECT_EQ(merged->GetOperand(0)->GetConstantFloat(0), 5.0f);
    EXPECT_EQ(merged->GetOperand(1), x.Get());

    // (2 + x) + (3 + y) regroups to 5 + (x + y).
    const NodeRef y = c.Uniform(F::Float, "y");
    const NodeRef pairs = c.Add(c.Add(c.Constant(F::Float, 2), x), c.Add(c.Constant(F::Float, 3), y));
    const NodeRef grouped = c.Preprocess(pairs, false);
    EXPECT_EQ(grouped->GetOperand(0)->GetConstantFloat(0), 5.0f);
    EXPECT_EQ(grouped->GetOperand(1)->mOpcode, OpAdd);
}

TEST(ShaderPreprocess, ComparisonsRegroupOnlyWithTheirOwnOperation)
{
    RecordingContext c;
    const NodeRef x = c.Uniform(F::Float, "x");
    const NodeRef y = c.Uniform(F::Float, "y");
    // (x == 1) == (y != 2) must keep both comparisons: merging 1 with 2 changes the result.
    const NodeRef mixed =
        c.MakeNodeForTest3(OpEqual, F::Bool, c.Equal(x, c.Constant(F::Float, 1)),
                           c.MakeNodeForTest3(OpNotEqual, F::Bool, y, c.Constant(F::Float, 2), {}), {});
    const NodeRef kept = c.Preprocess(mixed, false);
    const ASTNode* left = kept->GetOperand(0);
    const ASTNode* right = kept->GetOperand(1);
    ASSERT_EQ(left->mOpcode, OpEqual);
    ASSERT_EQ(right->mOpcode, OpNotEqual);
    EXPECT_EQ(left->GetOperand(0)->mFormat, F::Float);
    EXPECT_EQ(right->GetOperand(0)->mFormat, F::Float);
    // (x == 1) == (y == 2) also keeps its comparisons: their operands are floats, not booleans.
    const NodeRef same = c.MakeNodeForTest3(OpEqual, F::Bool, c.Equal(x, c.Constant(F::Float, 1)),
                                            c.Equal(y, c.Constant(F::Float, 2)), {});
    const NodeRef sameKept = c.Preprocess(same, false);
    EXPECT_EQ(sameKept->GetOperand(0)->GetOperand(0)->mFormat, F::Float);
    EXPECT_EQ(sameKept->GetOperand(1)->GetOperand(0)->mFormat, F::Float);
}

TEST(ShaderPreprocess, SubtreesEqualComparesStructureAndArrayCounts)
{
    RecordingContext c;
    const NodeRef a = c.Uniform(F::Float4, "u");
    const NodeRef b = c.Uniform(F::Float4, "u");
    const NodeRef other = c.Uniform(F::Float4, "v");
    EXPECT_TRUE(c.SubtreesEqual(c.Add(a, other), c.Add(b, other)));
    EXPECT_FALSE(c.SubtreesEqual(c.Add(a, other), c.Add(other, a)));
    EXPECT_FALSE(c.SubtreesEqual(a, other));
    const NodeRef two = c.Uniform(F::Float4, "arr", 2);
    const NodeRef four = c.Uniform(F::Float4, "arr", 4);
    EXPECT_FALSE(c.SubtreesEqual(two, four));
    EXPECT_FALSE(c.SubtreesEqual(four, two));
}

TEST(ShaderPreprocess, SharedSubtreeIsProcessedOnce)
{
    RecordingContext c;
    const NodeRef x = c.Uniform(F::Float, "x");
    const NodeRef shared = c.Add(x, c.Constant(F::Float, 1));
    ShaderContext::RootRecord roots[2] = {{c.Mul(shared, x), {}}, {c.Sub(shared, x), {}}};
    c.PreprocessRoots(roots, 2, false);
    EXPECT_EQ(roots[0].mOutput->GetOperand(roots[0].mOutput->GetOperand(0) == x.Get() ? 1 : 0),
              roots[1].mOutput->GetOperand(0));
}

TEST(ShaderPreprocess, ConnectedSamplersAndPassthrough)
{
    RecordingContext c;
    const NodeRef sampler = c.Uniform(F::Sampler2DFloat, "tex");
    const NodeRef connected = c.IsConnected(sampler);
    const NodeRef wrapped = c.Preprocess(connected, false);
    EXPECT_EQ(wrapped->mOpcode, OpStaticPredicate);
    EXPECT_EQ(wrapped->GetOperand(0), connected.Get());

    RecordingContext d;
    const NodeRef inner = d.IsConnected(d.Uniform(F::Sampler2DFloat, "tex"));
    const NodeRef predicate = d.MakeNodeForTest3(OpStaticPredicate, F::Bool, inner, {}, {});
    const NodeRef kept = d.Preprocess(predicate, false);
    EXPECT_EQ(kept->GetOperand(0)->mOpcode, OpConnected);

    RecordingContext e;
    const NodeRef value = e.Uniform(F::Float, "v");
    const NodeRef through = e.MakeNodeForTest3(OpPassthrough, F::Float, value, {}, {});
    const NodeRef negated = e.Preprocess(e.Negate(through), false);
    EXPECT_EQ(negated->GetOperand(0), value.Get());
}

TEST(ShaderPreprocess, CompileModeResolvesPortsAndConnections)
{
    RecordingContext c;
    const NodeRef port = c.Port(F::Float, "p");
    port->mFlags |= Connected;
    const NodeRef connected = c.Preprocess(c.IsConnected(port), true);
    ASSERT_TRUE(IsConst(connected.Get()));
    EXPECT_TRUE(connected->GetConstantBool(0));
    EXPECT_NE(connected->mFlags & CompileVisited, 0u);

    const NodeRef off = c.Port(F::Float, "q");
    off->mFlags |= Disconnected;
    EXPECT_FALSE(c.Preprocess(c.IsConnected(off), true)->GetConstantBool(0));
    const NodeRef unknown = c.Port(F::Float, "r");
    EXPECT_FALSE(c.Preprocess(c.IsConnected(unknown), true)->GetConstantBool(0));

    const NodeRef value = c.Uniform(F::Float, "value");
    const NodeRef withDefault = c.Port(F::Float, "d", value);
    const NodeRef tree = c.Negate(withDefault);
    const NodeRef resolved = c.Preprocess(tree, true);
    EXPECT_EQ(resolved->GetOperand(0), value.Get());
    EXPECT_NE(value->mFlags & Disconnected, 0u);
    EXPECT_NE(resolved->mFlags & CompileVisited, 0u);
    const uint32_t size = c.GetSize();
    EXPECT_EQ(c.Preprocess(resolved, true), resolved);
    EXPECT_EQ(c.GetSize(), size);
}

TEST(ShaderPreprocess, StageRates)
{
    RecordingContext c;
    const NodeRef vertex = c.VertexAttribute(F::Float, 1, 0);
    const NodeRef vertex2 = c.VertexAttribute(F::Float, 2, 0);
    const NodeRef uniform = c.Uniform(F::Float, "u");
    struct Case
    {
        NodeRef mNode;
        uint32_t mRate;
    };
    const Case cases[] = {
        {c.Constant(F::Float, 1), RateUniform},
        {c.Add(vertex, uniform), RateVertex},
        {c.Mul(vertex, vertex2), RatePixel},
        {c.Mul(vertex, uniform), RateVertex},
        {c.Div(uniform, vertex), RatePixel},
        {c.Div(vertex, uniform), RateVertex},
        {c.Sin(vertex), RatePixel},
        {c.Sin(uniform), RateUniform},
    };
    for (const Case& k : cases) {
        const NodeRef out = c.Preprocess(k.mNode, false);
        EXPECT_EQ(out->mFlags & RateMask, k.mRate) << GetOpcodeInfo(out->mOpcode).mpName;
    }
    EXPECT_NE(c.Preprocess(c.Constant(F::Float, 2), false)->mFlags & IsConstant, 0u);
    EXPECT_NE(vertex->mFlags & VertexInput, 0u);
}

TEST(ShaderPreprocess, LargeTreeUsesHeapTable)
{
    // Over 64 KiB of table: about 400 KiB of nodes.
    RecordingContext c;
    NodeRef sum = c.Uniform(F::Float, "x");
    for (int i = 0; i < 10000; ++i) {
        sum = c.Add(sum, c.Uniform(F::Float, "y"));
    }
    ASSERT_GT(c.GetSize(), 200000u);
    const NodeRef out = c.Preprocess(sum, false);
    EXPECT_EQ(out->mOpcode, OpAdd);
}

} // namespace
} // namespace zq::vireo::shadercore
