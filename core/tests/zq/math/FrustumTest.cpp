// Tests for frustum plane extraction, checked against clip-space containment from GLM matrices.
#include "zq/math/Frustum.h"

#include "GlmOracle.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <random>

namespace zq {
namespace {

using math::Vector4;

TEST(Frustum, IdentityMatrixGivesTheUnitClipCube)
{
    Frustum f;
    f.SetFromMatrix(math::Matrix4::Identity());
    const Vector4 expected[] = {
        {0, 0, 1, 1},  // near: z >= -1
        {1, 0, 0, 1},  // left: x >= -1
        {-1, 0, 0, 1}, // right: x <= 1
        {0, 0, -1, 1}, // far: z <= 1
        {0, -1, 0, 1}, // top: y <= 1
        {0, 1, 0, 1},  // bottom: y >= -1
    };
    for (int i = 0; i < Frustum::kPlaneCount; ++i) {
        EXPECT_EQ(f.mPlanes[i], expected[i]) << i;
        const Vector4& p = expected[i];
        EXPECT_EQ(f.mSigns[i], Vector4(p.x, p.y, p.z, 0)) << i; // components are -1, 0 or 1 here
        EXPECT_EQ(f.mPositive[i][0], p.x >= 0 ? 1u : 0u);
        EXPECT_EQ(f.mPositive[i][1], p.y >= 0 ? 1u : 0u);
        EXPECT_EQ(f.mPositive[i][2], p.z >= 0 ? 1u : 0u);
    }
}

TEST(Frustum, PlanesAreNormalisedAndDegenerateOnesHoldEverything)
{
    math::Matrix4 m = math::Matrix4::Identity();
    m(0, 0) = 4.0f; // left/right normals of length 4 before normalising
    m(1, 1) = 0.0f; // top/bottom degenerate: row 1 is zero, planes are row 3 alone
    Frustum f;
    f.SetFromMatrix(m);
    EXPECT_FLOAT_EQ(f.mPlanes[Frustum::kLeft].x, 1.0f);
    EXPECT_FLOAT_EQ(f.mPlanes[Frustum::kLeft].w, 0.25f);
    EXPECT_EQ(f.mPlanes[Frustum::kTop], Vector4(0, 0, 0, 1));
    EXPECT_EQ(f.mPlanes[Frustum::kBottom], Vector4(0, 0, 0, 1));
    EXPECT_EQ(f.mSigns[Frustum::kTop], Vector4(0, 0, 0, 0));
}

TEST(Frustum, ContainmentAgreesWithClipSpaceForAPerspectiveCamera)
{
    const glm::mat4 proj = glm::perspective(0.9f, 1.5f, 0.5f, 50.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(3, 4, 10), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0));
    const glm::mat4 viewProj = proj * view;
    Frustum f;
    f.SetFromMatrix(math::test::FromGlm(viewProj));

    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-40.0f, 40.0f);
    int inside = 0;
    for (int i = 0; i < 5000; ++i) {
        const glm::vec4 p(u(rng), u(rng), u(rng), 1.0f);
        const glm::vec4 clip = viewProj * p;
        const bool clipInside =
            clip.w > 0 && std::abs(clip.x) <= clip.w && std::abs(clip.y) <= clip.w && std::abs(clip.z) <= clip.w;
        // Points within float noise of a plane may go either way.
        float nearest = 1e30f;
        bool planesInside = true;
        for (const Vector4& plane : f.mPlanes) {
            const float d = plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
            nearest = std::min(nearest, std::abs(d));
            planesInside = planesInside && d >= 0.0f;
        }
        if (nearest < 1e-3f)
            continue;
        EXPECT_EQ(planesInside, clipInside) << p.x << "," << p.y << "," << p.z;
        inside += clipInside;
    }
    EXPECT_GT(inside, 50); // the sample really tested both sides
}

} // namespace
} // namespace zq
