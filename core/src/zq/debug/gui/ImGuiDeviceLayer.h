// The overlay layer that hosts the debug GUI on the device.
#pragma once

#include "zq/application/Layer.h"

namespace zq::debug::gui {

// Whether the debug GUI exists and is switched on. The GUI itself is not part of this build,
// so the answer is always false and the application draws no debug windows.
bool IsActive();

// The application pushes one as an overlay at start-up. Until the debug GUI exists it only holds
// its place on the stack: it draws nothing, handles no event and stays out of the way of the
// layers below it (never opaque).
class ImGuiDeviceLayer : public Layer
{
public:
    ImGuiDeviceLayer();

    void Render(const SceneRendererRef& renderer) override;
    // The layer's own entries in the debug GUI's main menu; nothing to draw yet.
    virtual void DrawMenu() {}
};

} // namespace zq::debug::gui
