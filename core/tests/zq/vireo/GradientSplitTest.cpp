// Gradient quad splitting: pieces at the gradient's ends, interpolated crossings, triangles as quads, exact cover.
#include "zq/vireo/GradientSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zq::vireo {
namespace {

struct Quad
{
    math::Vector4 mPositions[4];
    math::Vector2 mTexCoords[4];
    math::Vector2 mAttributes[4];
};

// Axis-aligned quad (corners top-left, bottom-left, bottom-right, top-right); texture u follows x
// from 0 to 1 and the second pair carries (x, y) itself.
Quad Rect(float x0, float y0, float x1, float y1)
{
    Quad q;
    const float xs[4] = {x0, x0, x1, x1};
    const float ys[4] = {y0, y1, y1, y0};
    for (int i = 0; i < 4; ++i) {
        q.mPositions[i] = {xs[i], ys[i], 0.5f, 1.0f};
        q.mTexCoords[i] = {(xs[i] - x0) / (x1 - x0), (ys[i] - y0) / (y1 - y0)};
        q.mAttributes[i] = {xs[i], ys[i]};
    }
    return q;
}

std::vector<std::vector<SpriteGraphics::Vertex>> Split(const GradientLine& line, const Quad& quad)
{
    SpriteGraphics graphics;
    SplitQuadByGradient(line, quad.mPositions, quad.mTexCoords, quad.mAttributes, graphics);
    std::vector<std::vector<SpriteGraphics::Vertex>> quads;
    const auto& batch = graphics.GetBatch();
    for (size_t i = 0; i + 4 <= batch.size(); i += 4) {
        quads.emplace_back(batch.begin() + long(i), batch.begin() + long(i) + 4);
    }
    return quads;
}

float Area(const std::vector<SpriteGraphics::Vertex>& polygon)
{
    float twice = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i].mPosition;
        const auto& b = polygon[(i + 1) % polygon.size()].mPosition;
        twice += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twice) * 0.5f;
}

GradientLine Line(float ax, float ay, float bx, float by)
{
    GradientLine line;
    SetGradientLine(line, {ax, ay}, {bx, by});
    return line;
}

TEST(GradientSplit, LineRecord)
{
    const GradientLine line = Line(1, 2, 4, 6);
    EXPECT_EQ(line.mAxis.x, -3.0f);
    EXPECT_EQ(line.mAxis.y, -4.0f);
    EXPECT_EQ(line.mCut.x, -4.0f);
    EXPECT_EQ(line.mCut.y, 3.0f);
}

TEST(GradientSplit, AQuadBetweenTheLinesIsEmittedOnce)
{
    const auto quads = Split(Line(0, 0, 10, 0), Rect(2, 0, 8, 4));
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(Area(quads[0]), 24.0f);
    for (const auto& v : quads[0]) {
        EXPECT_TRUE(v.mPosition.x == 2 || v.mPosition.x == 8);
    }
}

TEST(GradientSplit, CrossingTheStartGivesTwoPiecesWithInterpolatedCorners)
{
    const auto quads = Split(Line(0, 0, 10, 0), Rect(-5, 0, 5, 4));
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(Area(quads[0]) + Area(quads[1]), 40.0f);
    int crossings = 0;
    for (const auto& quad : quads) {
        for (const auto& v : quad) {
            if (v.mPosition.x == 0.0f) {
                ++crossings;
                EXPECT_FLOAT_EQ(v.mTexCoord.x, 0.5f); // every component at the same t
                EXPECT_FLOAT_EQ(v.mAttribute.x, 0.0f);
                EXPECT_FLOAT_EQ(v.mAttribute.y, v.mPosition.y);
                EXPECT_FLOAT_EQ(v.mTexCoord.y, v.mPosition.y / 4.0f);
            }
        }
    }
    EXPECT_EQ(crossings, 4);
}

TEST(GradientSplit, PiecesOfADiagonalCutCoverTheQuadExactly)
{
    // A slanted gradient crossing the quad at both ends gives three pieces, some of them
    // triangles or pentagons.
    const Quad quad = Rect(0, 0, 10, 10);
    const auto quads = Split(Line(2, 1, 7, 6), quad);
    ASSERT_EQ(quads.size() >= 3, true);
    float area = 0;
    for (const auto& piece : quads) {
        area += Area(piece);
        for (const auto& v : piece) {
            EXPECT_GE(v.mPosition.x, -1e-4f);
            EXPECT_LE(v.mPosition.x, 10 + 1e-4f);
            EXPECT_NEAR(v.mTexCoord.x, v.mPosition.x / 10.0f, 1e-5f);
            EXPECT_NEAR(v.mAttribute.y, v.mPosition.y, 1e-4f);
        }
    }
    EXPECT_NEAR(area, 100.0f, 1e-3f);
}

TEST(GradientSplit, TrianglesBecomeQuadsAndPolygonsFanOut)
{
    SpriteGraphics graphics;
    SpriteGraphics::VertexList polygon;
    for (int i = 0; i < 3; ++i) {
        polygon.push_back({{float(i), float(i * i), 0, 1}, {}, {}});
    }
    EmitPolygonAsQuads(polygon, graphics);
    ASSERT_EQ(graphics.GetBatch().size(), 4u);
    EXPECT_EQ(graphics.GetBatch()[3].mPosition.x, graphics.GetBatch()[2].mPosition.x);
    graphics.ClearBatch();
    polygon.push_back({{5, 0, 0, 1}, {}, {}});
    polygon.push_back({{6, 0, 0, 1}, {}, {}});
    EmitPolygonAsQuads(polygon, graphics); // a pentagon: two quads
    EXPECT_EQ(graphics.GetBatch().size(), 8u);
}

TEST(GradientSplit, AZeroAxisDrawsNothing)
{
    EXPECT_TRUE(Split(Line(3, 3, 3, 3), Rect(0, 0, 10, 10)).empty());
}

} // namespace
} // namespace zq::vireo
