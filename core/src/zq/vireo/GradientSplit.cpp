// Gradient quad splitting: the line record, one clip step against a line, and re-emission as quads.
#include "zq/vireo/GradientSplit.h"

namespace zq::vireo {
namespace {

using Vertex = SpriteGraphics::Vertex;

float Side(const Vertex& v, const math::Vector2& point, const math::Vector2& normal)
{
    return (v.mPosition.x - point.x) * normal.x + (v.mPosition.y - point.y) * normal.y;
}

float Cross(float ax, float ay, const math::Vector2& cut)
{
    return ax * cut.y - ay * cut.x;
}

Vertex Crossing(const Vertex& q, const Vertex& p, const math::Vector2& point, const math::Vector2& cut)
{
    const float t = -Cross(q.mPosition.x - point.x, q.mPosition.y - point.y, cut) /
                    Cross(p.mPosition.x - q.mPosition.x, p.mPosition.y - q.mPosition.y, cut);
    auto lerp = [t](float a, float b) { return a + (b - a) * t; };
    Vertex v;
    v.mPosition = {lerp(q.mPosition.x, p.mPosition.x), lerp(q.mPosition.y, p.mPosition.y),
                   lerp(q.mPosition.z, p.mPosition.z), lerp(q.mPosition.w, p.mPosition.w)};
    v.mTexCoord = {lerp(q.mTexCoord.x, p.mTexCoord.x), lerp(q.mTexCoord.y, p.mTexCoord.y)};
    v.mAttribute = {lerp(q.mAttribute.x, p.mAttribute.x), lerp(q.mAttribute.y, p.mAttribute.y)};
    return v;
}

// Grows a work list by doubling so that steady drawing allocates nothing.
void Reserve(SpriteGraphics::VertexList& list, size_t count)
{
    if (list.capacity() < count) {
        size_t capacity = list.capacity() == 0 ? 1 : list.capacity();
        while (capacity < count) {
            capacity *= 2;
        }
        list.reserve(capacity);
    }
}

} // namespace

void SetGradientLine(GradientLine& line, const math::Vector2& start, const math::Vector2& end)
{
    line.mStart = start;
    line.mEnd = end;
    line.mAxis = {start.x - end.x, start.y - end.y};
    line.mCut = {line.mAxis.y, -line.mAxis.x};
}

void ClipPolygonToLine(const SpriteGraphics::VertexList& src, SpriteGraphics::VertexList& dst,
                       const math::Vector2& point, const math::Vector2& normal, const math::Vector2& cut)
{
    dst.clear();
    if (src.size() < 3) {
        return;
    }
    // A convex polygon gains at most one vertex per clip.
    Reserve(dst, src.size() + 1);
    const Vertex* q = &src.back();
    for (const Vertex& p : src) {
        const bool pInside = Side(p, point, normal) < 0.0f;
        const bool qInside = Side(*q, point, normal) < 0.0f;
        if (pInside != qInside) {
            dst.push_back(Crossing(*q, p, point, cut));
        }
        if (pInside) {
            dst.push_back(p);
        }
        q = &p;
    }
}

void EmitPolygonAsQuads(const SpriteGraphics::VertexList& polygon, SpriteGraphics& graphics)
{
    const size_t count = polygon.size();
    for (size_t i = 2; i < count; i += 2) {
        const Vertex* corners[4] = {&polygon[0], &polygon[i - 1], &polygon[i], &polygon[i + 1 < count ? i + 1 : i]};
        math::Vector4 positions[4];
        math::Vector2 texCoords[4];
        math::Vector2 attributes[4];
        for (int c = 0; c < 4; ++c) {
            positions[c] = corners[c]->mPosition;
            texCoords[c] = corners[c]->mTexCoord;
            attributes[c] = corners[c]->mAttribute;
        }
        graphics.AddQuad(positions, texCoords, attributes);
    }
}

void SplitQuadByGradient(const GradientLine& line, const math::Vector4 positions[4], const math::Vector2 texCoords[4],
                         const math::Vector2 attributes[4], SpriteGraphics& graphics)
{
    SpriteGraphics::VertexList& work = graphics.GetClipScratch(0);
    SpriteGraphics::VertexList& piece = graphics.GetClipScratch(1);
    work.clear();
    Reserve(work, 4);
    for (int i = 0; i < 4; ++i) {
        work.push_back({positions[i], texCoords[i], attributes[i]});
    }
    const math::Vector2 a = line.mStart;
    const math::Vector2 b = line.mEnd;
    const math::Vector2 towardsEnd = {b.x - a.x, b.y - a.y};
    const math::Vector2 towardsStart = {a.x - b.x, a.y - b.y};

    ClipPolygonToLine(work, piece, a, towardsEnd, line.mCut); // before the start
    if (piece.size() >= 3) {
        EmitPolygonAsQuads(piece, graphics);
    }
    ClipPolygonToLine(work, piece, b, towardsStart, line.mCut); // after the end
    if (piece.size() >= 3) {
        EmitPolygonAsQuads(piece, graphics);
    }
    // Between: the work list becomes the part past the start, clipped again at the end. The
    // quad is not needed afterwards, so its list holds the final piece.
    ClipPolygonToLine(work, piece, a, towardsStart, line.mCut);
    ClipPolygonToLine(piece, work, b, towardsEnd, line.mCut);
    if (work.size() >= 3) {
        EmitPolygonAsQuads(work, graphics);
    }
}

} // namespace zq::vireo
