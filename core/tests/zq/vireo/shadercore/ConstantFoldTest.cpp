#include "zq/vireo/shadercore/ConstantFoldOps.h"

#include "ShaderTestContext.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace zq::vireo::shadercore {
namespace {

using test::RecordingContext;
using F = DataFormat;

NodeRef Const(ShaderContext& c, DataFormat::Type format, std::initializer_list<float> values)
{
    const NodeRef node = c.NewNode(FormatConstantOpcode(format), format);
    uint32_t i = 0;
    for (float v : values) {
        node->SetConstantComponent(i++, v);
    }
    return node;
}

NodeRef ConstInts(ShaderContext& c, DataFormat::Type format, std::initializer_list<int32_t> values)
{
    const NodeRef node = c.NewNode(FormatConstantOpcode(format), format);
    uint32_t i = 0;
    for (int32_t v : values) {
        node->SetConstantComponent(i++, v);
    }
    return node;
}

std::vector<float> Floats(NodeRef node)
{
    std::vector<float> out;
    const uint32_t n = uint32_t(FormatRows(node->mFormat) * FormatColumns(node->mFormat));
    for (uint32_t i = 0; i < n; ++i) {
        out.push_back(node->GetConstantFloat(i));
    }
    return out;
}

bool IsConst(NodeRef node)
{
    return node->mOpcode >= OpConstFirst && node->mOpcode <= OpConstLast;
}

NodeRef Fold(RecordingContext& c, uint32_t op, DataFormat::Type format, NodeRef a, NodeRef b = {}, NodeRef d = {})
{
    const NodeRef node = c.MakeNodeForTest3(op, format, a, b, d);
    return c.FoldNode(node, false, false);
}

TEST(ShaderConstantEvaluation, FloatOpcodesMatchCppArithmetic)
{
    const float xs[] = {-2.5f, -0.25f, 0.0f, 0.75f, 3.0f, 1e30f};
    const float ys[] = {-1.5f, 0.5f, 2.0f, 7.0f};
    struct Binary
    {
        uint32_t mOp;
        float (*mFn)(float, float);
    };
    const Binary binaries[] = {
        {OpAdd, [](float x, float y) { return x + y; }},
        {OpSub, [](float x, float y) { return x - y; }},
        {OpMul, [](float x, float y) { return x * y; }},
        {OpDiv, [](float x, float y) { return x / y; }},
        {OpMax, [](float x, float y) { return std::max(x, y); }},
        {OpMin, [](float x, float y) { return std::min(x, y); }},
        {OpPow, [](float x, float y) { return std::pow(x, y); }},
        {OpStep, [](float e, float x) { return x >= e ? 1.0f : 0.0f; }},
    };
    for (const Binary& b : binaries) {
        for (float x : xs) {
            for (float y : ys) {
                RecordingContext c;
                const NodeRef r = Fold(c, b.mOp, F::Float2, Const(c, F::Float2, {x, y}), Const(c, F::Float2, {y, x}));
                SCOPED_TRACE(testing::Message() << GetOpcodeInfo(b.mOp).mpName << " " << x << " " << y);
                ASSERT_TRUE(IsConst(r));
                const std::vector<float> got = Floats(r);
                const float expect[2] = {b.mFn(x, y), b.mFn(y, x)};
                for (int i = 0; i < 2; ++i) {
                    if (std::isnan(expect[i])) {
                        EXPECT_TRUE(std::isnan(got[size_t(i)]));
                    } else {
                        EXPECT_FLOAT_EQ(got[size_t(i)], expect[i]);
                    }
                }
            }
        }
    }
    struct Unary
    {
        uint32_t mOp;
        float (*mFn)(float);
        float mTolerance;
    };
    const Unary unaries[] = {
        {OpNegate, [](float x) { return -x; }, 0},
        {OpSqrt, [](float x) { return std::sqrt(x); }, 0},
        {OpRsqrt, [](float x) { return 1.0f / std::sqrt(x); }, 0},
        {OpExp, [](float x) { return std::exp(x); }, 0},
        {OpExp2, [](float x) { return std::exp2(x); }, 0},
        {OpLog, [](float x) { return std::log(x); }, 0},
        {OpLog2, [](float x) { return std::log2(x); }, 1e-6f},
        {OpSin, [](float x) { return std::sin(x); }, 2e-6f},
        {OpCos, [](float x) { return std::cos(x); }, 2e-6f},
        {OpAbs, [](float x) { return std::fabs(x); }, 0},
        {OpFloor, [](float x) { return std::floor(x); }, 0},
        {OpCeil, [](float x) { return std::ceil(x); }, 0},
        {OpSaturate, [](float x) { return std::clamp(x, 0.0f, 1.0f); }, 0},
    };
    for (const Unary& u : unaries) {
        for (float x : {0.3f, 1.0f, 2.5f, 5.0f, 12.0f, -0.7f, -4.0f}) {
            RecordingContext c;
            const NodeRef r = Fold(c, u.mOp, F::Float, Const(c, F::Float, {x}));
            SCOPED_TRACE(testing::Message() << GetOpcodeInfo(u.mOp).mpName << " " << x);
            ASSERT_TRUE(IsConst(r));
            const float expect = u.mFn(x);
            const float got = r->GetConstantFloat(0);
            if (std::isnan(expect)) {
                EXPECT_TRUE(std::isnan(got));
            } else if (u.mTolerance == 0) {
                EXPECT_FLOAT_EQ(got, expect);
            } else {
                EXPECT_NEAR(got, expect, u.mTolerance * std::max(1.0f, std::fabs(expect)));
            }
        }
    }
}

TEST(ShaderConstantEvaluation, VectorAndMatrixProductsMatchGlm)
{
    const glm::vec4 v(1.5f, -2.0f, 0.25f, 3.0f);
    glm::mat4 m, n;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m[i][j] = float(i * 4 + j) * 0.5f - 3.0f;
            n[i][j] = float((i + 1) * (j + 2) % 7) - 1.5f;
        }
    }
    RecordingContext c;
    const auto matrixConst = [&](const glm::mat4& mat) {
        const NodeRef node = c.NewNode(FormatConstantOpcode(F::Float4x4), F::Float4x4);
        for (uint32_t i = 0; i < 16; ++i) {
            node->SetConstantComponent(i, mat[int(i / 4)][int(i % 4)]);
        }
        return node;
    };
    const NodeRef vc = Const(c, F::Float4, {v.x, v.y, v.z, v.w});
    // Stored vectors are glm's columns, so a row vector times the matrix is glm's matrix times vector.
    const std::vector<float> vm = Floats(Fold(c, OpMulVM, F::Float4, vc, matrixConst(m)));
    const glm::vec4 expectVm = m * v;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(vm[size_t(i)], expectVm[i]);
    }
    const std::vector<float> mm = Floats(Fold(c, OpMulMMSquare, F::Float4x4, matrixConst(m), matrixConst(n)));
    const glm::mat4 expectMm = n * m;
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(mm[size_t(i)], expectMm[i / 4][i % 4]);
    }

    const glm::vec3 a(1.0f, 2.0f, 3.0f), b(4.0f, 5.0f, 6.0f);
    const NodeRef ac = Const(c, F::Float3, {a.x, a.y, a.z});
    const NodeRef bc = Const(c, F::Float3, {b.x, b.y, b.z});
    EXPECT_FLOAT_EQ(Fold(c, OpDot, F::Float, ac, bc)->GetConstantFloat(0), glm::dot(a, b));
    EXPECT_EQ(Fold(c, OpDot, F::Float, ac, bc)->GetConstantFloat(0), 32.0f);
    const std::vector<float> cross = Floats(Fold(c, OpCross, F::Float3, ac, bc));
    const std::vector<float> norm = Floats(Fold(c, OpNormalize, F::Float3, ac));
    const glm::vec3 nb = glm::normalize(b);
    const NodeRef nbc = Const(c, F::Float3, {nb.x, nb.y, nb.z});
    const std::vector<float> reflected = Floats(Fold(c, OpReflect, F::Float3, ac, nbc));
    const glm::vec3 expectCross = glm::cross(a, b), expectNorm = glm::normalize(a), expectReflect = glm::reflect(a, nb);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(cross[size_t(i)], expectCross[i]);
        EXPECT_FLOAT_EQ(norm[size_t(i)], expectNorm[i]);
        EXPECT_NEAR(reflected[size_t(i)], expectReflect[i], 1e-5f);
    }
    EXPECT_FLOAT_EQ(Fold(c, OpLength, F::Float, ac)->GetConstantFloat(0), glm::length(a));
    const NodeRef e0 = Const(c, F::Float, {0.5f}), e1 = Const(c, F::Float, {2.0f});
    for (float x : {0.0f, 0.7f, 1.3f, 3.0f}) {
        EXPECT_NEAR(Fold(c, OpSmoothstep, F::Float, e0, e1, Const(c, F::Float, {x}))->GetConstantFloat(0),
                    glm::smoothstep(0.5f, 2.0f, x), 1e-6f);
        EXPECT_FLOAT_EQ(Fold(c, OpPow, F::Float, Const(c, F::Float, {x}), e1)->GetConstantFloat(0), glm::pow(x, 2.0f));
    }
    const NodeRef t = Const(c, F::Float3, {0.25f, 0.5f, 2.0f});
    const std::vector<float> lerp = Floats(Fold(c, OpLerp, F::Float3, ac, bc, t));
    const glm::vec3 expectLerp = glm::mix(a, b, glm::vec3(0.25f, 0.5f, 2.0f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(lerp[size_t(i)], expectLerp[i]);
    }
}

TEST(ShaderConstantEvaluation, SpecialValuesAndEdgeResults)
{
    RecordingContext c;
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Fold(c, OpDiv, F::Float, Const(c, F::Float, {1}), Const(c, F::Float, {0}))->GetConstantFloat(0), inf);
    EXPECT_EQ(Fold(c, OpRcp, F::Float, Const(c, F::Float, {-0.0f}))->GetConstantFloat(0), 3.4028235e38f);
    EXPECT_EQ(Fold(c, OpFrac, F::Float, Const(c, F::Float, {-0.25f}))->GetConstantFloat(0), -0.25f);
    const float negZero = Fold(c, OpSign, F::Float, Const(c, F::Float, {-0.0f}))->GetConstantFloat(0);
    EXPECT_TRUE(negZero == 0.0f && std::signbit(negZero));
    EXPECT_EQ(Fold(c, OpSign, F::Float, Const(c, F::Float, {NAN}))->GetConstantFloat(0), -1.0f);
    EXPECT_EQ(Fold(c, OpLog, F::Float, Const(c, F::Float, {0}))->GetConstantFloat(0), -inf);
    EXPECT_TRUE(std::isnan(Fold(c, OpNormalize, F::Float2, Const(c, F::Float2, {0, 0}))->GetConstantFloat(0)));
    EXPECT_EQ(Floats(Fold(c, OpClamp, F::Float2, Const(c, F::Float2, {2, -2}), Const(c, F::Float, {0}),
                          Const(c, F::Float, {1}))),
              (std::vector<float>{1, 0}));
    EXPECT_EQ(Fold(c, OpStep, F::Float, Const(c, F::Float, {2}), Const(c, F::Float, {1}))->GetConstantFloat(0), 0);
    EXPECT_EQ(Fold(c, OpStep, F::Float, Const(c, F::Float, {1}), Const(c, F::Float, {1}))->GetConstantFloat(0), 1);

    // Comparisons: NaN orders as "less", never equal.
    const NodeRef nan = Const(c, F::Float, {NAN});
    const NodeRef one = Const(c, F::Float, {1});
    EXPECT_TRUE(Fold(c, OpLess, F::Bool, nan, one)->GetConstantBool(0));
    EXPECT_FALSE(Fold(c, OpEqual, F::Bool, nan, Const(c, F::Float, {NAN}))->GetConstantBool(0));
    EXPECT_TRUE(Fold(c, OpEqual, F::Bool, nan, nan)->GetConstantBool(0)); // the same node
    EXPECT_TRUE(Fold(c, OpNotEqual, F::Bool, nan, one)->GetConstantBool(0));
    const NodeRef isnan = Fold(c, OpIsNan, F::Bool2, Const(c, F::Float2, {NAN, inf}));
    EXPECT_TRUE(isnan->GetConstantBool(0));
    EXPECT_FALSE(isnan->GetConstantBool(1));
}

TEST(ShaderConstantEvaluation, IntegerOpcodes)
{
    RecordingContext c;
    const auto fold = [&](uint32_t op, DataFormat::Type f, int32_t x, int32_t y) {
        return Fold(c, op, f, ConstInts(c, f, {x}), ConstInts(c, f, {y}))->GetConstantComponent(0);
    };
    EXPECT_EQ(fold(OpDiv, F::Int, 1, 0), 0);
    EXPECT_EQ(fold(OpDiv, F::Int, -7, 2), -3);
    EXPECT_EQ(fold(OpDiv, F::Int, INT32_MIN, -1), INT32_MIN); // 64-bit quotient keeps its low half
    EXPECT_EQ(fold(OpAdd, F::Int, INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(uint32_t(fold(OpSub, F::Uint, 0, 1)), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(fold(OpDiv, F::Uint, -2, 2)), 0x7FFFFFFFu); // unsigned operands are zero-extended
    EXPECT_EQ(fold(OpMax, F::Int, -3, 2), 2);
    EXPECT_EQ(fold(OpShiftLeft, F::Int, 1, 33), 0);
    EXPECT_EQ(fold(OpShiftRight, F::Int, -8, 1), -4);
    EXPECT_EQ(fold(OpBitAnd, F::Int, 0b1100, 0b1010), 0b1000);
    EXPECT_EQ(fold(OpBitXor, F::Int, 0b1100, 0b1010), 0b0110);
    EXPECT_TRUE(Fold(c, OpLess, F::Bool, ConstInts(c, F::Int, {-1}), ConstInts(c, F::Int, {0}))->GetConstantBool(0));
    EXPECT_EQ(Fold(c, OpBitNot, F::Int, ConstInts(c, F::Int, {5}))->GetConstantComponent(0), ~5);
}

TEST(ShaderConstantEvaluation, IdentitiesKeepOrReplaceOperands)
{
    RecordingContext c;
    const NodeRef x = c.Uniform(F::Float2, "x");
    const NodeRef s = c.Uniform(F::Float, "s");
    const NodeRef zeroCtor = c.Construct(F::Float2);
    EXPECT_EQ(Fold(c, OpAdd, F::Float2, zeroCtor, x), x);
    EXPECT_EQ(Fold(c, OpSub, F::Float2, x, Const(c, F::Float2, {0, 0})), x);
    EXPECT_EQ(Floats(Fold(c, OpSub, F::Float2, x, x)), (std::vector<float>{0, 0}));
    EXPECT_EQ(Floats(Fold(c, OpDiv, F::Float2, x, x)), (std::vector<float>{1, 1}));
    EXPECT_EQ(Fold(c, OpMul, F::Float2, Const(c, F::Float2, {1, 1}), x), x);
    EXPECT_EQ(Floats(Fold(c, OpMul, F::Float2, Const(c, F::Float2, {0, 0}), x)), (std::vector<float>{0, 0}));

    // A constructor (s, 1) minus (0, 2) has an unknown component and stays.
    const auto partial = [&](float known) {
        const NodeRef ctor = c.Construct(F::Float2, s);
        ctor->SetConstantComponent(1, known);
        return ctor;
    };
    const NodeRef sub = c.MakeNodeForTest3(OpSub, F::Float2, partial(1), Const(c, F::Float2, {0, 2}), {});
    EXPECT_EQ(c.FoldNode(sub, false, false), sub);
    const NodeRef mixed = c.MakeNodeForTest3(OpMul, F::Float2, partial(0), Const(c, F::Float2, {3, 5}), {});
    EXPECT_EQ(c.FoldNode(mixed, false, false), mixed);
    EXPECT_EQ(Floats(Fold(c, OpMul, F::Float2, partial(0), Const(c, F::Float2, {0, 5}))), (std::vector<float>{0, 0}));

    EXPECT_TRUE(Fold(c, OpEqual, F::Bool, s, s)->GetConstantBool(0));
}

TEST(ShaderConstantEvaluation, SelectAndBooleanReductions)
{
    RecordingContext c;
    const NodeRef a = c.Uniform(F::Float3, "a");
    const NodeRef b = c.Uniform(F::Float3, "b");
    const NodeRef cond = c.NewNode(20, F::Bool3);
    cond->SetConstantComponent(0, true);
    cond->SetConstantComponent(2, true);
    const NodeRef picked = Fold(c, OpSelect, F::Float3, cond, a, b);
    ASSERT_EQ(picked->mOpcode, FormatConstructorOpcode(F::Float3));
    const NodeRef expectSources[] = {a, b, a};
    for (uint32_t i = 0; i < 3; ++i) {
        const ASTNode* swizzle = picked->GetOperand(i);
        ASSERT_EQ(swizzle->mOpcode, OpSwizzle);
        EXPECT_EQ(swizzle->Format(), F::Float);
        EXPECT_EQ(swizzle->Payload()[0], i);
        EXPECT_EQ(swizzle->GetOperand(0), expectSources[i].Get());
    }

    const NodeRef flag = c.Uniform(F::Bool, "flag");
    const NodeRef yes = c.MakeBoolConstant(true), no = c.MakeBoolConstant(false);
    EXPECT_EQ(Fold(c, OpSelect, F::Bool, flag, yes, no), flag);
    const NodeRef inverted = Fold(c, OpSelect, F::Bool, flag, no, yes);
    EXPECT_EQ(inverted->mOpcode, OpNot);
    EXPECT_EQ(inverted->GetOperand(0), flag.Get());
    const NodeRef x1 = c.Add(a, b), x2 = c.Add(a, b);
    const NodeRef b3 = c.Uniform(F::Bool, "c");
    EXPECT_EQ(Fold(c, OpSelect, F::Float3, b3, x1, x2), x1);

    const NodeRef partly = c.Construct(F::Bool2, flag);
    partly->SetConstantComponent(1, true);
    const NodeRef any = Fold(c, OpAny, F::Bool, partly);
    EXPECT_TRUE(IsConst(any) && any->GetConstantBool(0));
    const NodeRef all = c.MakeNodeForTest3(OpAll, F::Bool, partly, {}, {});
    EXPECT_EQ(c.FoldNode(all, false, false), all);
}

TEST(ShaderConstantEvaluation, ConstructorsAbsorbConstants)
{
    RecordingContext c;
    const NodeRef x = c.Uniform(F::Float, "x");
    const NodeRef one = Const(c, F::Float, {1}), two = Const(c, F::Float, {2}), three = Const(c, F::Float, {3});
    const NodeRef partial = c.Construct(F::Float4, x, one, two, three);
    EXPECT_EQ(c.FoldNode(partial, false, false), partial);
    EXPECT_EQ(partial->GetOperand(0), x.Get());
    for (uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(partial->GetOperand(i), nullptr);
        EXPECT_EQ(partial->GetConstantFloat(i), float(i));
    }
    const NodeRef full = c.Construct(F::Float4, Const(c, F::Float, {0}), one, two, three);
    const NodeRef folded = c.FoldNode(full, false, false);
    EXPECT_EQ(folded->mOpcode, 9u);
    EXPECT_EQ(Floats(folded), (std::vector<float>{0, 1, 2, 3}));

    // A cast of a constant converts it; a swizzle of known components becomes a constant.
    const NodeRef cast = c.MakeNodeForTest3(OpCast, F::Int2, Const(c, F::Float2, {-2.7f, 3.9f}), {}, {});
    const NodeRef converted = c.FoldNode(cast, false, false);
    EXPECT_EQ(converted->Format(), F::Int2);
    EXPECT_EQ(converted->GetConstantComponent(0), -2);
    const uint8_t pick[4] = {2, 0, 0xFF, 0xFF};
    const NodeRef swizzled = c.FoldNode(c.Swizzle(F::Float2, folded, pick), false, false);
    EXPECT_EQ(Floats(swizzled), (std::vector<float>{2, 0}));
}

} // namespace
} // namespace zq::vireo::shadercore
