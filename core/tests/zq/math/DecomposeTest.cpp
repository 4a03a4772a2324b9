// Tests for matrix decomposition into scale, rotation and translation.
#include "zq/math/Matrix.h"

#include "GlmOracle.h"
#include "zq/math/Quat.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <gtest/gtest.h>

#include <random>

namespace zq::math {
namespace {

using test::FromGlm;
using test::ToGlm;

glm::mat4 Compose(const Vector4& scale, const Quat& rotation, const Vector4& translation)
{
    glm::mat4 m = glm::mat4_cast(ToGlm(rotation)) * glm::scale(glm::mat4(1.0f), glm::vec3(scale.x, scale.y, scale.z));
    m[3] = ToGlm(translation);
    return m;
}

void ExpectRecomposes(const glm::mat4& original, const Vector4& scale, const Quat& rotation, const Vector4& translation)
{
    const glm::mat4 back = Compose(scale, rotation, translation);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(back[c][r], original[c][r], 2e-5f * (1.0f + std::abs(original[c][r]))) << c << "," << r;
}

TEST(MathDecompose, ScaleRotationTranslationAgreesWithGlm)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_real_distribution<float> s(0.1f, 5.0f);
    for (int i = 0; i < 300; ++i) {
        const glm::quat gq = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
        const glm::vec3 gs(s(rng), s(rng), s(rng));
        glm::mat4 g = glm::mat4_cast(gq) * glm::scale(glm::mat4(1.0f), gs);
        g[3] = glm::vec4(10 * u(rng), 10 * u(rng), 10 * u(rng), 1.0f);

        Vector4 scale, translation;
        Quat rotation(9, 9, 9, 9);
        ASSERT_TRUE(Matrix4::Decompose(scale, rotation, translation, FromGlm(g)));
        EXPECT_EQ(translation, Vector4(g[3].x, g[3].y, g[3].z, g[3].w));
        EXPECT_NEAR(scale.x, gs.x, 1e-5f * gs.x);
        EXPECT_NEAR(scale.y, gs.y, 1e-5f * gs.y);
        EXPECT_NEAR(scale.z, gs.z, 1e-5f * gs.z);
        EXPECT_EQ(scale.w, 1.0f);
        const float sign = glm::dot(ToGlm(rotation), gq) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(rotation.x, sign * gq.x, 1e-5f);
        EXPECT_NEAR(rotation.y, sign * gq.y, 1e-5f);
        EXPECT_NEAR(rotation.z, sign * gq.z, 1e-5f);
        EXPECT_NEAR(rotation.w, sign * gq.w, 1e-5f);

        // GLM's own decomposition agrees on the scale.
        glm::vec3 gScale, gTranslation, gSkew;
        glm::vec4 gPerspective;
        glm::quat gRotation;
        ASSERT_TRUE(glm::decompose(g, gScale, gRotation, gTranslation, gSkew, gPerspective));
        EXPECT_NEAR(scale.x, gScale.x, 1e-4f * gs.x);
    }
}

TEST(MathDecompose, MirroringNegatesTheLargestScale)
{
    const Quat q = FromGlm(glm::angleAxis(0.6f, glm::normalize(glm::vec3(1, 2, 3))));
    const glm::mat4 g = Compose(Vector4(1, -3, 2, 1), q, Vector4(1, 2, 3, 1));
    Vector4 scale, translation;
    Quat rotation;
    ASSERT_TRUE(Matrix4::Decompose(scale, rotation, translation, FromGlm(g)));
    EXPECT_NEAR(scale.x, 1.0f, 1e-5f);
    EXPECT_NEAR(scale.y, -3.0f, 1e-5f);
    EXPECT_NEAR(scale.z, 2.0f, 1e-5f);
    ExpectRecomposes(g, scale, rotation, translation);
}

TEST(MathDecompose, ZeroScaleAxisIsRebuiltFromTheOthers)
{
    const Quat q = FromGlm(glm::angleAxis(1.1f, glm::normalize(glm::vec3(-2, 1, 0.5f))));
    const Vector4 cases[] = {{2, 0, 3, 1}, {0, 1, 2, 1}, {0, 0, 4, 1}, {0, 0, 0, 1}};
    for (const Vector4& s : cases) {
        const glm::mat4 g = Compose(s, q, Vector4(4, 5, 6, 1));
        Vector4 scale, translation;
        Quat rotation;
        ASSERT_TRUE(Matrix4::Decompose(scale, rotation, translation, FromGlm(g))) << s.x << s.y << s.z;
        const float length = glm::length(ToGlm(rotation));
        EXPECT_NEAR(length, 1.0f, 1e-5f);
        ExpectRecomposes(g, scale, rotation, translation);
    }
    // With only y zero (largest z, then x), the rebuilt y axis is z cross x: the rotation
    // comes back unchanged.
    const glm::mat4 g = Compose(Vector4(2, 0, 3, 1), q, Vector4(0, 0, 0, 1));
    Vector4 scale, translation;
    Quat rotation;
    ASSERT_TRUE(Matrix4::Decompose(scale, rotation, translation, FromGlm(g)));
    const float sign = glm::dot(ToGlm(rotation), ToGlm(q)) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(rotation.x, sign * q.x, 1e-5f);
    EXPECT_NEAR(rotation.w, sign * q.w, 1e-5f);
}

TEST(MathDecompose, ShearIsRefusedWithIdentityRotation)
{
    Matrix4 m;
    m(0, 1) = 1.0f; // x += y
    m.mColumns[3] = Vector4(7, 8, 9, 1);
    Vector4 scale, translation;
    Quat rotation(1, 2, 3, 4);
    EXPECT_FALSE(Matrix4::Decompose(scale, rotation, translation, m));
    EXPECT_EQ(rotation, Quat::Identity());
    EXPECT_EQ(translation, Vector4(7, 8, 9, 1));
    EXPECT_FLOAT_EQ(scale.y, std::sqrt(2.0f));
    EXPECT_EQ(scale.w, 1.0f);
}

TEST(MathDecompose, EveryBranchOfTheQuaternionExtractionIsExact)
{
    // Half turns about each axis drive the trace negative and pick x, y and z first.
    const glm::vec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
    for (const glm::vec3& axis : axes) {
        for (float angle : {3.1f, -2.9f, 0.3f}) {
            const glm::quat gq = glm::angleAxis(angle, glm::normalize(axis));
            Vector4 scale, translation;
            Quat rotation;
            ASSERT_TRUE(Matrix4::Decompose(scale, rotation, translation, FromGlm(glm::mat4_cast(gq))));
            const float sign = glm::dot(ToGlm(rotation), gq) < 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(rotation.x, sign * gq.x, 1e-5f);
            EXPECT_NEAR(rotation.y, sign * gq.y, 1e-5f);
            EXPECT_NEAR(rotation.z, sign * gq.z, 1e-5f);
            EXPECT_NEAR(rotation.w, sign * gq.w, 1e-5f);
        }
    }
}

} // namespace
} // namespace zq::math
