// The engine's own sine, cosine and arc functions: fixed polynomials, so results do not depend on the C library.
#pragma once

namespace zq::math {

inline constexpr float kPi = 3.14159274f;
inline constexpr float kHalfPi = 1.57079637f;
inline constexpr float kTwoPi = 6.28318548f;

// Any finite angle in radians; the argument is reduced to [-pi, pi] first, so accuracy
// falls off only for very large angles. Both come from one reduction; SinCos returns
// them together.
float Sin(float x);
float Cos(float x);
void SinCos(float x, float& outSin, float& outCos);

// Arc cosine of |v| for v in [-1, 1] (Abramowitz and Stegun's seven-term polynomial,
// absolute error below 2e-8 before rounding); values outside are clamped.
float AcosAbs(float v);
// Arc sine as +-(pi/2 - AcosAbs(v)), sign of v.
float Asin(float v);

} // namespace zq::math
