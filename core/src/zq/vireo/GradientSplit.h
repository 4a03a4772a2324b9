// Cutting sprite quads at the two ends of a linear gradient so that per-vertex gradient colours are exact.
#pragma once

#include "zq/SpriteGraphics.h"
#include "zq/math/Vector.h"

namespace zq::vireo {

// The gradient's two end points, its axis A - B and the cut direction perpendicular to it.
struct GradientLine
{
    math::Vector2 mStart;
    math::Vector2 mEnd;
    math::Vector2 mAxis;
    math::Vector2 mCut;
};

void SetGradientLine(GradientLine& line, const math::Vector2& start, const math::Vector2& end);

// One Sutherland-Hodgman step: `dst` receives the part of the convex polygon `src` with
// (v - point) . normal < 0; crossing vertices interpolate every component at the same t.
// Fewer than 3 source vertices give nothing.
void ClipPolygonToLine(const SpriteGraphics::VertexList& src, SpriteGraphics::VertexList& dst,
                       const math::Vector2& point, const math::Vector2& normal, const math::Vector2& cut);

// Appends a convex polygon as quads (a fan over its first vertex); a piece of three vertices
// becomes one quad whose last vertex repeats.
void EmitPolygonAsQuads(const SpriteGraphics::VertexList& polygon, SpriteGraphics& graphics);

// Cuts a quad (corners in the sprite renderer's order) into the parts before the start, after
// the end and between the two lines, and appends each non-empty part. Works in the sprite
// renderer's clip scratch lists.
void SplitQuadByGradient(const GradientLine& line, const math::Vector4 positions[4], const math::Vector2 texCoords[4],
                         const math::Vector2 attributes[4], SpriteGraphics& graphics);

} // namespace zq::vireo
