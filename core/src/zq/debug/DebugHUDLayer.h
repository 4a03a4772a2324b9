// The debug HUD overlay: the layer the application keeps above the debug GUI host.
#pragma once

#include "zq/application/Layer.h"

namespace zq::debug {

// A sprite-graphics layer by name ("SpriteGraphicsLayer"); it draws nothing of its own, and the
// HUD items that would draw through it record nothing in this build.
class DebugHUDLayer : public Layer
{
public:
    DebugHUDLayer();

    void Render(const SceneRendererRef& renderer) override;
};

} // namespace zq::debug
