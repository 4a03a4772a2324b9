// Tests for ray/plane and ray/box intersection and ray transforms.
#include "zq/math/Ray.h"

#include "GlmOracle.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cfloat>

namespace zq::math {
namespace {

const AABB kUnitBox(Vector4(-1, -1, -1, 0), Vector4(1, 1, 1, 0));

TEST(MathRay, IntersectBoxHandMadeCases)
{
    struct Case
    {
        Vector4 start, direction;
        bool hit;
        float distance;
    } cases[] = {
        {{-5, 0, 0, 1}, {1, 0, 0, 0}, true, 4.0f},         // straight in along x
        {{-5, 0, 0, 1}, {2, 0, 0, 0}, true, 2.0f},         // distance in units of the direction
        {{5, 0, 0, 1}, {-1, 0, 0, 0}, true, 4.0f},         // from the other side
        {{-5, 2, 0, 1}, {1, 0, 0, 0}, false, 0.0f},        // start's y outside, x parallel to nothing
        {{-5, 0, 0, 1}, {1, 0.00005f, 0, 0}, true, 4.0f},  // tiny y counts as parallel, inside
        {{-5, 1.5f, 0, 1}, {1, 0.00005f, 0, 0}, false, 0}, // ...and with the start's y outside, fails
        {{-5, 1.5f, 0, 1}, {1, -0.2f, 0, 0}, true, 4.0f},  // slanted down into the x face
        {{-5, -5, -5, 1}, {1, 1, 1, 0}, true, 4.0f},       // diagonal to the corner
        {{-5, 0, 0, 1}, {0, 1, 0, 0}, false, 0.0f},        // passes by
        {{0, 0, 0, 1}, {1, 0, 0, 0}, true, -1.0f},         // starts inside: entry is behind
    };
    for (const Case& c : cases) {
        float distance = 123.0f;
        const bool hit = Ray(c.start, c.direction).IntersectBox(kUnitBox, &distance, -FLT_MAX, FLT_MAX);
        EXPECT_EQ(hit, c.hit) << c.start.x << "," << c.start.y << " dir " << c.direction.x << "," << c.direction.y;
        if (hit)
            EXPECT_FLOAT_EQ(distance, c.distance);
        else
            EXPECT_EQ(distance, 123.0f);
    }
}

TEST(MathRay, IntersectBoxHonoursTheGivenInterval)
{
    const Ray ray(Vector4(-5, 0, 0, 1), Vector4(1, 0, 0, 0));
    float distance = 0.0f;
    EXPECT_FALSE(ray.IntersectBox(kUnitBox, &distance, 0.0f, 3.0f)); // box starts at 4
    EXPECT_TRUE(ray.IntersectBox(kUnitBox, &distance, 0.0f, 4.5f));
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_TRUE(ray.IntersectBox(kUnitBox, &distance, 5.0f, 100.0f)); // starting inside the box
    EXPECT_FLOAT_EQ(distance, 5.0f);
    EXPECT_FALSE(ray.IntersectBox(kUnitBox, nullptr, 6.5f, 100.0f));
    EXPECT_TRUE(ray.IntersectBox(kUnitBox, nullptr, 0.0f, 100.0f)); // no output wanted

    // Parallel on y with the start outside fails whatever the interval.
    const Ray off(Vector4(-5, 3, 0, 1), Vector4(1, 0, 0, 0));
    EXPECT_FALSE(off.IntersectBox(kUnitBox, nullptr, -FLT_MAX, FLT_MAX));
    EXPECT_FALSE(off.IntersectBox(kUnitBox, nullptr, 4.0f, 4.0f));
}

TEST(MathRay, IntersectPlaneOnlyHitsTheFrontFace)
{
    const Vector4 floor(0, 1, 0, -2); // y >= 2 is the front
    Vector4 point(9, 9, 9, 9);

    EXPECT_TRUE(Ray(Vector4(1, 5, 3, 1), Vector4(0, -2, 0, 0)).IntersectPlane(floor, point));
    EXPECT_FLOAT_EQ(point.x, 1.0f);
    EXPECT_FLOAT_EQ(point.y, 2.0f);
    EXPECT_FLOAT_EQ(point.z, 3.0f);
    EXPECT_FLOAT_EQ(point.w, 1.0f); // all four lanes follow start + t * direction

    EXPECT_TRUE(Ray(Vector4(0, 5, 0, 1), Vector4(1, -1, 0, 0)).IntersectPlane(floor, point));
    EXPECT_FLOAT_EQ(point.x, 3.0f);
    EXPECT_FLOAT_EQ(point.y, 2.0f);

    point = Vector4(9, 9, 9, 9);
    EXPECT_FALSE(Ray(Vector4(0, 5, 0, 1), Vector4(1, 0, 0, 0)).IntersectPlane(floor, point));  // parallel
    EXPECT_FALSE(Ray(Vector4(0, 5, 0, 1), Vector4(0, 1, 0, 0)).IntersectPlane(floor, point));  // away
    EXPECT_FALSE(Ray(Vector4(0, -5, 0, 1), Vector4(0, 1, 0, 0)).IntersectPlane(floor, point)); // from behind
    EXPECT_EQ(point, Vector4(9, 9, 9, 9));
}

TEST(MathRay, TransformRayTranslatesOnlyTheStart)
{
    const glm::mat4 g = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), 0.8f, glm::vec3(0, 1, 1)) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(2, 2, 2));
    const Ray ray(Vector4(1, -1, 0.5f, 7), Vector4(0.25f, 1, -2, 7)); // w lanes are replaced
    const Ray out = TransformRay(test::FromGlm(g), ray);
    const glm::vec4 start = g * glm::vec4(1, -1, 0.5f, 1);
    const glm::vec4 dir = g * glm::vec4(0.25f, 1, -2, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(out.mStart[i], start[i], 1e-5f);
        EXPECT_NEAR(out.mDirection[i], dir[i], 1e-5f);
    }
}

} // namespace
} // namespace zq::math
