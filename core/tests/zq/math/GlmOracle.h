// Conversions between the engine's math types and GLM, which the math tests use as a reference.
#pragma once

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "zq/math/Matrix.h"
#include "zq/math/Quat.h"
#include "zq/math/Vector.h"

namespace zq::math::test {

// Both are column-major with m[column][row].
inline Matrix4 FromGlm(const glm::mat4& g)
{
    Matrix4 m;
    for (int c = 0; c < 4; ++c)
        m.mColumns[c] = Vector4(g[c][0], g[c][1], g[c][2], g[c][3]);
    return m;
}

inline glm::mat4 ToGlm(const Matrix4& m)
{
    glm::mat4 g;
    for (int c = 0; c < 4; ++c)
        g[c] = glm::vec4(m.mColumns[c].x, m.mColumns[c].y, m.mColumns[c].z, m.mColumns[c].w);
    return g;
}

inline Matrix3 FromGlm(const glm::mat3& g)
{
    Matrix3 m;
    for (int c = 0; c < 3; ++c)
        m.mColumns[c] = Vector4(g[c][0], g[c][1], g[c][2], 0.0f);
    return m;
}

inline Quat FromGlm(const glm::quat& q)
{
    return {q.x, q.y, q.z, q.w};
}

inline glm::quat ToGlm(const Quat& q)
{
    return glm::quat(q.w, q.x, q.y, q.z);
}

inline glm::vec4 ToGlm(const Vector4& v)
{
    return {v.x, v.y, v.z, v.w};
}

} // namespace zq::math::test
