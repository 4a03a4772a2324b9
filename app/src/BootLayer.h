// The layer the game shows until its own screens exist: the frame cleared to the game's colour.
#pragma once

#include "zq/application/Layer.h"

namespace Pallo {

// Opaque, so the layers below it are not rendered; it handles no events.
class BootLayer : public zq::Layer
{
public:
    BootLayer();
    void Render(const zq::SceneRendererRef& renderer) override;
    bool IsOpaque() const override { return true; }

    // The clear colour, red, green, blue, alpha.
    static constexpr float kColour[4] = {0.98f, 0.62f, 0.24f, 1.0f};
};

} // namespace Pallo
