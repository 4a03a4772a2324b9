// Engine sine, cosine and arc polynomials.
#include "zq/math/Trig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zq::math {

void SinCos(float x, float& outSin, float& outCos)
{
    // Reduce by the nearest whole turn (halves away from zero), then fold into
    // [-pi/2, pi/2], where the cosine flips sign.
    const int32_t k = static_cast<int32_t>(x * 0.159154937f + (x < 0.0f ? -0.5f : 0.5f));
    float y = x + static_cast<float>(k) * -kTwoPi;
    float sign = 1.0f;
    if (y > kHalfPi) {
        y = kPi - y;
        sign = -1.0f;
    } else if (y < -kHalfPi) {
        y = -kPi - y;
        sign = -1.0f;
    }
    const float u = y * y;
    const float p =
        (((-2.3889859e-08f * u + 2.75255616e-06f) * u - 0.000198408743f) * u + 0.00833333097f) * u - 0.166666672f;
    const float q = (((-2.60516146e-07f * u + 2.47604949e-05f) * u - 0.00138883782f) * u + 0.0416666381f) * u - 0.5f;
    outSin = y + y * u * p;
    outCos = sign + sign * u * q;
}

float Sin(float x)
{
    float s, c;
    SinCos(x, s, c);
    return s;
}

float Cos(float x)
{
    float s, c;
    SinCos(x, s, c);
    return c;
}

float AcosAbs(float v)
{
    const float a = std::min(std::fabs(v), 1.0f);
    const float poly =
        1.5707963f + a * (-0.2145988f +
                          a * (0.08897899f +
                               a * (-0.050174303f +
                                    a * (0.03089188f + a * (-0.017088126f + a * (0.00667009f + a * -0.0012624911f))))));
    return std::sqrt(std::max(1.0f - a, 0.0f)) * poly;
}

float Asin(float v)
{
    // pi/2 as the polynomial's own leading term, so that Asin(0) is exactly 0.
    const float r = 1.5707963f - AcosAbs(v);
    return v < 0.0f ? -r : r;
}

} // namespace zq::math
