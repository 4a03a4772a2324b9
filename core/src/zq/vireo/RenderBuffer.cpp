// Render-buffer creation through the active device.
#include "zq/vireo/RenderBuffer.h"

namespace zq::vireo {

Ref<IRenderBuffer> CreateRenderBufferCall(ImageFormat format, int32_t width, int32_t height, int32_t samples)
{
    return Ref<IRenderBuffer>(new RenderBuffer(format, width, height, samples));
}

} // namespace zq::vireo
