// Tolerance compare of floats: an absolute difference or a distance in units in the last place.
#pragma once

namespace zq::math {

// True when |a - b| <= maxDiff, or when a and b have the same sign and lie at most
// maxUlps representable floats apart. Opposite signs fail the second test, so values
// straddling zero must be caught by maxDiff. A NaN is never almost equal to anything.
bool AlmostEqual(float a, float b, float maxDiff, int maxUlps);

} // namespace zq::math
