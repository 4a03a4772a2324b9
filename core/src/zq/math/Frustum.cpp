// Frustum plane extraction.
#include "zq/math/Frustum.h"

#include <cmath>

namespace zq {

namespace {

float Sign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

} // namespace

void Frustum::SetFromMatrix(const math::Matrix4& m)
{
    const math::Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    mPlanes[kNear] = r3 + r2;
    mPlanes[kLeft] = r3 + r0;
    mPlanes[kRight] = r3 - r0;
    mPlanes[kFar] = r3 - r2;
    mPlanes[kTop] = r3 - r1;
    mPlanes[kBottom] = r3 + r1;

    constexpr float kMinSquaredLength = 0x1p-63f;
    for (int i = 0; i < kPlaneCount; ++i) {
        math::Vector4& p = mPlanes[i];
        const float squared = math::Vector4::Dot3(p, p);
        if (squared >= kMinSquaredLength)
            p *= 1.0f / std::sqrt(squared);
        else
            p = math::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
        mSigns[i] = math::Vector4(Sign(p.x), Sign(p.y), Sign(p.z), 0.0f);
        mPositive[i][0] = p.x >= 0.0f ? 1u : 0u;
        mPositive[i][1] = p.y >= 0.0f ? 1u : 0u;
        mPositive[i][2] = p.z >= 0.0f ? 1u : 0u;
    }
}

} // namespace zq
