// Tests for screen/world projection and vector angles.
#include "zq/math/Projection.h"

#include "GlmOracle.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <random>

namespace zq::math {
namespace {

using test::FromGlm;

struct Camera
{
    glm::mat4 proj = glm::perspective(1.0f, 640.0f / 480.0f, 0.1f, 100.0f);
    glm::mat4 world = glm::inverse(glm::lookAt(glm::vec3(2, 3, 5), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
    glm::mat4 view = glm::inverse(world);
};

TEST(MathProjection, ScreenCentreLooksAlongTheCameraForwardAxis)
{
    const Camera cam;
    const Ray ray = ScreenToWorldRay(640, 480, FromGlm(glm::inverse(cam.proj)), FromGlm(cam.world), 320.0f, 240.0f);
    EXPECT_EQ(ray.mStart, Vector4(cam.world[3].x, cam.world[3].y, cam.world[3].z, cam.world[3].w));
    const glm::vec3 forward = -glm::normalize(glm::vec3(cam.world[2])); // the camera looks down -z
    EXPECT_NEAR(ray.mDirection.x, forward.x, 1e-5f);
    EXPECT_NEAR(ray.mDirection.y, forward.y, 1e-5f);
    EXPECT_NEAR(ray.mDirection.z, forward.z, 1e-5f);
    EXPECT_NEAR(ray.mDirection.Length3(), 1.0f, 1e-6f);
}

TEST(MathProjection, WorldToScreenMatchesGlmProjectWithYDown)
{
    const Camera cam;
    const glm::vec4 viewport(0, 0, 640, 480);
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    for (int i = 0; i < 100; ++i) {
        const glm::vec3 p(u(rng), u(rng), u(rng));
        const Vector4 screen = WorldToScreen(Vector4(p.x, p.y, p.z, 0), 640, 480, FromGlm(cam.proj * cam.view));
        const glm::vec3 expected = glm::projectNO(p, cam.view, cam.proj, viewport);
        EXPECT_NEAR(screen.x, expected.x, 2e-3f);
        EXPECT_NEAR(screen.y, 480.0f - expected.y, 2e-3f);
        EXPECT_NEAR(screen.z, (cam.proj * cam.view * glm::vec4(p, 1)).z, 1e-4f); // clip z, not divided
        EXPECT_EQ(screen.w, 1.0f);
    }
}

TEST(MathProjection, PickingRayPassesThroughTheProjectedPoint)
{
    const Camera cam;
    const Matrix4 viewProj = FromGlm(cam.proj * cam.view);
    const Vector4 target(0.5f, -0.25f, 1.0f, 1.0f);
    const Vector4 screen = WorldToScreen(target, 640, 480, viewProj);
    const Ray ray = ScreenToWorldRay(640, 480, FromGlm(glm::inverse(cam.proj)), FromGlm(cam.world), screen.x, screen.y);
    const Vector4 toTarget = target - ray.mStart;
    const Vector3 offset = Vector3::Cross(Vector3(ray.mDirection), Vector3(toTarget));
    EXPECT_NEAR(offset.Length(), 0.0f, 1e-4f); // the target lies on the ray
    EXPECT_GT(Vector4::Dot3(toTarget, ray.mDirection), 0.0f);
}

TEST(MathVector, AngleBetweenTracksTheCLibrary)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int i = 0; i < 1000; ++i) {
        const Vector3 a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
        const double c = Vector3::Dot(a, b) / (double{a.Length()} * b.Length());
        ASSERT_NEAR(Vector3::AngleBetween(a, b), std::acos(c), 2e-5) << i;
    }
    EXPECT_NEAR(Vector3::AngleBetween({1, 0, 0}, {-1, 0, 0}), 3.14159265f, 1e-6f);
    EXPECT_EQ(Vector3::AngleBetween({1, 0, 0}, {5, 0, 0}), 0.0f);
    EXPECT_NEAR(Vector3::AngleBetween({0, 0, 0}, {1, 0, 0}), 1.5707963f, 1e-6f);
}

} // namespace
} // namespace zq::math
