#include "zq/vireo/shadercore/UniformLayout.h"

#include "zq/vireo/shadercore/DataFormat.h"

#include <gtest/gtest.h>

namespace zq::vireo::shadercore {
namespace {

using F = DataFormat;

TEST(ShaderUniformLayout, PlacementAcrossTheThreeLayouts)
{
    uint64_t std140 = 0, metal = 0;
    AppendUniformStd140(std140, F::Float3, 1);
    AppendUniformMetal(metal, F::Float3, 1);
    EXPECT_EQ(AppendUniformOffsetStd140(std140, F::Float, 1), 12u);
    EXPECT_EQ(AppendUniformOffsetMetal(metal, F::Float, 1), 16u);

    struct Case
    {
        UniformLayout (*mRule)(int32_t, int32_t);
        int32_t mFormat, mCount;
        uint64_t mSize, mAlignment;
    };
    const Case cases[] = {
        {GetUniformLayoutStd140, F::Float, 3, 48, 16},   {GetUniformLayoutTight, F::Float, 3, 12, 16},
        {GetUniformLayoutMetal, F::Float, 3, 12, 4},     {GetUniformLayoutStd140, F::Float4x4, 2, 128, 16},
        {GetUniformLayoutStd140, F::Bool, 1, 4, 4},      {GetUniformLayoutMetal, F::Bool, 1, 1, 1},
        {GetUniformLayoutTight, F::Bool, 1, 0, 4},       {GetUniformLayoutStd140, F::Uint4, 3, 48, 16},
        {GetUniformLayoutTight, F::Uint4, 3, 0, 16},     {GetUniformLayoutMetal, F::Uint4, 3, 0, 16},
        {GetUniformLayoutStd140, F::Float3x4, 1, 0, 16}, {GetUniformLayoutMetal, F::Half3x4, 0, 0, 16},
        {GetUniformLayoutTight, F::Float2x2, 1, 0, 4},   {GetUniformLayoutStd140, F::Int2, 1, 8, 8},
        {GetUniformLayoutMetal, F::Int2, 1, 8, 16},      {GetUniformLayoutStd140, F::Sampler2DHalf, 1, 8, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mFormat << "[" << c.mCount << "]");
        const UniformLayout layout = c.mRule(c.mFormat, c.mCount);
        EXPECT_EQ(layout.mSize, c.mSize);
        EXPECT_EQ(layout.mAlignment, c.mAlignment);
        const UniformLayout single = c.mRule(c.mFormat, 0);
        const UniformLayout one = c.mRule(c.mFormat, 1);
        EXPECT_EQ(single.mSize, one.mSize);
        EXPECT_EQ(single.mAlignment, one.mAlignment);
    }
    EXPECT_EQ(GetUniformSizeStd140(F::Float3, 2), 32u);
    EXPECT_EQ(GetUniformSizeMetal(F::Float3, 2), 32u);

    uint64_t counter = 4;
    const UniformLayout none = AppendUniformStd140(counter, F::Float3x4, 1);
    EXPECT_EQ(none.mOffset, 16u);
    EXPECT_EQ(counter, 16u);
}

TEST(ShaderUniformLayout, AlignReserveAndFinish)
{
    uint64_t counter = 20;
    EXPECT_EQ(AlignUniformOffsetStd140(counter), 32u);
    EXPECT_EQ(counter, 32u);
    counter = 36;
    EXPECT_EQ(ReserveUniformBytesMetal(counter, 40), 48u);
    EXPECT_EQ(counter, 88u);
    for (auto finish : {FinishUniformBufferStd140, FinishUniformBufferMetal}) {
        counter = 20;
        EXPECT_EQ(finish(counter), 32u);
        EXPECT_EQ(counter, 0u);
        EXPECT_EQ(finish(counter), 0u);
    }
    counter = 5;
    EXPECT_EQ(EndUniformStructTight(counter).mOffset, 8u);
    EXPECT_EQ(EndUniformStructMetal(counter).mOffset, 16u);
}

} // namespace
} // namespace zq::vireo::shadercore
