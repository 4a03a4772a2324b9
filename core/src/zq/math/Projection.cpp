// Screen/world projection.
#include "zq/math/Projection.h"

namespace zq::math {

Ray ScreenToWorldRay(float viewportWidth, float viewportHeight, const Matrix4& inverseProjection,
                     const Matrix4& cameraWorld, float screenX, float screenY)
{
    const Vector4 ndc(2.0f * screenX / viewportWidth - 1.0f, -(2.0f * screenY / viewportHeight - 1.0f), 0.9f, 1.0f);
    Vector4 view = inverseProjection * ndc;
    view = view / view.w;
    Vector4 world = cameraWorld.TransformPoint(view);
    world = world / world.w;

    const Vector4& start = cameraWorld.GetTranslation();
    Vector4 direction = world - start;
    direction = direction / direction.Length3();
    return {start, direction};
}

Vector4 WorldToScreen(const Vector4& point, float viewportWidth, float viewportHeight, const Matrix4& viewProjection)
{
    const Vector4 clip = viewProjection.TransformPoint(point);
    return {viewportWidth * (1.0f + clip.x / clip.w) * 0.5f, viewportHeight * (1.0f - clip.y / clip.w) * 0.5f, clip.z,
            1.0f};
}

} // namespace zq::math
