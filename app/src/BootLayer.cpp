// The game's boot layer: clears the application's frame buffer every frame.
#include "BootLayer.h"

#include "zq/application/VireoApplication.h"
#include "zq/vireo/RenderCommand.h"

namespace Pallo {

BootLayer::BootLayer() : zq::Layer("BootLayer") {}

void BootLayer::Render(const zq::SceneRendererRef& renderer)
{
    (void)renderer;
    zq::VireoApplication* app = zq::VireoApplication::Get();
    if (app == nullptr || !app->GetFrameBuffer())
        return;
    zq::vireo::RenderCommand::PushFrameBuffer(app->GetFrameBuffer(), true, false, false, kColour);
}

} // namespace Pallo
