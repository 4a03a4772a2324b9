// Vector operations that go through the engine's arc polynomials.
#include "zq/math/Vector.h"
#include "zq/math/Trig.h"

#include <algorithm>

namespace zq::math {

float Vector3::AngleBetween(const Vector3& a, const Vector3& b)
{
    const float product = Dot(a, a) * Dot(b, b);
    const float divisor = product == 0.0f ? 1.0f : std::sqrt(product);
    const float c = std::clamp(Dot(a, b) / divisor, -1.0f, 1.0f);
    const float angle = AcosAbs(c);
    return c < 0.0f ? kPi - angle : angle;
}

} // namespace zq::math
