// The OpenGL ES view's context binder: the one process-wide GL context, made current where the engine renders.
#pragma once

#include "zq/RefCounted.h"
#include "zq/vireo/RendererAPI.h"
#include "zq/vireo/gles/ContextBinder.h"

#include <memory>

namespace host::eagl {
class EAGLContext;
}

namespace zq {

namespace thalo {
class Job;
}

// The process has one GL context. Each binder's constructor schedules its creation as a job,
// chained after the previous binder's job (run inline when the job system is not running); the
// job creates the context unless one exists, probes the engine's GL entry layer with it current
// and then releases it, because a context can be current on only one thread at a time and the
// thread that renders must be able to take it. A configuration whose context cannot be made
// stops the process with "Failed to create GLES context".
//
// Destroying a binder releases and forgets the process context (a later binder makes a new one).
class ViewVireoContextBinder : public gles::ContextBinder
{
public:
    explicit ViewVireoContextBinder(const vireo::RenderDeviceConfig& config);
    ~ViewVireoContextBinder() override;
    ViewVireoContextBinder(const ViewVireoContextBinder&) = delete;
    ViewVireoContextBinder& operator=(const ViewVireoContextBinder&) = delete;

    // Makes the process context current on the calling thread when it is not (after the
    // creation job has finished; a context the job could not make is made here).
    void Bind() override;
    // Binds the render buffer's GL name and presents it to the layer that gave it storage.
    // Thread with the context current (binds it first when it is not).
    void Present(vireo::IRenderBuffer* renderBuffer) override;

    // The process context, null before creation and after the last binder's destruction.
    static std::shared_ptr<host::eagl::EAGLContext> GetContext();
    // Waits for the newest creation job, then makes the process context current on the calling
    // thread when it exists and is not current there. False when there is no context or the
    // binding failed (the context is current on another thread).
    static bool BindContext();

private:
    void WaitForCreation();

    vireo::RenderDeviceConfig mConfig;
    Ref<thalo::Job> mJob;
};

} // namespace zq
