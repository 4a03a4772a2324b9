// Clipping of sprite quads to an axis-aligned rectangle.
#include "zq/ClipRectangle.h"

#include "zq/SpriteGraphics.h"

#include <algorithm>

namespace zq {

namespace {

using math::Vector2;
using math::Vector4;
using Vertex = SpriteGraphics::Vertex;
using VertexList = SpriteGraphics::VertexList;

enum class Side
{
    kLeft,
    kRight,
    kAbove,
    kBelow,
    kInside
};

Vertex Lerp(const Vertex& a, const Vertex& b, float t)
{
    return {a.mPosition + (b.mPosition - a.mPosition) * t, a.mTexCoord + (b.mTexCoord - a.mTexCoord) * t,
            a.mAttribute + (b.mAttribute - a.mAttribute) * t};
}

// One Sutherland-Hodgman pass: keeps the part of `in` where sign * (coordinate - bound) <= 0.
void ClipAgainst(const VertexList& in, VertexList& out, int axis, float bound, float sign)
{
    out.clear();
    if (in.empty())
        return;
    auto inside = [&](const Vertex& v) { return sign * (v.mPosition[axis] - bound) <= 0.0f; };
    const Vertex* prev = &in.back();
    bool prevInside = inside(*prev);
    for (const Vertex& cur : in) {
        const bool curInside = inside(cur);
        if (curInside != prevInside) {
            // Crossing: the denominator is non-zero because the two lie on opposite sides.
            const float t = (bound - prev->mPosition[axis]) / (cur.mPosition[axis] - prev->mPosition[axis]);
            out.push_back(Lerp(*prev, cur, t));
        }
        if (curInside)
            out.push_back(cur);
        prev = &cur;
        prevInside = curInside;
    }
}

void EmitQuad(SpriteGraphics& graphics, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d)
{
    const Vector4 positions[4] = {a.mPosition, b.mPosition, c.mPosition, d.mPosition};
    const Vector2 texCoords[4] = {a.mTexCoord, b.mTexCoord, c.mTexCoord, d.mTexCoord};
    const Vector2 attributes[4] = {a.mAttribute, b.mAttribute, c.mAttribute, d.mAttribute};
    graphics.AddQuad(positions, texCoords, attributes);
}

} // namespace

void ClipRectangle::ClipQuad(const Vector4 positions[4], const Vector2 texCoords[4], const Vector2 attributes[4],
                             SpriteGraphics& graphics) const
{
    // Also catches negative and NaN sizes, which would otherwise make the clamps below
    // ill-defined.
    if (!(mWidth > 0.0f && mHeight > 0.0f))
        return;

    const float left = mX;
    const float right = mX + mWidth;
    const float top = mY;
    const float bottom = mY + mHeight;

    int counts[5] = {};
    for (int i = 0; i < 4; ++i) {
        const Vector4& p = positions[i];
        Side side = Side::kInside;
        if (p.x < left)
            side = Side::kLeft;
        else if (p.x > right)
            side = Side::kRight;
        else if (p.y < top)
            side = Side::kAbove;
        else if (p.y > bottom)
            side = Side::kBelow;
        ++counts[static_cast<int>(side)];
    }
    for (Side side : {Side::kLeft, Side::kRight, Side::kAbove, Side::kBelow})
        if (counts[static_cast<int>(side)] == 4)
            return;
    if (counts[static_cast<int>(Side::kInside)] == 4) {
        graphics.AddQuad(positions, texCoords, attributes);
        return;
    }

    const Vector4& p0 = positions[0];
    const Vector4& p1 = positions[1];
    const Vector4& p2 = positions[2];
    const Vector4& p3 = positions[3];
    if (p0.x == p1.x && p2.x == p3.x && p0.y == p3.y && p1.y == p2.y) {
        // Axis-aligned: clamp the corners and slide the attributes along the quad's
        // gradients. A quad of zero extent on an axis has no gradient along it.
        const float spanX = p3.x - p0.x;
        const float spanY = p1.y - p0.y;
        const Vector2 texPerX = spanX != 0.0f ? (texCoords[3] - texCoords[0]) * (1.0f / spanX) : Vector2();
        const Vector2 texPerY = spanY != 0.0f ? (texCoords[1] - texCoords[0]) * (1.0f / spanY) : Vector2();
        const Vector2 attrPerX = spanX != 0.0f ? (attributes[3] - attributes[0]) * (1.0f / spanX) : Vector2();
        const Vector2 attrPerY = spanY != 0.0f ? (attributes[1] - attributes[0]) * (1.0f / spanY) : Vector2();

        Vector4 clampedPositions[4];
        Vector2 clampedTex[4];
        Vector2 clampedAttr[4];
        for (int i = 0; i < 4; ++i) {
            clampedPositions[i] = positions[i];
            clampedPositions[i].x = std::clamp(positions[i].x, left, right);
            clampedPositions[i].y = std::clamp(positions[i].y, top, bottom);
            const float dx = clampedPositions[i].x - positions[i].x;
            const float dy = clampedPositions[i].y - positions[i].y;
            clampedTex[i] = texCoords[i] + texPerX * dx + texPerY * dy;
            clampedAttr[i] = attributes[i] + attrPerX * dx + attrPerY * dy;
        }
        graphics.AddQuad(clampedPositions, clampedTex, clampedAttr);
        return;
    }

    VertexList& a = graphics.GetClipScratch(0);
    VertexList& b = graphics.GetClipScratch(1);
    a.clear();
    for (int i = 0; i < 4; ++i)
        a.push_back({positions[i], texCoords[i], attributes[i]});
    ClipAgainst(a, b, 0, right, 1.0f);
    ClipAgainst(b, a, 0, left, -1.0f);
    ClipAgainst(a, b, 1, top, -1.0f);
    ClipAgainst(b, a, 1, bottom, 1.0f);

    const size_t count = a.size();
    for (size_t i = 2; i < count; i += 2)
        EmitQuad(graphics, a[0], a[i - 1], a[i], i + 1 < count ? a[i + 1] : a[i]);
}

} // namespace zq
