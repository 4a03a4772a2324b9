// Matrix Euler extraction, tolerance compare and scale/rotation/translation decomposition.
#include "zq/math/Matrix.h"

#include "zq/math/Compare.h"
#include "zq/math/Quat.h"
#include "zq/math/Trig.h"

#include <cmath>

namespace zq::math {

Vector4 Matrix3::ToEulerAngles(const Matrix3& m)
{
    const float r12 = m(1, 2);
    if (r12 >= 0.999f)
        return {-kHalfPi, std::atan2(-m(0, 1), m(0, 0)), 0.0f, 1.0f};
    if (r12 <= -0.999f)
        return {kHalfPi, std::atan2(m(0, 1), m(0, 0)), 0.0f, 1.0f};
    return {-Asin(r12), std::atan2(m(0, 2), m(2, 2)), std::atan2(m(1, 0), m(1, 1)), 1.0f};
}

bool Matrix4::AlmostEqual(const Matrix4& m1, const Matrix4& m2, float maxDiff, int maxUlps)
{
    for (int i = 0; i < 16; ++i) {
        if (!math::AlmostEqual(m1.Data()[i], m2.Data()[i], maxDiff, maxUlps))
            return false;
    }
    return true;
}

namespace {

constexpr float kDecomposeEpsilon = 0.0001f;

Vector3 Normalized(const Vector3& v)
{
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Unit quaternion of a rotation matrix given by its columns, trace method: start from
// the largest of w, x, y, z so the divisor is never small.
Quat QuatFromRotationColumns(const Vector3 axes[3])
{
    auto r = [&](int row, int column) { return axes[column][row]; };
    const float trace = r(0, 0) + r(1, 1) + r(2, 2);
    Quat q;
    if (trace >= 0.0f) {
        const float s = std::sqrt(1.0f + trace) * 2.0f; // 4w
        q.w = 0.25f * s;
        q.x = (r(2, 1) - r(1, 2)) / s;
        q.y = (r(0, 2) - r(2, 0)) / s;
        q.z = (r(1, 0) - r(0, 1)) / s;
    } else if (r(2, 2) > r(0, 0) && r(2, 2) > r(1, 1)) {
        const float s = std::sqrt(1.0f - r(0, 0) - r(1, 1) + r(2, 2)) * 2.0f; // 4z
        q.z = 0.25f * s;
        q.x = (r(0, 2) + r(2, 0)) / s;
        q.y = (r(1, 2) + r(2, 1)) / s;
        q.w = (r(1, 0) - r(0, 1)) / s;
    } else if (r(1, 1) > r(0, 0)) {
        const float s = std::sqrt(1.0f - r(0, 0) + r(1, 1) - r(2, 2)) * 2.0f; // 4y
        q.y = 0.25f * s;
        q.x = (r(0, 1) + r(1, 0)) / s;
        q.z = (r(1, 2) + r(2, 1)) / s;
        q.w = (r(0, 2) - r(2, 0)) / s;
    } else {
        const float s = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0f; // 4x
        q.x = 0.25f * s;
        q.y = (r(0, 1) + r(1, 0)) / s;
        q.z = (r(0, 2) + r(2, 0)) / s;
        q.w = (r(2, 1) - r(1, 2)) / s;
    }
    return q;
}

} // namespace

bool Matrix4::Decompose(Vector4& outScale, Quat& outRotation, Vector4& outTranslation, const Matrix4& m)
{
    static const Vector3 kCanonical[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    outTranslation = m.mColumns[3];

    Vector3 axes[3];
    float scales[3];
    for (int i = 0; i < 3; ++i) {
        const Vector4& c = m.mColumns[i];
        axes[i] = Vector3(c.x, c.y, c.z);
        scales[i] = axes[i].Length();
    }

    // Rank the axes by scale, largest first; ties keep axis order.
    int a = 0, b = 1, c = 2;
    if (scales[a] < scales[b])
        std::swap(a, b);
    if (scales[b] < scales[c])
        std::swap(b, c);
    if (scales[a] < scales[b])
        std::swap(a, b);

    if (scales[a] < kDecomposeEpsilon)
        axes[a] = kCanonical[a];
    axes[a] = Normalized(axes[a]);

    if (scales[b] < kDecomposeEpsilon) {
        // Any direction perpendicular to axis a will do; crossing with the canonical axis
        // it is least aligned with keeps the result well conditioned.
        const float ax = std::fabs(axes[a].x), ay = std::fabs(axes[a].y), az = std::fabs(axes[a].z);
        const int least = (ax <= ay && ax <= az) ? 0 : (ay <= az ? 1 : 2);
        axes[b] = Vector3::Cross(axes[a], kCanonical[least]);
    }
    axes[b] = Normalized(axes[b]);

    if (scales[c] < kDecomposeEpsilon)
        axes[c] = Vector3::Cross(axes[a], axes[b]);
    axes[c] = Normalized(axes[c]);

    float det = Vector3::Dot(axes[0], Vector3::Cross(axes[1], axes[2]));
    if (det < 0.0f) {
        scales[a] = -scales[a];
        axes[a] = -axes[a];
        det = -det;
    }
    outScale = Vector4(scales[0], scales[1], scales[2], 1.0f);

    const float off = det - 1.0f;
    if (off * off > kDecomposeEpsilon) {
        outRotation = Quat::Identity();
        return false;
    }
    outRotation = QuatFromRotationColumns(axes);
    return true;
}

} // namespace zq::math
