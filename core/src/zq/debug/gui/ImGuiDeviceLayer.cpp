// The debug GUI host layer: a placeholder on the overlay part of the layer stack.
#include "zq/debug/gui/ImGuiDeviceLayer.h"

namespace zq::debug::gui {

bool IsActive()
{
    return false;
}

ImGuiDeviceLayer::ImGuiDeviceLayer() : Layer("ImGuiDeviceLayer") {}

void ImGuiDeviceLayer::Render(const SceneRendererRef& renderer)
{
    (void)renderer;
}

} // namespace zq::debug::gui
