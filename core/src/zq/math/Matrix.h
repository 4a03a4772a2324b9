// Column-major 3x3 and 4x4 float matrices; vectors are transformed as columns (M * v).
#pragma once

#include "zq/math/Vector.h"

namespace zq::math {

struct Quat;

// Three 16-byte column vectors; lane r of column c is the element in row r.
struct Matrix3
{
    Vector4 mColumns[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    float& operator()(int row, int column) { return mColumns[column][row]; }
    float operator()(int row, int column) const { return mColumns[column][row]; }

    static Matrix3 Identity() { return {}; }

    // Angles (x, y, z, 1) in radians with this == Ry(y) * Rx(x) * Rz(z). Near the poles
    // (|m(1,2)| >= 0.999) z is 0 and the remaining rotation goes into y.
    static Vector4 ToEulerAngles(const Matrix3& m);
};

// Four 16-byte column vectors; the translation is the fourth. Element i of the flat
// 16-float view is row i % 4 of column i / 4.
struct Matrix4
{
    Vector4 mColumns[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    float& operator()(int row, int column) { return mColumns[column][row]; }
    float operator()(int row, int column) const { return mColumns[column][row]; }
    const float* Data() const { return &mColumns[0].x; }

    static Matrix4 Identity() { return {}; }

    Vector4 GetRow(int row) const { return {mColumns[0][row], mColumns[1][row], mColumns[2][row], mColumns[3][row]}; }
    const Vector4& GetTranslation() const { return mColumns[3]; }

    Vector4 operator*(const Vector4& v) const
    {
        return mColumns[0] * v.x + mColumns[1] * v.y + mColumns[2] * v.z + mColumns[3] * v.w;
    }
    Matrix4 operator*(const Matrix4& o) const
    {
        Matrix4 r;
        for (int c = 0; c < 4; ++c)
            r.mColumns[c] = *this * o.mColumns[c];
        return r;
    }

    // Point (w taken as 1) and direction (w taken as 0) transforms.
    Vector4 TransformPoint(const Vector4& p) const { return *this * Vector4(p.x, p.y, p.z, 1.0f); }
    Vector4 TransformDirection(const Vector4& d) const { return *this * Vector4(d.x, d.y, d.z, 0.0f); }

    // Element-wise AlmostEqual (see Compare.h) over all 16 elements.
    static bool AlmostEqual(const Matrix4& m1, const Matrix4& m2, float maxDiff, int maxUlps);

    // Splits m into scale, rotation and translation. The translation is m's fourth column
    // whole; the scale is (|col0|, |col1|, |col2|, 1), with the largest one negated when m
    // mirrors. Degenerate axes (scale below 1e-4) are rebuilt from the others, so a zero
    // scale still yields a rotation. Returns false, with the identity rotation, when the
    // upper 3x3 is not a rotation times a scale (shear); scale and translation are still
    // written then.
    static bool Decompose(Vector4& outScale, Quat& outRotation, Vector4& outTranslation, const Matrix4& m);
};

} // namespace zq::math
