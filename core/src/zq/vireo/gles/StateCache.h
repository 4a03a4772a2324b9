// The process-wide shadow of OpenGL ES fixed-function state: wanted state recorded, pushed to GL only when it differs.
#pragma once

#include "zq/vireo/gles/GLEntryPoints.h"

#include <cstdint>

namespace zq::gles {

// Two records of the same layout: the wanted state (what the back end asked for) and the
// applied state (what the context was told). Setters change the wanted record only; Clear and
// the appliers push the differences. Used only on the thread that owns the GL context (the
// render thread), so there are no locks.
//
// This holds the capability switches and the fixed render state (blend factors, faces, write
// masks, depth function) with their appliers, and the program binding. Vertex attribute
// arrays and pointers, 2D texture bindings, samplers and draws join it with the draw path.
class StateCache
{
public:
    // GL_CULL_FACE, GL_BLEND, GL_DITHER, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_SCISSOR_TEST,
    // GL_POLYGON_OFFSET_FILL and GL_SAMPLE_ALPHA_TO_COVERAGE are deferred to the next apply; any
    // other capability (GL_TEXTURE_CUBE_MAP_SEAMLESS, ...) goes to glEnable/glDisable at once.
    static void Enable(GLenum capability);
    static void Disable(GLenum capability);
    static bool IsEnabled(GLenum capability); // the wanted state of a deferred capability

    // Deferred render state: stored, and marked dirty, when it differs from the wanted value.
    static void BlendFunc(GLenum source, GLenum destination);
    static void FrontFace(GLenum mode);
    static void CullFace(GLenum mode);
    static void ColorMask(bool red, bool green, bool blue, bool alpha);
    static void DepthFunc(GLenum function);
    static void DepthMask(bool write);
    static void StencilMask(GLuint mask);
    static GLenum GetDepthFunc(); // wanted

    // glUseProgram only when program differs from the current one.
    static void UseProgram(GLuint program);

    // Immediate state: sent at once, and only when it differs from what the context was last
    // told (or after Reset, when nothing is known).
    static void BindFramebuffer(GLuint framebuffer); // GL_FRAMEBUFFER
    static GLuint GetFramebuffer();                  // the last bound by the cache
    static void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    static void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
    static void ClearColor(float red, float green, float blue, float alpha);
    static void ClearDepth(float depth);
    static void ClearStencil(GLint stencil);

    // Applies the render state (not the capabilities), then glClear.
    static void Clear(GLbitfield mask);
    // Pushes the changed capabilities and render state.
    static void Apply();
    // Pushes every capability and the whole render state regardless of the applied record: for
    // a fresh context or one whose state changed outside the cache.
    static void ForceApply();

    // Back to the start values (both records), for a new context: the next ForceApply makes
    // the context match.
    static void Reset();

private:
    static void ApplyRenderState(bool force);
    static void ApplyCapabilities(bool force);
};

} // namespace zq::gles
