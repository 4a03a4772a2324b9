// Quaternion construction from Euler angles, back to Euler angles, and compressed-quaternion decoding.
#include "zq/math/Quat.h"

#include "zq/math/Trig.h"

#include <algorithm>
#include <cmath>

namespace zq::math {

Matrix3 Quat::ToMatrix3() const
{
    Matrix3 r;
    r(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    r(1, 0) = 2.0f * (x * y + w * z);
    r(2, 0) = 2.0f * (x * z - w * y);
    r(0, 1) = 2.0f * (x * y - w * z);
    r(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    r(2, 1) = 2.0f * (y * z + w * x);
    r(0, 2) = 2.0f * (x * z + w * y);
    r(1, 2) = 2.0f * (y * z - w * x);
    r(2, 2) = 1.0f - 2.0f * (x * x + y * y);
    return r;
}

Quat Quat::FromEulerAngles(float e0, float e1, float e2)
{
    float s, c;
    SinCos(-e0 * 0.5f, s, c);
    const Quat qy(0.0f, s, 0.0f, c);
    SinCos(-e1 * 0.5f, s, c);
    const Quat qx(s, 0.0f, 0.0f, c);
    SinCos(-e2 * 0.5f, s, c);
    const Quat qz(0.0f, 0.0f, s, c);
    return Identity() * qy * qx * qz;
}

Vector4 Quat::ToEulerAngles(const Quat& q)
{
    return Matrix3::ToEulerAngles(q.ToMatrix3());
}

namespace {

// Fills the three positions other than `omitted` in x, y, z, w order and rebuilds the
// omitted one. Corrupt input can make the sum exceed 1; the rebuilt component is then 0
// rather than NaN.
Quat FromSmallestThree(unsigned omitted, const float stored[3])
{
    float lanes[4];
    float sum = 0.0f;
    for (unsigned lane = 0, next = 0; lane < 4; ++lane) {
        if (lane == omitted)
            continue;
        lanes[lane] = stored[next++];
        sum += lanes[lane] * lanes[lane];
    }
    lanes[omitted] = std::sqrt(std::max(1.0f - sum, 0.0f));
    return {lanes[0], lanes[1], lanes[2], lanes[3]};
}

} // namespace

Quat Quat::DecodeSmallestThree32(uint32_t word)
{
    const float stored[3] = {
        static_cast<float>(word & 0x3FFu) * 0.001382418f - 0.70710677f,
        static_cast<float>((word >> 10) & 0x3FFu) * 0.001382418f - 0.70710677f,
        static_cast<float>((word >> 20) & 0x3FFu) * 0.001382418f - 0.70710677f,
    };
    return FromSmallestThree(word >> 30, stored);
}

Quat Quat::DecodeSmallestThree48(uint16_t w0, uint16_t w1, uint16_t w2)
{
    const float stored[3] = {
        static_cast<float>(w0 & 0x7FFFu) * 4.315969e-05f - 0.70710677f,
        static_cast<float>(w1 & 0x7FFFu) * 4.315969e-05f - 0.70710677f,
        static_cast<float>(w2 & 0x7FFFu) * 4.315969e-05f - 0.70710677f,
    };
    return FromSmallestThree(2u * (w0 >> 15) + (w1 >> 15), stored);
}

} // namespace zq::math
