// Tests for axis-aligned boxes.
#include "zq/math/AABB.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

namespace zq::math {
namespace {

TEST(MathAABB, EmptyBoxIsInvalidAndMergeCopiesTheOtherWhole)
{
    AABB box;
    EXPECT_FALSE(box.IsValid());
    EXPECT_EQ(box.mMin, Vector4(FLT_MAX));
    EXPECT_EQ(box.mMax, Vector4(-FLT_MAX));

    const AABB other(Vector4(-1, -2, -3, 7), Vector4(1, 2, 3, -7)); // w lanes are not checked
    box.Merge(other);
    EXPECT_EQ(box.mMin, other.mMin);
    EXPECT_EQ(box.mMax, other.mMax);

    box.SetEmpty();
    EXPECT_FALSE(box.IsValid());
}

TEST(MathAABB, MergeTakesLaneWiseExtremes)
{
    AABB box(Vector4(0, 0, 0, 0), Vector4(1, 1, 1, 1));
    box.Merge(AABB(Vector4(-1, 0.5f, 0.5f, 2), Vector4(0.5f, 3, 0.5f, 5)));
    EXPECT_EQ(box.mMin, Vector4(-1, 0, 0, 0));
    EXPECT_EQ(box.mMax, Vector4(1, 3, 1, 5));
    // An empty box merged in changes nothing.
    box.Merge(AABB());
    EXPECT_EQ(box.mMin, Vector4(-1, 0, 0, 0));
    EXPECT_EQ(box.mMax, Vector4(1, 3, 1, 5));
}

TEST(MathAABB, ValidityLooksAtXyzOnlyAndRejectsNan)
{
    EXPECT_TRUE(AABB(Vector4(1, 1, 1, 5), Vector4(1, 1, 1, 0)).IsValid()); // a point, w ignored
    EXPECT_FALSE(AABB(Vector4(0, 2, 0, 0), Vector4(1, 1, 1, 0)).IsValid());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(AABB(Vector4(0, 0, nan, 0), Vector4(1, 1, 1, 0)).IsValid());
}

TEST(MathAABB, ExpandScaleCentreAndExtents)
{
    const AABB box(Vector4(0, 2, 4, 0), Vector4(2, 6, 8, 0));
    EXPECT_EQ(box.GetCenter(), Vector4(1, 4, 6, 0));
    EXPECT_EQ(box.GetHalfExtents(), Vector4(1, 2, 2, 0));

    const AABB grown = box.Expanded(1.0f);
    EXPECT_EQ(grown.mMin, Vector4(-1, 1, 3, -1));
    EXPECT_EQ(grown.mMax, Vector4(3, 7, 9, 1));
    EXPECT_EQ(box.mMin, Vector4(0, 2, 4, 0)); // Expanded leaves the original alone

    AABB scaled = box;
    scaled.Scale(2.0f);
    EXPECT_EQ(scaled.GetCenter(), box.GetCenter());
    EXPECT_EQ(scaled.mMin, Vector4(-1, 0, 2, 0));
    EXPECT_EQ(scaled.mMax, Vector4(3, 8, 10, 0));
}

} // namespace
} // namespace zq::math
