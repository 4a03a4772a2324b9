// Rotation quaternions (x, y, z, w): Euler conversions and the compressed encodings of animation data.
#pragma once

#include "zq/math/Matrix.h"
#include "zq/math/Vector.h"

#include <cstdint>

namespace zq::math {

struct alignas(16) Quat
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quat Identity() { return {}; }

    // Hamilton product: (a * b) rotates by b first, then by a.
    constexpr Quat operator*(const Quat& b) const
    {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    constexpr bool operator==(const Quat&) const = default;

    // The rotation matrix of a unit quaternion, column-vector convention.
    Matrix3 ToMatrix3() const;

    // qY(e0) * qX(e1) * qZ(e2), where each factor turns by the negated angle about its
    // axis; built with the engine's Sin/Cos so results match animation data bit for bit.
    static Quat FromEulerAngles(float e0, float e1, float e2);

    // (x, y, z, 1) with q's rotation == Ry(y) * Rx(x) * Rz(z); see Matrix3::ToEulerAngles.
    static Vector4 ToEulerAngles(const Quat& q);

    // "Smallest three" encodings: three stored components in [-1/sqrt2, 1/sqrt2] and the
    // index (0 x .. 3 w) of the omitted largest one, rebuilt as non-negative. The 32-bit
    // word holds 10 bits per component and the index in bits 30-31; the 48-bit form holds
    // 15 bits per word and the index in bit 15 of the first (high) and second (low) words.
    static Quat DecodeSmallestThree32(uint32_t word);
    static Quat DecodeSmallestThree48(uint16_t w0, uint16_t w1, uint16_t w2);
};

} // namespace zq::math
