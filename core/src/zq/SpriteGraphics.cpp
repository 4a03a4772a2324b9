// Quad emission of the sprite renderer.
#include "zq/SpriteGraphics.h"

namespace zq {

void SpriteGraphics::AddQuad(const math::Vector4 positions[4], const math::Vector2 texCoords[4],
                             const math::Vector2 attributes[4])
{
    for (int i = 0; i < 4; ++i)
        mBatch.push_back({positions[i], texCoords[i], attributes[i]});
}

} // namespace zq
