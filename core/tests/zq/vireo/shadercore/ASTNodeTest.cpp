#include "zq/vireo/shadercore/ShaderContext.h"

#include "ShaderTestContext.h"
#include "zq/Assert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zq::vireo::shadercore {
namespace {

using test::RecordingContext;

std::vector<std::string> gAsserts;

void RecordAssert(const char* expression, const char*, int)
{
    gAsserts.emplace_back(expression);
}

class AssertRecorder
{
public:
    AssertRecorder()
    {
        gAsserts.clear();
        SetAssertObserver(RecordAssert);
    }
    ~AssertRecorder() { SetAssertObserver(nullptr); }
};

TEST(ShaderDataFormat, ShapesPayloadsAndOpcodesFollowTheNumberingRule)
{
    struct Case
    {
        DataFormat::Type mFormat;
        int32_t mRows, mColumns;
        uint32_t mPayload, mConstructor, mConstant;
    };
    const Case cases[] = {
        {DataFormat::Half, 1, 1, 4, 35, 2},
        {DataFormat::Float4, 1, 4, 16, 42, 9},
        {DataFormat::Float3x4, 4, 3, 48, 59, 26},
        {DataFormat::Half4x4, 4, 4, 64, 57, 24},
        {DataFormat::Float2x2, 2, 2, 0, 0, 0},
        {DataFormat::Float4x3, 3, 4, 0, 0, 0},
        {DataFormat::Uint3, 1, 3, 12, 49, 16},
        {DataFormat::Bool3, 1, 3, 4, 53, 20},
        {DataFormat::String, 0, 0, 8, 0, 0},
        {DataFormat::Swizzle, 0, 0, 4, 0, 0},
        {DataFormat::SamplerCubeFloat, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mFormat));
        EXPECT_EQ(FormatRows(c.mFormat), c.mRows);
        EXPECT_EQ(FormatColumns(c.mFormat), c.mColumns);
        EXPECT_EQ(FormatPayloadSize(c.mFormat), c.mPayload);
        EXPECT_EQ(FormatConstructorOpcode(c.mFormat), c.mConstructor);
        EXPECT_EQ(FormatConstantOpcode(c.mFormat), c.mConstant);
    }
    EXPECT_EQ(FloatForm(DataFormat::Int3), DataFormat::Float3);
    EXPECT_EQ(FloatForm(DataFormat::Bool4), DataFormat::Float4);
    EXPECT_STREQ(kOpcodeInfo[26].mpName, "const Float3x4");
    EXPECT_STREQ(kOpcodeInfo[135].mpName, "|");
    for (uint32_t i = 0; i < OpCount; ++i) {
        EXPECT_EQ(kOpcodeInfo[i].mOpcode, i);
    }
}

TEST(ShaderDataFormat, CombinationRules)
{
    using F = DataFormat;
    EXPECT_EQ(CommonScalarKind(F::Int, F::Uint2), F::Uint);
    EXPECT_EQ(CommonScalarKind(F::Half, F::Float), F::Float);
    EXPECT_EQ(CommonScalarKind(F::Int, F::Half3), F::Half);
    EXPECT_EQ(CommonScalarKind(F::Bool, F::Float), F::None);
    EXPECT_EQ(ElementwiseFormat(F::Float3, F::Float), F::Float3);
    EXPECT_EQ(ElementwiseFormat(F::Float3, F::Float2), F::None);
    EXPECT_EQ(ElementwiseFormat(F::Int, F::Float4x4), F::Float4x4);
    EXPECT_EQ(ElementwiseFormat(F::Int2, F::Int), F::Int2);
    EXPECT_EQ(ElementwiseFloatFormat(F::Int2, F::Int), F::Float2);
    EXPECT_EQ(ProductFormat(F::Float4, F::Float4x4), F::Float4);
    EXPECT_EQ(ProductFormat(F::Float4x4, F::Float4), F::None);
    EXPECT_EQ(ProductFormat(F::Float3x4, F::Float3x4), F::Float3x4);
    EXPECT_EQ(ProductFormat(F::Int2, F::Int2), F::Int2);
    EXPECT_EQ(ComparisonFormat(F::Float3, F::Float), F::Bool3);
    EXPECT_EQ(ComparisonFormat(F::Float4x4, F::Float), F::None);
    EXPECT_EQ(LogicalAndFormat(F::Bool2, F::Bool2), F::Bool2);
    EXPECT_EQ(TextureResultFormat(F::Sampler2DDepthHalf), F::Half);
    EXPECT_EQ(GatherCompareResultFormat(F::Sampler2DDepthFloat), F::Float4);
    EXPECT_TRUE(AreArrayCompatible(F::Float4, F::Int4));
    EXPECT_FALSE(AreArrayCompatible(F::Float4, F::Half4));
}

TEST(ShaderNodeStorage, NodeSizesAndNamePadding)
{
    ShaderContext context;
    const NodeRef kill = context.Kill(DataFormat::None);
    EXPECT_EQ(kill->Size(), 12u);
    const NodeRef uniform = context.Uniform(DataFormat::Float4, "abc");
    EXPECT_EQ(uniform->Size(), 28u);
    EXPECT_EQ(uniform->PayloadWord(1), 4u);
    EXPECT_EQ(int32_t(uniform->PayloadWord(0)), -1);
    EXPECT_STREQ(uniform->Name(), "abc");
    EXPECT_EQ(context.GetSize(), 40u);
}

TEST(ShaderNodeStorage, ReferencesAndLinksSurviveBufferGrowth)
{
    ShaderContext context;
    std::vector<NodeRef> constants;
    std::vector<NodeRef> sums;
    NodeRef previous = context.Constant(DataFormat::Float, 0.0f);
    for (int i = 1; i < 500; ++i) {
        constants.push_back(context.Constant(DataFormat::Float, float(i)));
        previous = context.Add(previous, constants.back());
        sums.push_back(previous);
    }
    for (size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(constants[i]->GetConstantFloat(0), float(i + 1));
        EXPECT_EQ(sums[i]->GetOperand(1), constants[i].Get());
        if (i > 0) {
            EXPECT_EQ(sums[i]->GetOperand(0), sums[i - 1].Get());
        }
    }
}

TEST(ShaderNodeStorage, ConstantComponentWritesCheckIndexAndKind)
{
    AssertRecorder asserts;
    ShaderContext context;
    const NodeRef f4 = context.Constant(DataFormat::Float4, 2.5f);
    f4->SetConstantComponent(4, 9.0f);
    ASSERT_EQ(gAsserts, std::vector<std::string>{"bad index for setting constant"});
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f4->GetConstantFloat(i), 2.5f);
    }
    const NodeRef b3 = context.NewNode(20, DataFormat::Bool3);
    b3->SetConstantComponent(1, true);
    b3->SetConstantComponent(0, false);
    uint16_t count, mask;
    std::memcpy(&count, b3->Payload(), 2);
    std::memcpy(&mask, b3->Payload() + 2, 2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(mask, 0b010);

    const NodeRef i2 = context.NewNode(11, DataFormat::Int2);
    i2->SetConstantComponent(1, -3.75f);
    EXPECT_EQ(i2->GetConstantComponent(1), -3);
    const NodeRef f = context.Constant(DataFormat::Float, -2.9f);
    EXPECT_EQ(f->GetConstantComponent(0), -2);

    gAsserts.clear();
    const NodeRef swizzle = context.NewNode(OpSwizzle, DataFormat::Float);
    swizzle->SetConstantComponent(0, 1);
    const NodeRef stream = context.NewNode(OpVertexAttribute, DataFormat::Float4);
    EXPECT_EQ(stream->GetConstantComponent(0), 0);
    EXPECT_EQ(gAsserts, (std::vector<std::string>{"bad index for setting constant", "bad index for setting constant"}));
}

TEST(ShaderNodeStorage, EstimateCostBySizeAndClass)
{
    ShaderContext context;
    const NodeRef v = context.Uniform(DataFormat::Float4, "v");
    const NodeRef m = context.Uniform(DataFormat::Float4x4, "m");
    EXPECT_EQ(EstimateCost(*context.Add(v, v)), 4);
    EXPECT_EQ(EstimateCost(*context.Div(v, v)), 8);
    EXPECT_EQ(EstimateCost(*context.Normalize(v)), 12);
    EXPECT_EQ(EstimateCost(*context.Mul(v, m)), 64);
    const NodeRef sampler = context.Uniform(DataFormat::Sampler2DFloat, "s");
    EXPECT_EQ(EstimateCost(*context.Tex2D(sampler, context.Uniform(DataFormat::Float2, "uv"))), 10);
    EXPECT_TRUE(IsSamplerUniform(*sampler));
    EXPECT_FALSE(IsSamplerUniform(*v));
}

} // namespace
} // namespace zq::vireo::shadercore
