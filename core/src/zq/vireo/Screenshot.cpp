// Screenshots: the extra render into the "Screenshot FB", the render-side read-back and the image file.
#include "zq/vireo/Screenshot.h"

#include "zq/log/Channel.h"
#include "zq/vireo/FrameBuffer.h"
#include "zq/vireo/RenderCommand.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <cctype>
#include <string>
#include <vector>

namespace zq::postfx {

namespace {

log::Channel gScreenshotChannel("screenshot", log::LogLevel::Warn);

// Frame thread only; reused while the size stays.
Ref<vireo::FrameBuffer> gScreenshotFrameBuffer;

Ref<vireo::FrameBuffer> ScreenshotFrameBuffer(int32_t width, int32_t height)
{
    if (!gScreenshotFrameBuffer || gScreenshotFrameBuffer->GetWidth() != width ||
        gScreenshotFrameBuffer->GetHeight() != height) {
        gScreenshotFrameBuffer = vireo::CreateFrameBuffer(width, height, "Screenshot FB");
        gScreenshotFrameBuffer->SetColorTexture(
            vireo::CreateRenderBufferCall(vireo::ImageFormat::RGBA, width, height, 1));
        gScreenshotFrameBuffer->SetDepthFormat(vireo::ImageFormat::DEPTH24_STENCIL8);
    }
    return gScreenshotFrameBuffer;
}

// Render side.
void WriteImage(vireo::FrameBuffer* frameBuffer, const std::string& path)
{
    vireo::RendererAPI* device = vireo::RendererAPI::GetActive();
    const int32_t width = frameBuffer->GetWidth();
    const int32_t height = frameBuffer->GetHeight();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (device == nullptr || !device->ReadFrameBufferPixels(frameBuffer, pixels.data())) {
        ZQ_LOG(gScreenshotChannel, log::LogLevel::Error, "Screenshot \"%s\": the device could not read the image",
               path.c_str());
        return;
    }
    const bool bmp = HasBmpExtension(quarrostl::string(path.c_str()));
    const int written = bmp ? stbi_write_bmp(path.c_str(), width, height, 4, pixels.data())
                            : stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4);
    if (written == 0) {
        ZQ_LOG(gScreenshotChannel, log::LogLevel::Error, "Screenshot \"%s\" could not be written", path.c_str());
    }
}

} // namespace

bool HasBmpExtension(const quarrostl::string& name)
{
    static constexpr char kExtension[] = ".bmp";
    constexpr size_t length = sizeof(kExtension) - 1;
    if (name.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[name.size() - length + i]);
        if (std::tolower(c) != kExtension[i]) {
            return false;
        }
    }
    return true;
}

void TakeScreenshot(const std::function<void()>& render, const quarrostl::string& firstName,
                    const quarrostl::string& secondName)
{
    const quarrostl::string& name = !firstName.empty() ? firstName : secondName;
    vireo::FrameBuffer* current = vireo::Renderer::GetCurrentFrameBuffer();
    if (name.empty() || current == nullptr || current->GetWidth() <= 0 || current->GetHeight() <= 0) {
        return;
    }
    Ref<vireo::FrameBuffer> previous(current);
    Ref<vireo::FrameBuffer> target = ScreenshotFrameBuffer(current->GetWidth(), current->GetHeight());
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    vireo::Renderer::PushCurrentFrameBuffer(target);
    vireo::RenderCommand::PushFrameBuffer(target, true, true, true, clear);
    if (render) {
        render();
    }
    vireo::Renderer::EnqueueRenderCommand([target, path = std::string(name.c_str())]() mutable {
        WriteImage(target.Get(), path);
        target = nullptr;
    });
    vireo::Renderer::PopCurrentFrameBuffer();
    // The frame goes on drawing where it was, keeping what it drew.
    vireo::RenderCommand::PushFrameBuffer(previous, false, false, false, clear);
}

} // namespace zq::postfx
