// Shared internals of the OpenGL ES stand-in: the process-wide EGL display, interned texts and the profile tables.
#pragma once

#include "eagl/EAGLDeviceProfile.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <string>
#include <string_view>

namespace host::eagl::detail {

struct EglDisplay
{
    EGLDisplay display = EGL_NO_DISPLAY;
    const char* platform = "";       // "surfaceless" or "default", for diagnostics
    bool surfacelessContext = false; // EGL_KHR_surfaceless_context
    bool configlessContext = false;  // EGL_KHR_no_config_context or EGL_MESA_configless_context
};

// Any thread. The process-wide display, opened on first use; null when none could be opened
// (logged once). Lives until the process ends.
const EglDisplay* GetEglDisplay();

// Any thread. A copy of text that lives until the process ends; equal texts share one copy.
const GLubyte* InternText(std::string_view text);

// "OpenGL ES <major>.0" followed by what followed the version number in real, e.g.
// "OpenGL ES 3.2 Mesa 22.3.6" -> "OpenGL ES 3.0 Mesa 22.3.6".
std::string CappedVersionText(std::string_view real, int major);
// "OpenGL ES GLSL ES 3.00" (major 3) or "... 1.00" (major 2), keeping any vendor suffix of real.
std::string CappedShadingText(std::string_view real, int major);

// Whether a typical OpenGL ES 3.0 phone GPU lists the extension.
bool ES30HasExtension(std::string_view name);

// How the ES30 profile treats a glGetIntegerv name.
enum class CapRule
{
    None,    // reported as GL reports it
    AtMost,  // a limit: lowered to the value
    AtLeast, // an alignment: raised to the value
    Unknown, // introduced after OpenGL ES 3.0: rejected with GL_INVALID_ENUM
};
struct IntegerCap
{
    CapRule rule = CapRule::None;
    GLint value = 0;
};
IntegerCap ES30IntegerCap(GLenum pname);

} // namespace host::eagl::detail
