// An OpenGL ES context on Mesa's EGL: current per thread, render buffers backed by layers and presented to them.
#pragma once

#include "eagl/EAGLDeviceProfile.h"
#include "eagl/EAGLLayer.h"

#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace host::eagl {

// The OpenGL ES API version a context is asked for.
enum class EAGLRenderingAPI : int
{
    OpenGLES2 = 2,
    OpenGLES3 = 3,
};

struct EAGLContextOptions
{
    // The device profile the query hooks report; unset takes ZQ_GLES_PROFILE (see
    // DeviceProfileFromEnvironment).
    std::optional<EAGLDeviceProfile> profile;
    // Bind through a 1x1 pbuffer even where EGL can bind without a surface. The stand-in falls
    // back to this on its own when EGL lacks surfaceless contexts; the switch exists to test it.
    bool forcePbuffer = false;
};

// Invariants:
// - The EGL display is process-wide, opened on the first Create and kept until the process
//   ends (Mesa's driver is not unloaded and loaded again between contexts).
// - A context is current on at most one thread (EGL's rule; EAGL tolerates a context current on
//   several threads as long as one uses it at a time). A thread that made a context current only
//   to set up (create, probe the version) must release it before the render thread binds it.
// - The thread a context is current on holds a reference to it, so a context is never destroyed
//   while current; the reference is dropped (and the context released from EGL) by
//   SetCurrentContext(nullptr), by making another context current, or when the thread exits.
// - The render buffer that backs a layer is known to the context by its GL name; the layer
//   records the one (context, name) pair it backs, and a present checks both sides, so a layer
//   that backed another render buffer since, or was destroyed, is never written to.
// - The headless path has no default frame buffer: the layer's render buffer is the screen. A
//   present reads it back into the layer (when the layer captures); the window presenter
//   (EAGLWindowPresenter.h) shows that frame on a display.
class EAGLContext
{
public:
    // Any thread. Creates a context of the given API version with the profile from options.
    // Ownership: the caller holds the returned reference. Failure: null, with a line on stderr
    // naming the EGL error, when no EGL display can be opened or EGL refuses the version (an
    // OpenGL ES 3 request that fails is for the caller to retry as OpenGL ES 2).
    static std::shared_ptr<EAGLContext> Create(EAGLRenderingAPI api, const EAGLContextOptions& options = {});

    // Any thread but never while the context is current (the current thread's reference
    // prevents that). GL objects made in the context go with it.
    ~EAGLContext();
    EAGLContext(const EAGLContext&) = delete;
    EAGLContext& operator=(const EAGLContext&) = delete;

    // Calling thread. Makes context current on the calling thread, null clears the thread's
    // current context. The thread keeps a reference to the context it makes current and drops
    // the one it had. Failure: false, with the thread's current context unchanged, when EGL
    // refuses the binding (the context is current on another thread, or was lost).
    static bool SetCurrentContext(const std::shared_ptr<EAGLContext>& context);

    // Calling thread. The context current on it; null when none. The pointer stays valid while
    // the context stays current on this thread.
    static EAGLContext* CurrentContext();

    // Any thread. The EGL platform the stand-in renders on: "surfaceless" (no window system
    // needed), "default" (EGL's own choice, with a pbuffer per context), or "" when no EGL
    // display could be opened. Opens the display on first use. The text is static.
    static const char* GetDisplayPlatform();

    // Any thread. Creation parameters.
    EAGLRenderingAPI GetAPI() const { return mApi; }
    EAGLDeviceProfile GetProfile() const { return mProfile; }
    bool UsesPbuffer() const { return mSurface != nullptr; }

    // Current thread only (this context current on it). Gives the render buffer bound to target
    // storage of the layer's pixel size and colour format, and makes the layer's presents come
    // from it; the layer stops backing any render buffer it backed before. Failure: false, with
    // the render buffer's storage and the layer's binding unchanged, when this context is not
    // current on the calling thread, target is not GL_RENDERBUFFER, no render buffer is bound,
    // layer is null, its pixel size is not positive or exceeds GL_MAX_RENDERBUFFER_SIZE as the
    // profile reports it, or GL could not allocate the storage.
    bool RenderbufferStorage(GLenum target, const std::shared_ptr<EAGLLayer>& layer);

    // Current thread only. Presents the render buffer bound to target into the layer that gave
    // it storage: the layer counts the present and, when it captures, receives a copy of the
    // pixels. GL bindings and pixel-pack state the caller set are left as they were. Failure:
    // false, with nothing presented, when this context is not current on the calling thread,
    // target is not GL_RENDERBUFFER, the bound render buffer got no storage from a layer of this
    // context, the layer backs another render buffer since, the render buffer got other storage
    // since, or the layer is gone.
    bool PresentRenderbuffer(GLenum target);

private:
    friend struct ProfileAccess;

    EAGLContext() = default;
    bool ReadBack(GLuint renderbuffer, GLint width, GLint height, EAGLFrame& frame);
    void PrepareProfileTexts();

    uint64_t mId = 0;
    EAGLRenderingAPI mApi = EAGLRenderingAPI::OpenGLES3;
    EAGLDeviceProfile mProfile = EAGLDeviceProfile::Native;
    void* mContext = nullptr; // EGLContext
    void* mSurface = nullptr; // EGLSurface of the pbuffer path; null when bound surfaceless

    // Touched only by the thread the context is current on.
    int mGLMajor = 0; // the version GL itself reports
    GLuint mReadFramebuffer = 0;
    EAGLFrame mScratch;
    // Render buffers that took storage from a layer, with the storage they got: storage given
    // since by glRenderbufferStorage (a new size or format) ends the layer's backing, as on iOS.
    struct LayerStorage
    {
        std::weak_ptr<EAGLLayer> layer;
        GLint width = 0;
        GLint height = 0;
        GLenum format = 0;
    };
    std::unordered_map<GLuint, LayerStorage> mLayers;
    GLenum mPendingError = GL_NO_ERROR; // raised by the profile, reported by GetError

    // Texts the profile reports, filled once, on the first SetCurrentContext.
    std::once_flag mProfileOnce;
    const GLubyte* mVersionText = nullptr;
    const GLubyte* mShadingText = nullptr;
    const GLubyte* mExtensionsText = nullptr;
    std::vector<const GLubyte*> mExtensionNames;
};

} // namespace host::eagl
