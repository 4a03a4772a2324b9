// The device interface's base behaviour and the process's active device.
#include "zq/vireo/RendererAPI.h"

#include "zq/vireo/IndexBuffer.h"
#include "zq/vireo/Texture.h"
#include "zq/vireo/VertexBuffer.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace zq::vireo {
namespace {

std::atomic<RendererAPI*> gpActive{nullptr};
std::atomic<int32_t> gActiveType{0};
std::mutex gFactoryMutex;
std::function<RendererAPI*()> gMetalFactory;

} // namespace

namespace detail {
// The system-uniform runtime's frame hooks; set by the runtime so the core needs no link to it.
void (*gRuntimeBeginFrame)() = nullptr;
void (*gRuntimeEndFrame)() = nullptr;
} // namespace detail

const char* GetRendererAPITypeName(int32_t type)
{
    switch (type) {
    case 0:
        return "Unknown";
    case 2:
        return "GLES";
    case 3:
        return "Metal";
    case 4:
        return "Vulkan";
    case 5:
        return "Max";
    default:
        return nullptr;
    }
}

RendererAPI::~RendererAPI() = default;

uint64_t RendererAPI::GetDefaultDepthFormat(bool stencil)
{
    return GetDepthFormat(stencil);
}

void RendererAPI::SetUserData(uint32_t index, void* pointer)
{
    if (mUserData.size() <= index) {
        mUserData.resize(static_cast<size_t>(index) + 1, nullptr);
    }
    mUserData[index] = pointer;
}

void RendererAPI::BeginFrame()
{
    if (detail::gRuntimeBeginFrame != nullptr) {
        detail::gRuntimeBeginFrame();
    }
}

void RendererAPI::BeginResourceUpdates() {}
void RendererAPI::EndResourceUpdates() {}
void RendererAPI::BeginRender() {}

void RendererAPI::EndFrame()
{
    if (detail::gRuntimeEndFrame != nullptr) {
        detail::gRuntimeEndFrame();
    }
}

uint32_t RendererAPI::PrepareFrameBuffer(FrameBuffer*)
{
    return 0;
}
void RendererAPI::ReleaseFrameBufferObjects(const FrameBufferObjects*) {}
bool RendererAPI::ReadFrameBufferPixels(FrameBuffer*, uint8_t*)
{
    return false;
}

void RendererAPI::InitVertexDeclaration(VertexDeclaration*) {}
VertexBufferData* RendererAPI::CreateVertexBufferData(const VertexDeclaration* declaration, int32_t count,
                                                      const CompressedBuffer& bytes, VertexBuffer* owner)
{
    return new VertexBufferData(declaration, count, bytes, owner);
}
void RendererAPI::InitVertexBuffer(VertexBufferData*, const int32_t*, const uint8_t*, uint32_t) {}
bool RendererAPI::HasVertexBufferResource(VertexBufferData*)
{
    return false;
}
uint64_t RendererAPI::UploadVertexBuffer(uint32_t, const void*, uint32_t)
{
    return 0;
}
IndexBufferData* RendererAPI::CreateIndexBufferData(int32_t count, int32_t indexType, const CompressedBuffer& bytes)
{
    return new IndexBufferData(count, indexType, bytes);
}
void RendererAPI::InitIndexBuffer(IndexBufferData*, const int32_t*, uint32_t) {}
uint64_t RendererAPI::UploadIndexBuffer(uint32_t, const void*, uint32_t)
{
    return 0;
}

void RendererAPI::CreateTextureResource(BaseTexture* texture)
{
    texture->AddFlags(kTextureResourceCreated);
}
void RendererAPI::UploadTexture(Texture*, const ImageRect*, int32_t) {}

void RendererAPI::PurgeProgramCache() {}
void RendererAPI::ResetStateCache() {}
void RendererAPI::ResetRenderState() {}
void RendererAPI::BeginCompute() {}
void RendererAPI::EndCompute() {}
void RendererAPI::InsertEventMarker(const char*) {}
void RendererAPI::PushGroupMarker(const char*) {}
void RendererAPI::PopGroupMarker() {}

RendererAPI* RendererAPI::GetActive()
{
    return gpActive.load(std::memory_order_acquire);
}

int32_t RendererAPI::GetActiveType()
{
    return gActiveType.load(std::memory_order_acquire);
}

void RendererAPI::SetActive(RendererAPI* device, int32_t type)
{
    RendererAPI* old = gpActive.exchange(device, std::memory_order_acq_rel);
    delete old;
    if (device != nullptr) {
        gActiveType.store(type, std::memory_order_release);
    }
}

void RendererAPI::SetMetalFactory(std::function<RendererAPI*()> factory)
{
    std::lock_guard<std::mutex> hold(gFactoryMutex);
    gMetalFactory = std::move(factory);
}

namespace detail {
RendererAPI* CreateMetalDevice()
{
    std::lock_guard<std::mutex> hold(gFactoryMutex);
    return gMetalFactory ? gMetalFactory() : nullptr;
}
} // namespace detail

} // namespace zq::vireo
