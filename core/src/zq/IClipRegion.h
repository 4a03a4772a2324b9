// The interface of regions that clip sprite quads on the CPU.
#pragma once

#include "zq/RefCounted.h"
#include "zq/math/Vector.h"

namespace zq {

class SpriteGraphics;

class IClipRegion : public RefCounted
{
public:
    ~IClipRegion() override = default;

    // Clips one quad (corners top-left, bottom-left, bottom-right, top-right, each with a
    // position, texture coordinates and a further attribute pair) and emits what remains
    // through graphics.AddQuad, possibly as several quads, or nothing. Uses the graphics'
    // scratch lists; runs on the graphics' thread.
    virtual void ClipQuad(const math::Vector4 positions[4], const math::Vector2 texCoords[4],
                          const math::Vector2 attributes[4], SpriteGraphics& graphics) const = 0;
};

} // namespace zq
