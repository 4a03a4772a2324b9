// The one layer every OpenGL ES call of the engine goes through: the version probe, extension tests and the GL entries.
#pragma once

#include <GLES3/gl3.h>
// The extension enumerants (GL_TEXTURE_MAX_ANISOTROPY_EXT, ...) come with the entries.
#include <GLES2/gl2ext.h>

#include <cstdint>

// Layer state (one GL context per process):
// - version number: 30 for "OpenGL ES 3..." contexts, 20 for "OpenGL ES 2...", 0 before the
//   probe or for any other text; the single switch between the back end's two feature levels.
// - version text: the pointer GL gave for GL_VERSION (not copied; the context keeps it alive).
// - version name: "OpenGL ES <n/10>.<n%10>".
// - extension list: a copy of GL_EXTENSIONS, names separated by spaces.
// The probe fills the state on the thread that created the context, before the render thread
// starts; afterwards the state is only read, from any thread, without locks.
//
// Entries: one function per GL function, named without the "gl" prefix, with GL's parameters
// and result; they must be called with the context current on the calling thread (not checked)
// and check no GL errors. Entries of OpenGL ES 3.0 core functions check nothing either: their
// callers reach them only at version 30 or behind a capability. Extension entries (suffix EXT)
// are looked up at run time; where the library lacks the function they make no call and
// return 0.
namespace zq::gles {

// Render thread or the thread that made the context current; reads GL_VERSION and
// GL_EXTENSIONS. Never fails: an unknown version text leaves the number as it was (0 on the
// first probe), a null extension text leaves the list as it was.
void ProbeVersion();

int32_t GetVersion();
// The text GL gave for GL_VERSION; null before the probe. Owned by the context.
const char* GetVersionString();
// "OpenGL ES 3.0", "OpenGL ES 2.0" or "OpenGL ES 0.0". Owned by the layer; valid until the next probe.
const char* GetVersionName();
// Whether name is one of the extension list's names exactly (case-sensitive). Scans the whole
// list: for initialisation, not per frame. False for a null or empty name.
bool HasExtension(const char* name);

// The plain entries.
#define ZQ_GL_CORE(result, Name, params, args) result Name params;
#define ZQ_GL_EXT(result, Name, params, args) result Name params;
#include "zq/vireo/gles/GLEntryList.inc"
#undef ZQ_GL_CORE
#undef ZQ_GL_EXT

// State reads: these go to the context's query hooks (host/eagl), so a capped device profile
// is what the engine sees.
const GLubyte* GetString(GLenum name);
void GetIntegerv(GLenum pname, GLint* data);
GLenum GetError();

// Chosen entries: the OpenGL ES 3.0 core function when the version number is at least 30, the
// OpenGL ES 2.0 extension function otherwise.
void InvalidateFramebuffer(GLenum target, GLsizei numAttachments, const GLenum* attachments); // glDiscardFramebufferEXT
void RenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width,
                                    GLsizei height); // glRenderbufferStorageMultisampleAPPLE
void* MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access); // glMapBufferRangeEXT
void BindVertexArray(GLuint array);                                                         // glBindVertexArrayOES
void GenVertexArrays(GLsizei n, GLuint* arrays);                                            // glGenVertexArraysOES
// glUnmapBufferOES at version 20 exactly; below 20 (an unrecognised context) no call and false.
GLboolean UnmapBuffer(GLenum target);

// Empty entries: functions the target device's OpenGL ES lacks. They make no GL call and write
// nothing; callers reach them only behind a capability or read the untouched outputs as "not
// available" (GetProgramBinary leaves *length as the caller set it).
void TexStorage2DMultisample(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height,
                             GLboolean fixedsamplelocations);
void FramebufferTexture2DMultisample(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level,
                                     GLsizei samples);
void GetProgramBinary(GLuint program, GLsizei bufSize, GLsizei* length, GLenum* binaryFormat, void* binary);
void ProgramBinary(GLuint program, GLenum binaryFormat, const void* binary, GLsizei length);
void BufferStorage(GLenum target, GLsizeiptr size, const void* data, GLbitfield flags);
void BindVertexBuffer(GLuint bindingindex, GLuint buffer, GLintptr offset, GLsizei stride);
void VertexAttribFormat(GLuint attribindex, GLint size, GLenum type, GLboolean normalized, GLuint relativeoffset);
void VertexAttribIFormat(GLuint attribindex, GLint size, GLenum type, GLuint relativeoffset);
void VertexAttribBinding(GLuint attribindex, GLuint bindingindex);

namespace detail {

// The probe on given texts instead of the context's, for tests of the parsing rules.
void ProbeFromTexts(const GLubyte* versionText, const GLubyte* extensionsText);

// Where GetString, GetIntegerv and GetError read from. Tests install hooks that report another
// device; null restores the context's own. Not for use while another thread renders.
struct QueryHooks
{
    const GLubyte* (*getString)(GLenum name);
    void (*getIntegerv)(GLenum pname, GLint* data);
    GLenum (*getError)();
};
void SetQueryHooks(const QueryHooks* hooks);

// Back to the state at process start (number 0, no texts), for tests of the first probe.
void ResetForTesting();

} // namespace detail

} // namespace zq::gles
