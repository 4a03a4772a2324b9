// Rays and their plane and box intersection tests.
#pragma once

#include "zq/math/AABB.h"
#include "zq/math/Matrix.h"
#include "zq/math/Vector.h"

namespace zq::math {

// A start point and a direction, kept as given (the direction is not normalised, so
// distances come out in units of its length).
struct Ray
{
    Vector4 mStart;
    Vector4 mDirection;

    Ray() = default;
    Ray(const Vector4& start, const Vector4& direction) : mStart(start), mDirection(direction) {}

    // Plane (a, b, c, d) with a*x + b*y + c*z + d >= 0 on its front. Only a ray running
    // into the front face hits: parallel or departing rays return false and leave
    // outPoint alone. The hit may lie behind the start (t < 0).
    bool IntersectPlane(const Vector4& plane, Vector4& outPoint) const;

    // Slab test against [tNear, tFar] along the ray. Axes whose direction component is
    // below 1e-4 in magnitude count as parallel: the start must then lie inside the slab.
    // On a hit, writes the entry distance to *outDistance when it is given.
    bool IntersectBox(const AABB& box, float* outDistance, float tNear, float tFar) const;
};

// Start as a point (translated), direction as a direction (not translated).
Ray TransformRay(const Matrix4& m, const Ray& ray);

} // namespace zq::math
