// The batched 2D sprite renderer: quad emission and the scratch vertex lists its clip regions work in.
#pragma once

#include "zq/QuarroSTLAllocator.h"
#include "zq/math/Vector.h"

#include <vector>

namespace zq {

// So far only the quad sink that clip regions emit into: quads are appended to the
// batch, which the renderer drains. Owned and used by one thread.
class SpriteGraphics
{
public:
    // One corner of a quad as the clipper sees it: 32 bytes.
    struct Vertex
    {
        math::Vector4 mPosition;
        math::Vector2 mTexCoord;
        math::Vector2 mAttribute; // the further per-corner pair, interpolated like texture coordinates
    };
    static_assert(sizeof(Vertex) == 32);

    using VertexList = std::vector<Vertex, StdAllocator<Vertex, AlignedQuarroSTLAllocator>>;

    // Appends one quad (corners top-left, bottom-left, bottom-right, top-right) to the batch.
    void AddQuad(const math::Vector4 positions[4], const math::Vector2 texCoords[4], const math::Vector2 attributes[4]);

    // The batched quads, four vertices each, in the order they were added.
    const VertexList& GetBatch() const { return mBatch; }
    void ClearBatch() { mBatch.clear(); }

    // Two work lists for clipping one quad; a clip region clears and fills them in turn.
    // Their content means nothing between calls.
    VertexList& GetClipScratch(int index) { return mClipScratch[index & 1]; }

private:
    VertexList mBatch;
    VertexList mClipScratch[2];
};

} // namespace zq
