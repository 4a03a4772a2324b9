// Axis-aligned box operations.
#include "zq/math/AABB.h"

namespace zq::math {

void AABB::Merge(const AABB& other)
{
    if (!IsValid()) {
        *this = other;
        return;
    }
    mMin = Vector4::Min(mMin, other.mMin);
    mMax = Vector4::Max(mMax, other.mMax);
}

void AABB::Expand(float d)
{
    mMin -= Vector4(d);
    mMax += Vector4(d);
}

AABB AABB::Expanded(float d) const
{
    AABB copy = *this;
    copy.Expand(d);
    return copy;
}

void AABB::Scale(float s)
{
    const Vector4 centre = GetCenter();
    const Vector4 half = GetHalfExtents() * s;
    mMin = centre - half;
    mMax = centre + half;
}

} // namespace zq::math
