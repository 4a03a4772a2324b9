// Tests for clipping sprite quads to a rectangle.
#include "zq/ClipRectangle.h"

#include "zq/SpriteGraphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace zq {
namespace {

using math::Vector2;
using math::Vector4;

// Texture coordinates and attributes that are affine functions of the position, so any
// correct interpolation keeps them consistent with where a vertex ends up.
Vector2 TexAt(const Vector4& p)
{
    return {p.x * 0.1f, p.y * 0.05f + 0.25f};
}
Vector2 AttrAt(const Vector4& p)
{
    return {p.x + p.y, 2.0f * p.x - p.y};
}

struct Quad
{
    Vector4 positions[4];
    Vector2 tex[4];
    Vector2 attr[4];

    explicit Quad(const Vector2 (&corners)[4])
    {
        for (int i = 0; i < 4; ++i) {
            positions[i] = Vector4(corners[i].x, corners[i].y, 0.5f, 1.0f);
            tex[i] = TexAt(positions[i]);
            attr[i] = AttrAt(positions[i]);
        }
    }
};

// Top-left, bottom-left, bottom-right, top-right of an axis-aligned rectangle.
Quad Box(float x0, float y0, float x1, float y1)
{
    return Quad({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
}

std::vector<SpriteGraphics::Vertex> Clip(const ClipRectangle& clip, const Quad& quad)
{
    SpriteGraphics graphics;
    clip.ClipQuad(quad.positions, quad.tex, quad.attr, graphics);
    EXPECT_EQ(graphics.GetBatch().size() % 4, 0u);
    return {graphics.GetBatch().begin(), graphics.GetBatch().end()};
}

void ExpectAffineAttributes(const std::vector<SpriteGraphics::Vertex>& vertices)
{
    for (const auto& v : vertices) {
        EXPECT_NEAR(v.mTexCoord.x, TexAt(v.mPosition).x, 1e-4f);
        EXPECT_NEAR(v.mTexCoord.y, TexAt(v.mPosition).y, 1e-4f);
        EXPECT_NEAR(v.mAttribute.x, AttrAt(v.mPosition).x, 1e-3f);
        EXPECT_NEAR(v.mAttribute.y, AttrAt(v.mPosition).y, 1e-3f);
        EXPECT_EQ(v.mPosition.z, 0.5f); // z and w are interpolated too, and constant here
        EXPECT_EQ(v.mPosition.w, 1.0f);
    }
}

TEST(ClipRectangle, IsASharedClipRegion)
{
    Ref<IClipRegion> region(new ClipRectangle(0, 0, 10, 10));
    EXPECT_EQ(region->GetRefCount(), 1);
    SpriteGraphics graphics;
    const Quad quad = Box(1, 1, 2, 2);
    region->ClipQuad(quad.positions, quad.tex, quad.attr, graphics);
    EXPECT_EQ(graphics.GetBatch().size(), 4u);
}

TEST(ClipRectangle, EmptyRectangleDropsEveryQuad)
{
    EXPECT_TRUE(Clip(ClipRectangle(0, 0, 0, 10), Box(1, 1, 2, 2)).empty());
    EXPECT_TRUE(Clip(ClipRectangle(0, 0, 10, 0), Box(1, 1, 2, 2)).empty());
    EXPECT_TRUE(Clip(ClipRectangle(10, 10, -5, -5), Box(6, 6, 7, 7)).empty());
}

TEST(ClipRectangle, QuadsWhollyOnOneSideAreDroppedAndInsideOnesPassUnchanged)
{
    const ClipRectangle clip(10, 20, 100, 50);              // x 10..110, y 20..70
    EXPECT_TRUE(Clip(clip, Box(0, 30, 9, 40)).empty());     // left
    EXPECT_TRUE(Clip(clip, Box(111, 30, 120, 40)).empty()); // right
    EXPECT_TRUE(Clip(clip, Box(20, 0, 30, 19)).empty());    // above
    EXPECT_TRUE(Clip(clip, Box(20, 71, 30, 80)).empty());   // below

    const Quad inside = Box(10, 20, 110, 70); // edges touching count as inside
    const auto out = Clip(clip, inside);
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].mPosition, inside.positions[i]);
        EXPECT_EQ(out[i].mTexCoord, inside.tex[i]);
        EXPECT_EQ(out[i].mAttribute, inside.attr[i]);
    }
}

TEST(ClipRectangle, AxisAlignedQuadHalfOutsideOnTheRightIsCutAtTheEdge)
{
    const ClipRectangle clip(0, 0, 100, 100);
    const auto out = Clip(clip, Box(80, 10, 120, 30));
    ASSERT_EQ(out.size(), 4u);
    const Vector2 expected[4] = {{80, 10}, {80, 30}, {100, 30}, {100, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[i].mPosition.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(out[i].mPosition.y, expected[i].y) << i;
    }
    EXPECT_FLOAT_EQ(out[2].mTexCoord.x, 10.0f); // half-way along the quad's u range 8..12
    ExpectAffineAttributes(out);
}

TEST(ClipRectangle, AxisAlignedClampWorksOnAllSidesAndFlippedQuads)
{
    const ClipRectangle clip(0, 0, 100, 100);
    auto out = Clip(clip, Box(-50, -20, 150, 120)); // covers the rectangle
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].mPosition.x, 0.0f);
    EXPECT_EQ(out[0].mPosition.y, 0.0f);
    EXPECT_EQ(out[2].mPosition.x, 100.0f);
    EXPECT_EQ(out[2].mPosition.y, 100.0f);
    ExpectAffineAttributes(out);

    out = Clip(clip, Box(120, 50, 60, 130)); // mirrored in x, hanging off right and bottom
    ASSERT_EQ(out.size(), 4u);
    ExpectAffineAttributes(out);
}

// Signed area of a polygon given by its vertex positions.
float Area(const std::vector<Vector2>& poly)
{
    float twice = 0.0f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vector2& a = poly[i];
        const Vector2& b = poly[(i + 1) % poly.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5f * twice;
}

float EmittedArea(const std::vector<SpriteGraphics::Vertex>& out)
{
    float total = 0.0f;
    for (size_t q = 0; q < out.size(); q += 4) {
        std::vector<Vector2> poly;
        for (size_t i = 0; i < 4; ++i)
            poly.push_back({out[q + i].mPosition.x, out[q + i].mPosition.y});
        total += std::fabs(Area(poly));
    }
    return total;
}

TEST(ClipRectangle, RotatedQuadIsCutPolygonWise)
{
    const ClipRectangle clip(0, 0, 10, 10);
    // A diamond of area 8 centred on the right edge: half of it survives.
    const auto out = Clip(clip, Quad({{8, 5}, {10, 7}, {12, 5}, {10, 3}}));
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(EmittedArea(out), 4.0f, 1e-4f);
    for (const auto& v : out)
        EXPECT_LE(v.mPosition.x, 10.0f);
    ExpectAffineAttributes(out);

    // Centred on a corner: a quarter survives.
    const auto corner = Clip(clip, Quad({{8, 0}, {10, 2}, {12, 0}, {10, -2}}));
    EXPECT_NEAR(EmittedArea(corner), 2.0f, 1e-4f);
    ExpectAffineAttributes(corner);
}

bool InConvex(const std::vector<Vector2>& poly, const Vector2& p)
{
    int sign = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vector2& a = poly[i];
        const Vector2& b = poly[(i + 1) % poly.size()];
        if (a == b)
            continue;
        const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (s == 0)
            continue;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return true;
}

float DistanceToEdges(const std::vector<Vector2>& poly, const Vector2& p)
{
    float best = 1e30f;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vector2& a = poly[i];
        const Vector2& b = poly[(i + 1) % poly.size()];
        const Vector2 ab = b - a;
        const float len2 = ab.x * ab.x + ab.y * ab.y;
        float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const Vector2 d = p - (a + ab * t);
        best = std::min(best, std::sqrt(d.x * d.x + d.y * d.y));
    }
    return best;
}

TEST(ClipRectangle, RandomParallelogramsCoverExactlyTheirIntersectionWithTheRectangle)
{
    const ClipRectangle clip(0, 0, 10, 8);
    const std::vector<Vector2> rect = {{0, 0}, {0, 8}, {10, 8}, {10, 0}};
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-4.0f, 14.0f);
    std::uniform_real_distribution<float> edge(-6.0f, 6.0f);
    for (int n = 0; n < 200; ++n) {
        const Vector2 o(pos(rng), pos(rng)), e1(edge(rng), edge(rng)), e2(edge(rng), edge(rng));
        const Vector2 corners[4] = {o, o + e2, o + e1 + e2, o + e1};
        const Quad quad(corners);
        const auto out = Clip(clip, quad);
        ExpectAffineAttributes(out);

        const std::vector<Vector2> original(corners, corners + 4);
        std::vector<std::vector<Vector2>> pieces;
        for (size_t q = 0; q < out.size(); q += 4) {
            std::vector<Vector2> piece;
            for (size_t i = 0; i < 4; ++i) {
                const Vector4& p = out[q + i].mPosition;
                EXPECT_GE(p.x, -1e-4f);
                EXPECT_LE(p.x, 10.0f + 1e-4f);
                EXPECT_GE(p.y, -1e-4f);
                EXPECT_LE(p.y, 8.0f + 1e-4f);
                piece.push_back({p.x, p.y});
            }
            pieces.push_back(piece);
        }
        // Every sample clear of the boundaries is covered exactly when it lies in both.
        for (float y = -4.9f; y < 15.0f; y += 0.37f) {
            for (float x = -4.9f; x < 15.0f; x += 0.37f) {
                const Vector2 p(x, y);
                if (DistanceToEdges(original, p) < 1e-3f || DistanceToEdges(rect, p) < 1e-3f)
                    continue;
                const bool expected = InConvex(original, p) && InConvex(rect, p);
                bool covered = false;
                for (const auto& piece : pieces)
                    covered = covered || InConvex(piece, p);
                ASSERT_EQ(covered, expected) << "quad " << n << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace zq
