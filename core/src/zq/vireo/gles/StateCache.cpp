// The GL state cache: deferred capabilities and render state, and their appliers.
#include "zq/vireo/gles/StateCache.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>

namespace zq::gles {

namespace {

// Bit order of the deferred capabilities.
constexpr GLenum kCapabilities[8] = {GL_CULL_FACE,
                                     GL_BLEND,
                                     GL_DITHER,
                                     GL_STENCIL_TEST,
                                     GL_DEPTH_TEST,
                                     GL_SCISSOR_TEST,
                                     GL_POLYGON_OFFSET_FILL,
                                     GL_SAMPLE_ALPHA_TO_COVERAGE};

int CapabilityBit(GLenum capability)
{
    for (int bit = 0; bit < 8; ++bit) {
        if (kCapabilities[bit] == capability) {
            return bit;
        }
    }
    return -1;
}

struct Record
{
    uint32_t capabilities = 0;
    GLenum blendSource = GL_ZERO;
    GLenum blendDestination = GL_ZERO;
    GLenum frontFace = GL_CCW;
    GLenum cullFace = GL_BACK;
    uint8_t colourMask = 0xF; // bit 0 red, 1 green, 2 blue, 3 alpha
    GLenum depthFunc = GL_LESS;
    bool depthWrite = true;
    GLuint stencilMask = 0xFFFFFFFF;
};

// What the context was last told of the immediate state; the known flags start clear so the
// first call of each always reaches GL.
struct Immediate
{
    bool framebufferKnown = false;
    GLuint framebuffer = 0;
    bool viewportKnown = false;
    GLint viewport[4] = {};
    bool scissorKnown = false;
    GLint scissor[4] = {};
    bool clearColourKnown = false;
    float clearColour[4] = {};
    bool clearDepthKnown = false;
    float clearDepth = 0.0f;
    bool clearStencilKnown = false;
    GLint clearStencil = 0;
};

struct Cache
{
    Record wanted;
    Record applied;
    bool renderStateDirty = true;
    GLuint program = 0xFFFFFFFF; // matches no program
    Immediate immediate;
};

Cache& State()
{
    static Cache cache;
    return cache;
}

template <class T>
void SetRenderState(T Record::*field, T value)
{
    Cache& c = State();
    if (c.wanted.*field != value) {
        c.wanted.*field = value;
        c.renderStateDirty = true;
    }
}

} // namespace

void StateCache::Enable(GLenum capability)
{
    const int bit = CapabilityBit(capability);
    if (bit < 0) {
        gles::Enable(capability);
        return;
    }
    State().wanted.capabilities |= 1u << bit;
}

void StateCache::Disable(GLenum capability)
{
    const int bit = CapabilityBit(capability);
    if (bit < 0) {
        gles::Disable(capability);
        return;
    }
    State().wanted.capabilities &= ~(1u << bit);
}

bool StateCache::IsEnabled(GLenum capability)
{
    const int bit = CapabilityBit(capability);
    return bit >= 0 && (State().wanted.capabilities & (1u << bit)) != 0;
}

void StateCache::BlendFunc(GLenum source, GLenum destination)
{
    Cache& c = State();
    if (c.wanted.blendSource != source || c.wanted.blendDestination != destination) {
        c.wanted.blendSource = source;
        c.wanted.blendDestination = destination;
        c.renderStateDirty = true;
    }
}

void StateCache::FrontFace(GLenum mode)
{
    SetRenderState(&Record::frontFace, mode);
}

void StateCache::CullFace(GLenum mode)
{
    SetRenderState(&Record::cullFace, mode);
}

void StateCache::ColorMask(bool red, bool green, bool blue, bool alpha)
{
    SetRenderState(&Record::colourMask,
                   static_cast<uint8_t>((red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0)));
}

void StateCache::DepthFunc(GLenum function)
{
    SetRenderState(&Record::depthFunc, function);
}

void StateCache::DepthMask(bool write)
{
    SetRenderState(&Record::depthWrite, write);
}

void StateCache::StencilMask(GLuint mask)
{
    SetRenderState(&Record::stencilMask, mask);
}

GLenum StateCache::GetDepthFunc()
{
    return State().wanted.depthFunc;
}

void StateCache::UseProgram(GLuint program)
{
    Cache& c = State();
    if (c.program != program) {
        gles::UseProgram(program);
        c.program = program;
    }
}

void StateCache::BindFramebuffer(GLuint framebuffer)
{
    Immediate& i = State().immediate;
    if (!i.framebufferKnown || i.framebuffer != framebuffer) {
        gles::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        i.framebuffer = framebuffer;
        i.framebufferKnown = true;
    }
}

GLuint StateCache::GetFramebuffer()
{
    return State().immediate.framebuffer;
}

void StateCache::Viewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    Immediate& i = State().immediate;
    const GLint wanted[4] = {x, y, width, height};
    if (!i.viewportKnown || !std::equal(wanted, wanted + 4, i.viewport)) {
        gles::Viewport(x, y, width, height);
        std::copy(wanted, wanted + 4, i.viewport);
        i.viewportKnown = true;
    }
}

void StateCache::Scissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    Immediate& i = State().immediate;
    const GLint wanted[4] = {x, y, width, height};
    if (!i.scissorKnown || !std::equal(wanted, wanted + 4, i.scissor)) {
        gles::Scissor(x, y, width, height);
        std::copy(wanted, wanted + 4, i.scissor);
        i.scissorKnown = true;
    }
}

void StateCache::ClearColor(float red, float green, float blue, float alpha)
{
    Immediate& i = State().immediate;
    const float wanted[4] = {red, green, blue, alpha};
    // Compared as bits: a NaN colour is still sent once, not on every call.
    if (!i.clearColourKnown || std::memcmp(wanted, i.clearColour, sizeof(wanted)) != 0) {
        gles::ClearColor(red, green, blue, alpha);
        std::memcpy(i.clearColour, wanted, sizeof(wanted));
        i.clearColourKnown = true;
    }
}

void StateCache::ClearDepth(float depth)
{
    Immediate& i = State().immediate;
    if (!i.clearDepthKnown || std::memcmp(&depth, &i.clearDepth, sizeof(depth)) != 0) {
        gles::ClearDepthf(depth);
        i.clearDepth = depth;
        i.clearDepthKnown = true;
    }
}

void StateCache::ClearStencil(GLint stencil)
{
    Immediate& i = State().immediate;
    if (!i.clearStencilKnown || i.clearStencil != stencil) {
        gles::ClearStencil(stencil);
        i.clearStencil = stencil;
        i.clearStencilKnown = true;
    }
}

void StateCache::ApplyRenderState(bool force)
{
    Cache& c = State();
    if (!force && !c.renderStateDirty) {
        return;
    }
    const Record& w = c.wanted;
    Record& a = c.applied;
    if (force || w.blendSource != a.blendSource || w.blendDestination != a.blendDestination) {
        gles::BlendFunc(w.blendSource, w.blendDestination);
    }
    if (force || w.frontFace != a.frontFace) {
        gles::FrontFace(w.frontFace);
    }
    if (force || w.cullFace != a.cullFace) {
        gles::CullFace(w.cullFace);
    }
    if (force || w.colourMask != a.colourMask) {
        gles::ColorMask((w.colourMask & 1) != 0, (w.colourMask & 2) != 0, (w.colourMask & 4) != 0,
                        (w.colourMask & 8) != 0);
    }
    if (force || w.depthFunc != a.depthFunc) {
        gles::DepthFunc(w.depthFunc);
    }
    if (force || w.depthWrite != a.depthWrite) {
        gles::DepthMask(w.depthWrite ? GL_TRUE : GL_FALSE);
    }
    if (force || w.stencilMask != a.stencilMask) {
        gles::StencilMask(w.stencilMask);
    }
    const uint32_t capabilities = a.capabilities;
    a = w;
    a.capabilities = capabilities; // capabilities have their own applier
    c.renderStateDirty = false;
}

void StateCache::ApplyCapabilities(bool force)
{
    Cache& c = State();
    const uint32_t wanted = c.wanted.capabilities;
    const uint32_t changed = force ? 0xFFu : (wanted ^ c.applied.capabilities);
    for (int bit = 0; bit < 8; ++bit) {
        if ((changed & (1u << bit)) == 0) {
            continue;
        }
        if ((wanted & (1u << bit)) != 0) {
            gles::Enable(kCapabilities[bit]);
        } else {
            gles::Disable(kCapabilities[bit]);
        }
    }
    c.applied.capabilities = wanted;
}

void StateCache::Clear(GLbitfield mask)
{
    ApplyRenderState(false);
    gles::Clear(mask);
}

void StateCache::Apply()
{
    ApplyCapabilities(false);
    ApplyRenderState(false);
}

void StateCache::ForceApply()
{
    ApplyCapabilities(true);
    ApplyRenderState(true);
}

void StateCache::Reset()
{
    State() = Cache{};
}

} // namespace zq::gles
