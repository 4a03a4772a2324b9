#include "zq/vireo/shadercore/ShaderContext.h"

#include "ShaderTestContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zq::vireo::shadercore {
namespace {

using test::RecordingContext;
using F = DataFormat;

TEST(ShaderConstruction, AddSplatsTheScalarOperand)
{
    RecordingContext context;
    const NodeRef v = context.Uniform(F::Float3, "v");
    const NodeRef s = context.Uniform(F::Float, "s");
    const NodeRef sum = context.Add(v, s);
    EXPECT_EQ(sum->mOpcode, OpAdd);
    EXPECT_EQ(sum->Format(), F::Float3);
    const ASTNode* splat = sum->GetOperand(1);
    ASSERT_EQ(splat->mOpcode, FormatConstructorOpcode(F::Float3));
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(splat->GetOperand(i), s.Get());
    }
    EXPECT_EQ(sum->GetOperand(0), v.Get());
    EXPECT_TRUE(context.mErrors.empty());
}

TEST(ShaderConstruction, CastRules)
{
    RecordingContext context;
    const NodeRef s = context.Uniform(F::Float, "s");
    const uint32_t before = context.GetSize();
    EXPECT_EQ(context.Cast(F::Float, s), s);
    EXPECT_EQ(context.GetSize(), before);

    const NodeRef matrix = context.Cast(F::Float4x4, s);
    ASSERT_EQ(matrix->mOpcode, 60u);
    const ASTNode* row = matrix->GetOperand(0);
    EXPECT_EQ(row->mOpcode, 42u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(matrix->GetOperand(i), row);
        EXPECT_EQ(row->GetOperand(i), s.Get());
    }

    EXPECT_EQ(context.Cast(F::None, s), s);
    EXPECT_EQ(context.LastError(), "Invalid cast to DataFormat::None");

    const NodeRef b = context.Uniform(F::Float4, "b");
    const NodeRef narrowed = context.Cast(F::Float2, b);
    EXPECT_EQ(narrowed->mOpcode, OpCast);
    EXPECT_EQ(narrowed->GetOperand(0), b.Get());
}

TEST(ShaderConstruction, MultiplicationOpcodeByShapes)
{
    RecordingContext context;
    const NodeRef v4 = context.Uniform(F::Float4, "v4");
    const NodeRef m44 = context.Uniform(F::Float4x4, "m44");
    const NodeRef m34 = context.Uniform(F::Float3x4, "m34");
    const NodeRef s = context.Uniform(F::Float, "s");
    struct Case
    {
        NodeRef mA, mB;
        uint32_t mOpcode;
        DataFormat::Type mFormat;
    };
    const Case cases[] = {
        {v4, m44, OpMulVM, F::Float4},      {m44, m44, OpMulMMSquare, F::Float4x4},
        {m34, m34, OpInvalid, F::Float3x4}, {m44, v4, OpInvalid, F::None},
        {s, v4, OpMul, F::Float4},          {v4, v4, OpMulComponent, F::Float4},
    };
    for (const Case& c : cases) {
        const NodeRef product = context.Mul(c.mA, c.mB);
        EXPECT_EQ(product->mOpcode, c.mOpcode);
        EXPECT_EQ(product->Format(), c.mFormat);
    }
    // The two products without an operation are reported.
    EXPECT_EQ(context.mErrors, (std::vector<std::string>{"Invalid expression.", "Invalid expression."}));
}

TEST(ShaderConstruction, ResultFormatsOfFunctionsAndTextures)
{
    RecordingContext context;
    const NodeRef i3 = context.Uniform(F::Int3, "i3");
    const NodeRef length = context.Length(i3);
    EXPECT_EQ(length->Format(), F::Float);
    EXPECT_EQ(length->GetOperand(0)->mOpcode, OpCast);
    EXPECT_EQ(length->GetOperand(0)->Format(), F::Float3);
    EXPECT_EQ(context.IsNan(context.Uniform(F::Float2, "f2"))->Format(), F::Bool2);

    const NodeRef uv = context.Uniform(F::Float2, "uv");
    EXPECT_EQ(context.Tex2D(context.Uniform(F::Sampler2DDepthHalf, "d"), uv)->Format(), F::Half);
    EXPECT_EQ(context.Tex2D(context.Uniform(F::Sampler2DFloat, "t"), uv)->Format(), F::Float4);
    // A depth sampler has its result format but is no sampler for a plain read.
    EXPECT_EQ(context.mErrors, std::vector<std::string>{"Invalid type. Required sampler 2d."});

    const NodeRef matrix = context.Constant(F::Float4x4, 1.0f);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(matrix->GetConstantFloat(i), i < 4 ? 1.0f : 0.0f);
    }
    const NodeRef port = context.IndexedPort(F::Float4, "Color", 3);
    const ASTNode* index = port->GetOperand(0);
    EXPECT_EQ(index->mOpcode, 10u);
    EXPECT_EQ(index->GetConstantComponent(0), 3);
    EXPECT_EQ(port->GetOperand(1), nullptr);
}

TEST(ShaderConstruction, BooleanComparisonIsInvalidAndReported)
{
    RecordingContext context;
    const NodeRef b = context.Uniform(F::Float2, "b");
    const NodeRef bools = context.LessThan(b, b);
    ASSERT_EQ(bools->Format(), F::Bool2);
    const NodeRef equal = context.Equal(bools, bools);
    EXPECT_EQ(equal->mOpcode, OpInvalid);
    EXPECT_EQ(equal->Format(), F::Bool2);
    EXPECT_EQ(equal->Size(), 12u);
    EXPECT_EQ(context.LastError(), "Invalid expression.");
}

// Validation: each case builds one node and names the message its check reports ("" passes).
TEST(ShaderValidation, MessagesOfBadNodes)
{
    struct Case
    {
        const char* mName;
        std::function<void(RecordingContext&)> mBuild;
        const char* mMessage;
    };
    const auto u = [](RecordingContext& c, DataFormat::Type f, uint16_t count = 0) { return c.Uniform(f, "u", count); };
    const Case cases[] = {
        {"missing second operand", [&](RecordingContext& c) { c.MakeNodeForTest(OpAdd, F::Float, u(c, F::Float), {}); },
         "Missing second operand for binary operator."},
        {"dot to scalar",
         [&](RecordingContext& c) { c.MakeNodeForTest(OpDot, F::Float, u(c, F::Float3), u(c, F::Float3)); }, ""},
        {"dot to vector",
         [&](RecordingContext& c) { c.MakeNodeForTest(OpDot, F::Float3, u(c, F::Float3), u(c, F::Float3)); },
         "Incorrect result type."},
        {"widening cast", [&](RecordingContext& c) { c.Cast(F::Float4, u(c, F::Float3)); }, "Invalid cast."},
        {"splat cast", [&](RecordingContext& c) { c.MakeNodeForTest(OpCast, F::Float4, u(c, F::Float), {}); }, ""},
        {"narrowing cast", [&](RecordingContext& c) { c.Cast(F::Float2, u(c, F::Float4)); }, ""},
        {"array cast grows",
         [&](RecordingContext& c) { c.MakeNodeForTest(OpCast, F::Float4, u(c, F::Float4, 4), {}, 8); },
         "Invalid cast."},
        {"array cast unsized",
         [&](RecordingContext& c) { c.MakeNodeForTest(OpCast, F::Float4, u(c, F::Float4, 4), {}, 0xFFFF); }, ""},
        {"array to value", [&](RecordingContext& c) { c.MakeNodeForTest(OpCast, F::Float4, u(c, F::Float4, 4), {}); },
         "Can't cast between array and non-array types."},
        {"sampler cast", [&](RecordingContext& c) { c.Cast(F::SamplerCubeFloat, u(c, F::Sampler2DHalf)); },
         "Invalid cast."},
        {"array operand",
         [&](RecordingContext& c) { c.MakeNodeForTest(OpAdd, F::Float4, u(c, F::Float4, 2), u(c, F::Float4)); },
         "Array input not allowed."},
        {"tex2d on cube", [&](RecordingContext& c) { c.Tex2D(u(c, F::SamplerCubeFloat), u(c, F::Float2)); },
         "Invalid type. Required sampler 2d."},
        {"tex2d width", [&](RecordingContext& c) { c.Tex2D(u(c, F::Sampler2DFloat), u(c, F::Float3)); },
         "Invalid width for texcoords"},
        {"tex without sampler", [&](RecordingContext& c) { c.Tex2D(u(c, F::Float4), u(c, F::Float2)); },
         "Invalid type. Sampler required"},
        {"bad uniform name", [&](RecordingContext& c) { c.Uniform(F::Float4, "2ndColor"); }, "Invalid uniform name"},
        {"underscore name", [&](RecordingContext& c) { c.Uniform(F::Float4, "_tint0"); }, ""},
        {"variant 32",
         [&](RecordingContext& c) {
             const NodeRef n = c.NewNamedNode(OpVariant, F::Bool, "v", 32);
             c.ValidateNode(n.Get());
         },
         "Variant index must be between 0 and 32."},
        {"connected passes", [&](RecordingContext& c) { c.MakeNodeForTest(OpConnected, F::Bool, u(c, F::Float4), {}); },
         ""},
        {"cross of float2",
         [&](RecordingContext& c) { c.MakeNodeForTest(OpCross, F::Float2, u(c, F::Float2), u(c, F::Float2)); },
         "Invalid type: cross product only accepts float3 format."},
        {"select branches", [&](RecordingContext& c) { c.Select(u(c, F::Bool), u(c, F::Float2), u(c, F::Float3)); },
         "Both branches for select must be the same type."},
        {"not of float", [&](RecordingContext& c) { c.MakeNodeForTest(OpNot, F::Bool, u(c, F::Float), {}); },
         "Invalid argument type - boolean required"},
        {"shift of floats",
         [&](RecordingContext& c) { c.MakeNodeForTest(OpShiftLeft, F::Int, u(c, F::Float), u(c, F::Int)); },
         "Invalid type."},
        {"normalize scalar", [&](RecordingContext& c) { c.Normalize(u(c, F::Float)); }, "Invalid type."},
        {"reserved", [&](RecordingContext& c) { c.MakeNodeForTest(OpReserved0, F::None, {}, {}); },
         "Reserved expression type"},
        {"port default", [&](RecordingContext& c) { c.Port(F::Float4, "p", u(c, F::Float3)); },
         "Incorrect default value type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        RecordingContext context;
        c.mBuild(context);
        EXPECT_EQ(context.LastError(), c.mMessage);
    }
}

} // namespace
} // namespace zq::vireo::shadercore
