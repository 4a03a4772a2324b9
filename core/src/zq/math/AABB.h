// Axis-aligned bounding boxes over 4-float vectors.
#pragma once

#include "zq/math/Vector.h"

#include <cfloat>

namespace zq::math {

// Geometric tests use x, y and z; Merge and Expand carry the w lanes along. The empty box
// (min +FLT_MAX, max -FLT_MAX in every lane) is invalid, so merging into it copies the
// other box.
struct AABB
{
    Vector4 mMin{FLT_MAX};
    Vector4 mMax{-FLT_MAX};

    AABB() = default;
    AABB(const Vector4& min, const Vector4& max) : mMin(min), mMax(max) {}

    void SetEmpty() { *this = AABB(); }

    // min <= max in x, y and z; a NaN there makes the box invalid.
    bool IsValid() const { return mMin.x <= mMax.x && mMin.y <= mMax.y && mMin.z <= mMax.z; }

    void Merge(const AABB& other);
    void Expand(float d);
    AABB Expanded(float d) const;
    // Keeps the centre and multiplies the half extents by s.
    void Scale(float s);

    Vector4 GetCenter() const { return (mMin + mMax) * 0.5f; }
    Vector4 GetHalfExtents() const { return (mMax - mMin) * 0.5f; }
};

} // namespace zq::math
