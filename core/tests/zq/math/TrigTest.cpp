// Tests for the engine's polynomial sine, cosine and arc functions against the C library.
#include "zq/math/Trig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zq::math {
namespace {

TEST(MathTrig, SinCosTrackTheCLibraryOverManyTurns)
{
    for (float x = -40.0f; x <= 40.0f; x += 0.0137f) {
        // Reduction by a float 2*pi costs a few ulps of the argument; the polynomial
        // itself is good to about 1e-7.
        const float tolerance = 1e-6f + std::fabs(x) * 2e-7f;
        ASSERT_NEAR(Sin(x), std::sin(double{x}), tolerance) << x;
        ASSERT_NEAR(Cos(x), std::cos(double{x}), tolerance) << x;
    }
    EXPECT_EQ(Sin(0.0f), 0.0f);
    EXPECT_EQ(Cos(0.0f), 1.0f);
}

TEST(MathTrig, ArcFunctionsTrackTheCLibrary)
{
    for (float v = -1.0f; v <= 1.0f; v += 0.001f) {
        ASSERT_NEAR(AcosAbs(v), std::acos(std::fabs(double{v})), 3e-7) << v;
        ASSERT_NEAR(Asin(v), std::asin(double{v}), 3e-7) << v;
    }
    EXPECT_EQ(Asin(0.0f), 0.0f);
    EXPECT_EQ(AcosAbs(1.0f), 0.0f);
    EXPECT_EQ(AcosAbs(1.5f), 0.0f); // clamped, not NaN
}

} // namespace
} // namespace zq::math
