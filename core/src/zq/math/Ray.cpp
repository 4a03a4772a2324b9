// Ray intersection tests.
#include "zq/math/Ray.h"

#include <cmath>
#include <utility>

namespace zq::math {

bool Ray::IntersectPlane(const Vector4& plane, Vector4& outPoint) const
{
    const float denom = Vector4::Dot3(mDirection, plane);
    // The negated compare also refuses a NaN direction.
    if (!(denom < 0.0f))
        return false;
    const float t = (-plane.w - Vector4::Dot3(mStart, plane)) / denom;
    outPoint = mStart + mDirection * t;
    return true;
}

bool Ray::IntersectBox(const AABB& box, float* outDistance, float tNear, float tFar) const
{
    for (int axis = 0; axis < 3; ++axis) {
        const float start = mStart[axis];
        const float dir = mDirection[axis];
        const float lo = box.mMin[axis];
        const float hi = box.mMax[axis];
        if (std::fabs(dir) >= 0.0001f) {
            const float inv = 1.0f / dir;
            float t0 = (lo - start) * inv;
            float t1 = (hi - start) * inv;
            if (t0 > t1)
                std::swap(t0, t1);
            if (t0 > tNear)
                tNear = t0;
            if (t1 < tFar)
                tFar = t1;
            if (tNear > tFar)
                return false;
        } else if (!(lo <= start && start <= hi)) {
            return false;
        }
    }
    if (outDistance)
        *outDistance = tNear;
    return true;
}

Ray TransformRay(const Matrix4& m, const Ray& ray)
{
    return {m.TransformPoint(ray.mStart), m.TransformDirection(ray.mDirection)};
}

} // namespace zq::math
