// Conversions between screen pixels and world space for picking and overlays.
#pragma once

#include "zq/math/Matrix.h"
#include "zq/math/Ray.h"
#include "zq/math/Vector.h"

namespace zq::math {

// Screen pixels have y growing downwards; the viewport size must be non-zero.
// The ray starts at the camera's position (the world matrix's translation) and points
// through the screen point at depth 0.9 of normalised device space; its direction has
// unit length.
Ray ScreenToWorldRay(float viewportWidth, float viewportHeight, const Matrix4& inverseProjection,
                     const Matrix4& cameraWorld, float screenX, float screenY);

// (pixel x, pixel y, clip z, 1). z is not divided by w and points behind the camera are
// not rejected: callers check z (or w) themselves.
Vector4 WorldToScreen(const Vector4& point, float viewportWidth, float viewportHeight, const Matrix4& viewProjection);

} // namespace zq::math
