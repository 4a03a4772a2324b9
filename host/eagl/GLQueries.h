// GL state queries as the current context's device profile reports them.
#pragma once

#include <GLES3/gl3.h>

// The engine's GL entry layer forwards glGetString, glGetStringi, glGetIntegerv and glGetError
// here rather than to GL, so that capability detection sees the device profile the stand-in
// context was created with (EAGLDeviceProfile.h). Under the Native profile every hook forwards
// to GL unchanged.
//
// All four must be called on a thread whose current context (EAGLContext::SetCurrentContext)
// is a stand-in context; with none current they make no GL call.
namespace host::eagl {

// GL_VERSION, GL_SHADING_LANGUAGE_VERSION and GL_EXTENSIONS follow the profile; GL_VENDOR and
// GL_RENDERER are Mesa's own. The returned text is owned by the stand-in and stays valid until
// the process ends (the engine keeps the version pointer without copying it). Failure: null
// when no stand-in context is current, or whatever GL returns for an unknown name.
const GLubyte* GetString(GLenum name);

// GL_EXTENSIONS by index, from the same list GetString(GL_EXTENSIONS) gives. Failure: null,
// with GL_INVALID_VALUE pending for GetError when the index is past the list, GL_INVALID_ENUM
// for other names or on an OpenGL ES 2 context under a capped profile; null with no context.
const GLubyte* GetStringi(GLenum name, GLuint index);

// glGetIntegerv with the profile's caps applied: limits are lowered to the profile's value,
// alignments raised to it, GL_MAJOR_VERSION/GL_MINOR_VERSION/GL_NUM_EXTENSIONS match the reported
// version and list. Names the profiled device does not know (OpenGL ES 3.1 and later limits)
// leave data untouched and make GetError report GL_INVALID_ENUM, as such a device would.
// Failure: data untouched when no context is current or data is null.
void GetIntegerv(GLenum pname, GLint* data);

// An error the profile raised (see above) first, then glGetError. Failure: GL_NO_ERROR when no
// stand-in context is current.
GLenum GetError();

// Any thread, with or without a current context. The address of a GL function the library
// offers (extension functions included), for entry layers that bind them at run time.
// Ownership: none; the address stays valid until the process ends. Failure: null when EGL
// knows no function of that name. (EGL's dispatcher may hand out a stub
// for a name the driver lacks; callers check the extension before calling it.)
void (*GetProcAddress(const char* name))();

} // namespace host::eagl
