// The debug HUD overlay layer.
#include "zq/debug/DebugHUDLayer.h"

namespace zq::debug {

DebugHUDLayer::DebugHUDLayer() : Layer("SpriteGraphicsLayer") {}

void DebugHUDLayer::Render(const SceneRendererRef& renderer)
{
    (void)renderer;
}

} // namespace zq::debug
