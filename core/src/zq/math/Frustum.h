// View frustum planes extracted from a view-projection matrix, for culling.
#pragma once

#include "zq/math/Matrix.h"
#include "zq/math/Vector.h"

#include <cstdint>

namespace zq {

// Six planes (a, b, c, d) with a*x + b*y + c*z + d >= 0 inside, in the order near, left,
// right, far, top, bottom for clip space with -w <= z <= w. Beside each plane are the
// signs of its normal and, per axis, whether the normal component is non-negative: the
// corner of a box furthest along the normal, which culling tests first.
struct Frustum
{
    enum PlaneIndex
    {
        kNear,
        kLeft,
        kRight,
        kFar,
        kTop,
        kBottom,
        kPlaneCount
    };

    math::Vector4 mPlanes[kPlaneCount];
    math::Vector4 mSigns[kPlaneCount];
    uint32_t mPositive[kPlaneCount][3] = {};

    // Planes are normalised so that plane . (p, 1) is a distance; a plane whose normal is
    // (nearly) zero becomes (0, 0, 0, 1), which holds every point inside.
    void SetFromMatrix(const math::Matrix4& viewProjection);
};

} // namespace zq
