// The GL query hooks: forward under the Native profile, report the capped device under ES30.
#include "eagl/GLQueries.h"
#include "eagl/EAGLContext.h"
#include "eagl/EAGLPrivate.h"

#include <algorithm>
#include <utility>

namespace host::eagl {

// The hooks read the context's profile state; they run on the context's own thread.
struct ProfileAccess
{
    static const GLubyte* GetString(EAGLContext& context, GLenum name)
    {
        if (context.mProfile == EAGLDeviceProfile::Native) {
            return glGetString(name);
        }
        switch (name) {
        case GL_VERSION:
            return context.mVersionText;
        case GL_SHADING_LANGUAGE_VERSION:
            return context.mShadingText;
        case GL_EXTENSIONS:
            return context.mExtensionsText;
        default:
            return glGetString(name);
        }
    }

    static const GLubyte* GetStringi(EAGLContext& context, GLenum name, GLuint index)
    {
        if (context.mProfile == EAGLDeviceProfile::Native) {
            return glGetStringi(name, index);
        }
        if (name != GL_EXTENSIONS || context.mApi == EAGLRenderingAPI::OpenGLES2) {
            Raise(context, GL_INVALID_ENUM);
            return nullptr;
        }
        if (index >= context.mExtensionNames.size()) {
            Raise(context, GL_INVALID_VALUE);
            return nullptr;
        }
        return context.mExtensionNames[index];
    }

    static void GetIntegerv(EAGLContext& context, GLenum pname, GLint* data)
    {
        if (context.mProfile == EAGLDeviceProfile::Native) {
            glGetIntegerv(pname, data);
            return;
        }
        const bool es2 = context.mApi == EAGLRenderingAPI::OpenGLES2;
        switch (pname) {
        case GL_MAJOR_VERSION:
        case GL_MINOR_VERSION:
        case GL_NUM_EXTENSIONS:
            if (es2) {
                Raise(context, GL_INVALID_ENUM);
            } else if (pname == GL_MAJOR_VERSION) {
                *data = 3;
            } else if (pname == GL_MINOR_VERSION) {
                *data = 0;
            } else {
                *data = static_cast<GLint>(context.mExtensionNames.size());
            }
            return;
        default:
            break;
        }
        const detail::IntegerCap cap = detail::ES30IntegerCap(pname);
        if (cap.rule == detail::CapRule::Unknown) {
            Raise(context, GL_INVALID_ENUM);
            return;
        }
        glGetIntegerv(pname, data);
        const int count = pname == GL_MAX_VIEWPORT_DIMS ? 2 : 1;
        for (int i = 0; i < count; ++i) {
            if (cap.rule == detail::CapRule::AtMost) {
                data[i] = std::min(data[i], cap.value);
            } else if (cap.rule == detail::CapRule::AtLeast) {
                data[i] = std::max(data[i], cap.value);
            }
        }
    }

    static GLenum GetError(EAGLContext& context)
    {
        if (context.mPendingError != GL_NO_ERROR) {
            return std::exchange(context.mPendingError, GLenum{GL_NO_ERROR});
        }
        return glGetError();
    }

    // GL keeps the first error until it is read; so does the profile.
    static void Raise(EAGLContext& context, GLenum error)
    {
        if (context.mPendingError == GL_NO_ERROR) {
            context.mPendingError = error;
        }
    }
};

const GLubyte* GetString(GLenum name)
{
    EAGLContext* context = EAGLContext::CurrentContext();
    return context ? ProfileAccess::GetString(*context, name) : nullptr;
}

const GLubyte* GetStringi(GLenum name, GLuint index)
{
    EAGLContext* context = EAGLContext::CurrentContext();
    return context ? ProfileAccess::GetStringi(*context, name, index) : nullptr;
}

void GetIntegerv(GLenum pname, GLint* data)
{
    EAGLContext* context = EAGLContext::CurrentContext();
    if (context != nullptr && data != nullptr) {
        ProfileAccess::GetIntegerv(*context, pname, data);
    }
}

void (*GetProcAddress(const char* name))()
{
    return name ? eglGetProcAddress(name) : nullptr;
}

GLenum GetError()
{
    EAGLContext* context = EAGLContext::CurrentContext();
    return context ? ProfileAccess::GetError(*context) : GLenum{GL_NO_ERROR};
}

} // namespace host::eagl
