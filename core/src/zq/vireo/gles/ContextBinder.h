// What the OpenGL ES device needs of the platform's GL context: make it current, present a render buffer.
#pragma once

namespace zq::vireo {
class IRenderBuffer;
}

namespace zq::gles {

// The render view owns the binder; the device binds on the thread that renders.
class ContextBinder
{
public:
    virtual ~ContextBinder() = default;
    // Makes the process-wide context current on the calling thread when it is not already.
    virtual void Bind() = 0;
    // Shows the render buffer's contents on the view.
    virtual void Present(vireo::IRenderBuffer* renderBuffer) = 0;
};

} // namespace zq::gles
