// Tests for the float and matrix tolerance compares.
#include "zq/math/Compare.h"
#include "zq/math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zq::math {
namespace {

TEST(MathCompare, AlmostEqualCases)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float a, b, maxDiff;
        int maxUlps;
        bool expected;
    } cases[] = {
        {1.0f, 1.0f, 0.0f, 0, true},        {1.0f, std::nextafter(1.0f, 2.0f), 0.0f, 1, true}, // adjacent floats
        {1.0f, 1.0000001f, 0.0f, 1, true},  {1.0f, 1.0000003f, 0.0f, 1, false},
        {1.0f, 1.0000003f, 0.0f, 3, true},  {-1.0f, -1.0000003f, 0.0f, 3, true},
        {0.0f, -0.0f, 0.0f, 0, true},       // through the difference test
        {1e-30f, -1e-30f, 0.0f, 10, false}, // signs differ
        {1e-30f, -1e-30f, 1e-29f, 0, true}, {100.0f, 100.5f, 0.5f, 0, true},
        {100.0f, 100.5f, 0.4f, 0, false},   {nan, nan, 1.0f, 1000, false},
        {nan, 1.0f, 1.0f, 1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlmostEqual(c.a, c.b, c.maxDiff, c.maxUlps), c.expected) << c.a << " vs " << c.b;
}

TEST(MathCompare, MatrixAlmostEqualChecksEveryElement)
{
    const Matrix4 a;
    for (int i = 0; i < 16; ++i) {
        Matrix4 b;
        b(i % 4, i / 4) += 0.01f;
        EXPECT_FALSE(Matrix4::AlmostEqual(a, b, 0.001f, 4)) << i;
        EXPECT_TRUE(Matrix4::AlmostEqual(a, b, 0.02f, 4)) << i;
    }
    EXPECT_TRUE(Matrix4::AlmostEqual(a, a, 0.0f, 0));
}

} // namespace
} // namespace zq::math
