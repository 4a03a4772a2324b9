// Float tolerance compare.
#include "zq/math/Compare.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zq::math {

bool AlmostEqual(float a, float b, float maxDiff, int maxUlps)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    if (std::fabs(a - b) <= maxDiff)
        return true;
    if (std::signbit(a) != std::signbit(b))
        return false;
    const int64_t ulps = int64_t{std::bit_cast<int32_t>(a)} - int64_t{std::bit_cast<int32_t>(b)};
    return std::llabs(ulps) <= maxUlps;
}

} // namespace zq::math
