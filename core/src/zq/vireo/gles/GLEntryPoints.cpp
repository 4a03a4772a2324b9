// The GL entry layer: version probe, extension test, and the forwards to the GL library.
#include "zq/vireo/gles/GLEntryPoints.h"

#include "zq/Format.h"

#include "eagl/GLQueries.h"

#include <cstring>
#include <string>
#include <string_view>

namespace zq::gles {

namespace {

struct LayerState
{
    int32_t version = 0;
    const GLubyte* versionText = nullptr;
    std::string versionName;
    std::string extensions;
};

LayerState& State()
{
    static LayerState state;
    return state;
}

const detail::QueryHooks*& Hooks()
{
    static const detail::QueryHooks* hooks = nullptr;
    return hooks;
}

// Looked up once per function, on the first call; null when the library lacks it.
template <class Fn>
Fn Resolve(const char* name)
{
    return reinterpret_cast<Fn>(host::eagl::GetProcAddress(name));
}

} // namespace

// ------------------------------------------------------------------------------------------------
// Version probe and extension test
// ------------------------------------------------------------------------------------------------

void detail::ProbeFromTexts(const GLubyte* versionText, const GLubyte* extensionsText)
{
    LayerState& state = State();
    state.versionText = versionText;
    if (versionText != nullptr) {
        const char* text = reinterpret_cast<const char*>(versionText);
        if (std::strncmp(text, "OpenGL ES 3", 11) == 0) {
            state.version = 30;
        } else if (std::strncmp(text, "OpenGL ES 2", 11) == 0) {
            state.version = 20;
        }
    }
    state.versionName = std::string(Format("OpenGL ES {0}.{1}", state.version / 10, state.version % 10));
    if (extensionsText != nullptr) {
        state.extensions = reinterpret_cast<const char*>(extensionsText);
    }
}

void detail::ResetForTesting()
{
    State() = LayerState{};
}

void ProbeVersion()
{
    const GLubyte* version = GetString(GL_VERSION);
    detail::ProbeFromTexts(version, GetString(GL_EXTENSIONS));
}

int32_t GetVersion()
{
    return State().version;
}

const char* GetVersionString()
{
    return reinterpret_cast<const char*>(State().versionText);
}

const char* GetVersionName()
{
    return State().versionName.c_str();
}

bool HasExtension(const char* name)
{
    const std::string_view list = State().extensions;
    if (list.empty() || name == nullptr) {
        return false;
    }
    const std::string_view wanted = name;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find(' ', pos);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        if (end > pos && list.substr(pos, end - pos) == wanted) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

// ------------------------------------------------------------------------------------------------
// Plain entries
// ------------------------------------------------------------------------------------------------

#define ZQ_GL_CORE(result, Name, params, args)                                                                         \
    result Name params                                                                                                 \
    {                                                                                                                  \
        return gl##Name args;                                                                                          \
    }
#define ZQ_GL_EXT(result, Name, params, args)                                                                          \
    result Name params                                                                                                 \
    {                                                                                                                  \
        using Fn = result(GL_APIENTRYP) params;                                                                        \
        using Result = result;                                                                                         \
        static const Fn fn = Resolve<Fn>("gl" #Name);                                                                  \
        return fn ? fn args : Result();                                                                                \
    }
#include "zq/vireo/gles/GLEntryList.inc"
#undef ZQ_GL_CORE
#undef ZQ_GL_EXT

const GLubyte* GetString(GLenum name)
{
    const detail::QueryHooks* hooks = Hooks();
    return hooks ? hooks->getString(name) : host::eagl::GetString(name);
}

void GetIntegerv(GLenum pname, GLint* data)
{
    const detail::QueryHooks* hooks = Hooks();
    hooks ? hooks->getIntegerv(pname, data) : host::eagl::GetIntegerv(pname, data);
}

GLenum GetError()
{
    const detail::QueryHooks* hooks = Hooks();
    return hooks ? hooks->getError() : host::eagl::GetError();
}

void detail::SetQueryHooks(const QueryHooks* hooks)
{
    Hooks() = hooks;
}

// ------------------------------------------------------------------------------------------------
// Chosen entries
// ------------------------------------------------------------------------------------------------

#define ZQ_GL_RESOLVED(Fn, name)                                                                                       \
    static const Fn fn = Resolve<Fn>(name);                                                                            \
    if (fn == nullptr)

void InvalidateFramebuffer(GLenum target, GLsizei numAttachments, const GLenum* attachments)
{
    if (GetVersion() >= 30) {
        glInvalidateFramebuffer(target, numAttachments, attachments);
        return;
    }
    ZQ_GL_RESOLVED(PFNGLDISCARDFRAMEBUFFEREXTPROC, "glDiscardFramebufferEXT")
    {
        return;
    }
    fn(target, numAttachments, attachments);
}

void RenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
                                    GLsizei height)
{
    if (GetVersion() >= 30) {
        glRenderbufferStorageMultisample(target, samples, internalformat, width, height);
        return;
    }
    ZQ_GL_RESOLVED(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC, "glRenderbufferStorageMultisampleAPPLE")
    {
        return;
    }
    fn(target, samples, internalformat, width, height);
}

void* MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    if (GetVersion() >= 30) {
        return glMapBufferRange(target, offset, length, access);
    }
    ZQ_GL_RESOLVED(PFNGLMAPBUFFERRANGEEXTPROC, "glMapBufferRangeEXT")
    {
        return nullptr;
    }
    return fn(target, offset, length, access);
}

void BindVertexArray(GLuint array)
{
    if (GetVersion() >= 30) {
        glBindVertexArray(array);
        return;
    }
    ZQ_GL_RESOLVED(PFNGLBINDVERTEXARRAYOESPROC, "glBindVertexArrayOES")
    {
        return;
    }
    fn(array);
}

void GenVertexArrays(GLsizei n, GLuint* arrays)
{
    if (GetVersion() >= 30) {
        glGenVertexArrays(n, arrays);
        return;
    }
    ZQ_GL_RESOLVED(PFNGLGENVERTEXARRAYSOESPROC, "glGenVertexArraysOES")
    {
        return;
    }
    fn(n, arrays);
}

GLboolean UnmapBuffer(GLenum target)
{
    const int32_t version = GetVersion();
    if (version >= 30) {
        return glUnmapBuffer(target);
    }
    if (version != 20) {
        return GL_FALSE;
    }
    ZQ_GL_RESOLVED(PFNGLUNMAPBUFFEROESPROC, "glUnmapBufferOES")
    {
        return GL_FALSE;
    }
    return fn(target);
}

#undef ZQ_GL_RESOLVED

// ------------------------------------------------------------------------------------------------
// Empty entries
// ------------------------------------------------------------------------------------------------

void TexStorage2DMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean) {}
void FramebufferTexture2DMultisample(GLenum, GLenum, GLenum, GLuint, GLint, GLsizei) {}
void GetProgramBinary(GLuint, GLsizei, GLsizei*, GLenum*, void*) {}
void ProgramBinary(GLuint, GLenum, const void*, GLsizei) {}
void BufferStorage(GLenum, GLsizeiptr, const void*, GLbitfield) {}
void BindVertexBuffer(GLuint, GLuint, GLintptr, GLsizei) {}
void VertexAttribFormat(GLuint, GLint, GLenum, GLboolean, GLuint) {}
void VertexAttribIFormat(GLuint, GLint, GLenum, GLuint) {}
void VertexAttribBinding(GLuint, GLuint) {}

} // namespace zq::gles
