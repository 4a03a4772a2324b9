// The device interface zq::vireo::RendererAPI, its type and configuration, and the process's active device.
#pragma once

#include "zq/CompressedBuffer.h"
#include "zq/RefCounted.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zq::vireo {

enum class RendererAPIType : int32_t
{
    Unknown = 0,
    // 1 is a request value only; the factory refuses it.
    GLES = 2,
    Metal = 3,
    Vulkan = 4,
    Max = 5,
};

// "Unknown", "GLES", "Metal", "Vulkan", "Max"; null for values without a name.
const char* GetRendererAPITypeName(int32_t type);

// The configuration the render view is created with.
struct RenderDeviceConfig
{
    int32_t mAPIType = 0;
    int32_t mRedBits = 0;
    int32_t mGreenBits = 0;
    int32_t mBlueBits = 0;
    int32_t mAlphaBits = 0;
    int32_t mDepthBits = 0;
    int32_t mStencilBits = 0;
    int32_t mAPIMajorVersion = 0;       // OpenGL ES only
    int32_t mSecondAPIMajorVersion = 0; // OpenGL ES only
};

// What a device reads of one level of the render side's frame-buffer stack when a pass
// begins: the target and its pending clears.
struct RenderFrameBuffer
{
    enum : uint32_t
    {
        kClearColour = 1,
        kClearDepth = 2,
        kClearStencil = 4,
    };
    // The back end's frame-buffer object; 0 selects the device's present target.
    uint32_t mDeviceFrameBuffer = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    uint32_t mClearFlags = 0;
    float mClearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mClearDepth = 1.0f;
    int32_t mClearStencil = 0;
};

class FrameBuffer;
class VertexDeclaration;
class VertexBuffer;
class VertexBufferData;
class IndexBufferData;
class BaseTexture;
class Texture;
struct ImageRect;

// What a back end made for one frame buffer, kept with the frame buffer. Render side only.
struct FrameBufferObjects
{
    static constexpr int kMaxRenderbuffers = 10;
    uint32_t mFramebuffer = 0;
    // Storage the back end made for attachments that had none of their own.
    uint32_t mRenderbuffers[kMaxRenderbuffers] = {};
    // The frame buffer's generation these were built for; 0 before the first build.
    uint32_t mGeneration = 0;
    // Colour slots whose render buffer had no storage of its own yet when these were built; the
    // back end builds again once such a buffer has its own (a view's screen buffer arriving late).
    uint32_t mStandInColourMask = 0;

    bool IsEmpty() const
    {
        if (mFramebuffer != 0) {
            return false;
        }
        for (uint32_t name : mRenderbuffers) {
            if (name != 0) {
                return false;
            }
        }
        return true;
    }
};

#define ZQ_DEVICE_PURE_PURE = 0
#define ZQ_DEVICE_PURE_BASE

// The one interface through which the engine talks to the graphics device. One device is
// active per process. Every operation runs on the render side (the thread that executes
// frames) except GetDeviceConfig and the depth-format queries, which any thread may call.
// No operation reports an error to the core; device errors are the device's own concern.
class RendererAPI
{
public:
    RendererAPI() = default;
    virtual ~RendererAPI();
    RendererAPI(const RendererAPI&) = delete;
    RendererAPI& operator=(const RendererAPI&) = delete;

#define ZQ_DEVICE_CALL(result, Name, params, args, kind) virtual result Name params ZQ_DEVICE_PURE_##kind;
#define ZQ_DEVICE_COMMAND(Name, params, args, kind) virtual void Name params ZQ_DEVICE_PURE_##kind;
#include "zq/vireo/DeviceCommandList.inc"

    // Creates and publishes the active device: 2 OpenGL ES, 3 Metal (when the system has a
    // Metal device). Any other type or a failed Metal device: false, no device published (a
    // previously published one is destroyed), the active type unchanged. Platform thread,
    // before the renderer starts. Defined by the OpenGL ES back end's library.
    static bool Create(int32_t type);
    // A frame buffer of the active device (its sample-count rule); any thread. Defined with
    // FrameBuffer.
    static Ref<FrameBuffer> CreateFrameBuffer(int32_t width, int32_t height, const char* name, int32_t samples = 1);
    // The active device (null before Create) and its type (0 before).
    static RendererAPI* GetActive();
    static int32_t GetActiveType();
    // Publishes device (owned from now on) as the active device of type; null destroys the
    // active one. For the factory and for tests that install a null device.
    static void SetActive(RendererAPI* device, int32_t type);
    // How Create makes a Metal device: returns an initialised-for-creation device or null.
    // Unset (the default on this platform): no Metal device exists.
    static void SetMetalFactory(std::function<RendererAPI*()> factory);

    // The shader clock of the active system-uniform runtime; nothing (running) without one.
    static void ResetShaderTime();
    static void PauseShaderTime();
    static void ResumeShaderTime();
    static bool IsShaderTimePaused();

    const std::vector<void*>& GetUserData() const
    {
        return mUserData;
    }

private:
    std::vector<void*> mUserData;
};

} // namespace zq::vireo
