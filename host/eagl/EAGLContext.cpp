// OpenGL ES contexts on Mesa's EGL: the process-wide display, per-thread current context, layer storage and present.
#include "eagl/EAGLContext.h"
#include "eagl/EAGLPrivate.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace host::eagl {

namespace detail {

// ------------------------------------------------------------------------------------------------
// Process-wide display
// ------------------------------------------------------------------------------------------------

namespace {

bool HasToken(const char* list, std::string_view name)
{
    if (list == nullptr) {
        return false;
    }
    std::string_view rest(list);
    while (!rest.empty()) {
        size_t end = rest.find(' ');
        if (rest.substr(0, end) == name) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return false;
}

bool Initialize(EGLDisplay display)
{
    EGLint major = 0;
    EGLint minor = 0;
    return display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor) == EGL_TRUE;
}

// Surfaceless first: it needs no window system, so it works the same on a desktop, over SSH
// and in CI. The default display (with a pbuffer per context) is for EGL builds without it.
EglDisplay* OpenDisplay()
{
    auto* result = new EglDisplay; // lives until the process ends
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay != nullptr && HasToken(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (Initialize(display)) {
            result->display = display;
            result->platform = "surfaceless";
        } else {
            std::fprintf(stderr, "eagl: the EGL surfaceless platform did not initialise (EGL error 0x%04x)\n",
                         eglGetError());
        }
    }
    if (result->display == EGL_NO_DISPLAY) {
        EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (Initialize(display)) {
            result->display = display;
            result->platform = "default";
        } else {
            std::fprintf(stderr,
                         "eagl: no EGL display could be opened (EGL error 0x%04x); is libegl-mesa0 with "
                         "libgl1-mesa-dri installed?\n",
                         eglGetError());
            delete result;
            return nullptr;
        }
    }
    const char* extensions = eglQueryString(result->display, EGL_EXTENSIONS);
    result->surfacelessContext = HasToken(extensions, "EGL_KHR_surfaceless_context");
    result->configlessContext =
        HasToken(extensions, "EGL_KHR_no_config_context") || HasToken(extensions, "EGL_MESA_configless_context");
    return result;
}

} // namespace

const EglDisplay* GetEglDisplay()
{
    static const EglDisplay* const display = OpenDisplay();
    return display;
}

const GLubyte* InternText(std::string_view text)
{
    // Never destroyed: callers keep the pointers for the life of the process.
    static std::mutex* const lock = new std::mutex;
    static std::set<std::string, std::less<>>* const texts = new std::set<std::string, std::less<>>;
    std::lock_guard<std::mutex> guard(*lock);
    auto it = texts->find(text);
    if (it == texts->end()) {
        it = texts->emplace(text).first;
    }
    return reinterpret_cast<const GLubyte*>(it->c_str());
}

} // namespace detail

// ------------------------------------------------------------------------------------------------
// Current context per thread
// ------------------------------------------------------------------------------------------------

namespace {

// The thread's reference to its current context. When the thread ends, the context is released
// from EGL before the reference goes, so the context can be destroyed (EGL defers destroying a
// context that is still current somewhere).
struct CurrentSlot
{
    std::shared_ptr<EAGLContext> context;

    ~CurrentSlot()
    {
        if (context == nullptr) {
            return;
        }
        if (const detail::EglDisplay* display = detail::GetEglDisplay()) {
            eglBindAPI(EGL_OPENGL_ES_API);
            eglMakeCurrent(display->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        context.reset();
        eglReleaseThread();
    }
};

thread_local CurrentSlot tCurrent;

std::atomic<uint64_t> gNextContextId{1};

} // namespace

const char* EAGLContext::GetDisplayPlatform()
{
    const detail::EglDisplay* display = detail::GetEglDisplay();
    return display ? display->platform : "";
}

EAGLContext* EAGLContext::CurrentContext()
{
    return tCurrent.context.get();
}

bool EAGLContext::SetCurrentContext(const std::shared_ptr<EAGLContext>& context)
{
    const detail::EglDisplay* display = detail::GetEglDisplay();
    if (display == nullptr) {
        return context == nullptr;
    }
    // Binding and release act on the thread's bound API; another library may have changed it.
    eglBindAPI(EGL_OPENGL_ES_API);
    if (context == nullptr) {
        if (tCurrent.context != nullptr) {
            eglMakeCurrent(display->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            tCurrent.context.reset();
        }
        return true;
    }
    auto surface = static_cast<EGLSurface>(context->mSurface);
    if (eglMakeCurrent(display->display, surface ? surface : EGL_NO_SURFACE, surface ? surface : EGL_NO_SURFACE,
                       static_cast<EGLContext>(context->mContext)) != EGL_TRUE) {
        const EGLint error = eglGetError();
        if (error == EGL_BAD_ACCESS) {
            std::fprintf(stderr, "eagl: the context is current on another thread; release it there first "
                                 "(SetCurrentContext(nullptr) on that thread)\n");
        } else {
            std::fprintf(stderr, "eagl: making the context current failed (EGL error 0x%04x)\n", error);
        }
        return false;
    }
    // Keep the old one alive until the new one is bound, so it is never destroyed while current.
    std::shared_ptr<EAGLContext> previous = std::move(tCurrent.context);
    tCurrent.context = context;
    previous.reset();
    context->PrepareProfileTexts();
    return true;
}

// ------------------------------------------------------------------------------------------------
// Creation
// ------------------------------------------------------------------------------------------------

std::shared_ptr<EAGLContext> EAGLContext::Create(EAGLRenderingAPI api, const EAGLContextOptions& options)
{
    if (api != EAGLRenderingAPI::OpenGLES2 && api != EAGLRenderingAPI::OpenGLES3) {
        std::fprintf(stderr, "eagl: OpenGL ES API version %d is not one of 2 and 3\n", static_cast<int>(api));
        return nullptr;
    }
    const detail::EglDisplay* display = detail::GetEglDisplay();
    if (display == nullptr) {
        return nullptr;
    }
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        std::fprintf(stderr, "eagl: EGL has no OpenGL ES (EGL error 0x%04x)\n", eglGetError());
        return nullptr;
    }

    std::shared_ptr<EAGLContext> context(new EAGLContext);
    context->mId = gNextContextId.fetch_add(1, std::memory_order_relaxed);
    context->mApi = api;
    context->mProfile = options.profile ? *options.profile : DeviceProfileFromEnvironment();

    const bool pbuffer = options.forcePbuffer || !display->surfacelessContext;
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (pbuffer || !display->configlessContext) {
        // clang-format off
        const EGLint configAttributes[] = {
            EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
            EGL_RENDERABLE_TYPE, api == EAGLRenderingAPI::OpenGLES3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT,
            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
            EGL_NONE,
        };
        // clang-format on
        EGLint count = 0;
        if (eglChooseConfig(display->display, configAttributes, &config, 1, &count) != EGL_TRUE || count < 1) {
            std::fprintf(stderr, "eagl: no EGL config for OpenGL ES %d (EGL error 0x%04x)\n", static_cast<int>(api),
                         eglGetError());
            return nullptr;
        }
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, static_cast<EGLint>(api), EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE,
    };
    EGLContext eglContext = eglCreateContext(display->display, config, EGL_NO_CONTEXT, contextAttributes);
    if (eglContext == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "eagl: EGL refused an OpenGL ES %d context (EGL error 0x%04x)\n", static_cast<int>(api),
                     eglGetError());
        return nullptr;
    }
    context->mContext = eglContext;
    if (pbuffer) {
        const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display->display, config, surfaceAttributes);
        if (surface == EGL_NO_SURFACE) {
            std::fprintf(stderr, "eagl: no pbuffer to bind the context to (EGL error 0x%04x)\n", eglGetError());
            return nullptr; // the destructor releases the EGL context
        }
        context->mSurface = surface;
    }
    return context;
}

EAGLContext::~EAGLContext()
{
    const detail::EglDisplay* display = detail::GetEglDisplay();
    if (display == nullptr) {
        return;
    }
    if (mSurface != nullptr) {
        eglDestroySurface(display->display, static_cast<EGLSurface>(mSurface));
    }
    if (mContext != nullptr) {
        eglDestroyContext(display->display, static_cast<EGLContext>(mContext));
    }
}

// ------------------------------------------------------------------------------------------------
// Profile texts
// ------------------------------------------------------------------------------------------------

void EAGLContext::PrepareProfileTexts()
{
    std::call_once(mProfileOnce, [this] {
        auto text = [](GLenum name) {
            const GLubyte* value = glGetString(name);
            return std::string_view(value ? reinterpret_cast<const char*>(value) : "");
        };
        std::string_view version = text(GL_VERSION);
        // "OpenGL ES 3.2 Mesa ..." -> 3
        mGLMajor = version.size() > 10 && version.substr(0, 10) == "OpenGL ES " ? version[10] - '0' : 2;
        if (mProfile == EAGLDeviceProfile::Native) {
            return;
        }
        const int major = static_cast<int>(mApi);
        mVersionText = detail::InternText(detail::CappedVersionText(version, major));
        mShadingText = detail::InternText(detail::CappedShadingText(text(GL_SHADING_LANGUAGE_VERSION), major));
        std::string list;
        std::string_view rest = text(GL_EXTENSIONS);
        while (!rest.empty()) {
            size_t end = rest.find(' ');
            std::string_view name = rest.substr(0, end);
            if (!name.empty() && detail::ES30HasExtension(name)) {
                if (!list.empty()) {
                    list += ' ';
                }
                list += name;
                mExtensionNames.push_back(detail::InternText(name));
            }
            if (end == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(end + 1);
        }
        mExtensionsText = detail::InternText(list);
    });
}

// ------------------------------------------------------------------------------------------------
// Layer storage and present
// ------------------------------------------------------------------------------------------------

bool EAGLContext::RenderbufferStorage(GLenum target, const std::shared_ptr<EAGLLayer>& layer)
{
    if (CurrentContext() != this || target != GL_RENDERBUFFER || layer == nullptr) {
        return false;
    }
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0) {
        return false;
    }
    const int32_t width = layer->GetPixelWidth();
    const int32_t height = layer->GetPixelHeight();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (mProfile == EAGLDeviceProfile::ES30) {
        maxSize = std::min<GLint>(maxSize, detail::ES30IntegerCap(GL_MAX_RENDERBUFFER_SIZE).value);
    }
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        return false;
    }
    const GLenum format = layer->GetColorFormat() == EAGLColorFormat::RGB565 ? GL_RGB565 : GL_RGBA8;
    glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    GLint storedWidth = 0;
    GLint storedHeight = 0;
    GLint storedFormat = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &storedWidth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &storedHeight);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &storedFormat);
    if (storedWidth != width || storedHeight != height || static_cast<GLenum>(storedFormat) != format) {
        return false;
    }
    const auto name = static_cast<GLuint>(renderbuffer);
    mLayers[name] = LayerStorage{layer, width, height, format};
    layer->Attach(mId, name);
    return true;
}

bool EAGLContext::PresentRenderbuffer(GLenum target)
{
    if (CurrentContext() != this || target != GL_RENDERBUFFER) {
        return false;
    }
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    const auto name = static_cast<GLuint>(bound);
    auto found = mLayers.find(name);
    if (bound == 0 || found == mLayers.end()) {
        return false;
    }
    std::shared_ptr<EAGLLayer> layer = found->second.layer.lock();
    GLint width = 0;
    GLint height = 0;
    GLint format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    const LayerStorage& storage = found->second;
    if (layer == nullptr || !layer->IsAttachedTo(mId, name) || width != storage.width || height != storage.height ||
        static_cast<GLenum>(format) != storage.format) {
        mLayers.erase(found);
        return false;
    }
    if (!layer->IsCaptureEnabled()) {
        layer->Publish(nullptr);
        return true;
    }
    if (!ReadBack(name, width, height, mScratch)) {
        return false;
    }
    layer->Publish(&mScratch);
    return true;
}

// Reads the render buffer through a frame buffer of the stand-in's own, restoring every binding
// and pack setting it changes: the engine's GL state cache assumes nothing moved under it.
bool EAGLContext::ReadBack(GLuint renderbuffer, GLint width, GLint height, EAGLFrame& frame)
{
    const bool es3 = mGLMajor >= 3;
    const GLenum readTarget = es3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    GLint savedFramebuffer = 0;
    GLint savedAlignment = 0;
    GLint savedRowLength = 0;
    GLint savedSkipRows = 0;
    GLint savedSkipPixels = 0;
    GLint savedPackBuffer = 0;
    glGetIntegerv(es3 ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &savedAlignment);
    if (es3) {
        glGetIntegerv(GL_PACK_ROW_LENGTH, &savedRowLength);
        glGetIntegerv(GL_PACK_SKIP_ROWS, &savedSkipRows);
        glGetIntegerv(GL_PACK_SKIP_PIXELS, &savedSkipPixels);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &savedPackBuffer);
    }

    if (mReadFramebuffer == 0) {
        glGenFramebuffers(1, &mReadFramebuffer);
    }
    glBindFramebuffer(readTarget, mReadFramebuffer);
    glFramebufferRenderbuffer(readTarget, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const bool complete = glCheckFramebufferStatus(readTarget) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if (es3) {
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            glPixelStorei(GL_PACK_SKIP_ROWS, 0);
            glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        frame.width = width;
        frame.height = height;
        frame.pixels.resize(rowBytes * static_cast<size_t>(height));
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
        // GL rows run bottom up; the frame's run top down, as the screen shows them.
        std::vector<uint8_t> row(rowBytes);
        for (GLint top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = frame.pixels.data() + rowBytes * static_cast<size_t>(top);
            uint8_t* b = frame.pixels.data() + rowBytes * static_cast<size_t>(bottom);
            std::memcpy(row.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, row.data(), rowBytes);
        }
        glPixelStorei(GL_PACK_ALIGNMENT, savedAlignment);
        if (es3) {
            glPixelStorei(GL_PACK_ROW_LENGTH, savedRowLength);
            glPixelStorei(GL_PACK_SKIP_ROWS, savedSkipRows);
            glPixelStorei(GL_PACK_SKIP_PIXELS, savedSkipPixels);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(savedPackBuffer));
        }
    }
    glFramebufferRenderbuffer(readTarget, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(readTarget, static_cast<GLuint>(savedFramebuffer));
    return complete;
}

} // namespace host::eagl

// ------------------------------------------------------------------------------------------------
// Sanitizer suppressions
// ------------------------------------------------------------------------------------------------

#if defined(ZQ_TSAN)
// Mesa's software rasteriser is not built with ThreadSanitizer: its fences and worker-thread
// hand-offs (mutexes freed right after another thread's wait returns) read as races. Every
// program that renders through the stand-in links this file, so each gets the suppressions
// without extra TSAN_OPTIONS. Races in our own code still report unless a Mesa frame is on the
// stack.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n"
           "race:libgallium\n"
           "race:libLLVM\n"
           "race:libEGL_mesa.so\n"
           "race:libglapi.so\n";
}
#endif
