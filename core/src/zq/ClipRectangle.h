// Clipping of sprite quads to an axis-aligned rectangle.
#pragma once

#include "zq/IClipRegion.h"

namespace zq {

// A rectangle in sprite-drawing space (y grows downwards), fixed at construction.
// Corners on an edge count as inside. A rectangle without positive area clips
// everything away.
class ClipRectangle : public IClipRegion
{
public:
    ClipRectangle(float x, float y, float width, float height) : mX(x), mY(y), mWidth(width), mHeight(height) {}

    float GetX() const { return mX; }
    float GetY() const { return mY; }
    float GetWidth() const { return mWidth; }
    float GetHeight() const { return mHeight; }

    // Quads fully inside pass unchanged; axis-aligned quads are clamped with their texture
    // coordinates and attributes moved along the quad's gradients; any other quad is cut
    // polygon-wise and emitted as a fan of quads, attributes interpolated at the cuts.
    void ClipQuad(const math::Vector4 positions[4], const math::Vector2 texCoords[4], const math::Vector2 attributes[4],
                  SpriteGraphics& graphics) const override;

private:
    float mX;
    float mY;
    float mWidth;
    float mHeight;
};

} // namespace zq
