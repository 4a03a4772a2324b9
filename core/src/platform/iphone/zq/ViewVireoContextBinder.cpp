// ViewVireoContextBinder: creation, binding, presentation and release of the process-wide GL context.
#include "zq/ViewVireoContextBinder.h"

#include "zq/Platform.h"
#include "zq/future/Job.h"
#include "zq/future/JobThread.h"
#include "zq/log/Channel.h"
#include "zq/vireo/RenderBuffer.h"
#include "zq/vireo/gles/GLEntryPoints.h"

#include "eagl/EAGLContext.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace zq {
namespace {

using host::eagl::EAGLContext;
using host::eagl::EAGLRenderingAPI;

std::mutex gContextLock;
std::shared_ptr<EAGLContext> gContext; // guarded by gContextLock

// The creation job of the newest binder; the next binder's job runs after it.
std::mutex gJobLock;
Ref<thalo::Job> gLastJob; // guarded by gJobLock

[[noreturn]] void FailContextCreation()
{
    log::gRenderChannel.Error("Failed to create GLES context");
    std::abort();
}

std::shared_ptr<EAGLContext> CreateContext(const vireo::RenderDeviceConfig& config)
{
    int32_t version = config.mAPIMajorVersion;
    if (Platform::IsCreated() && Platform::Get().CompareSystemVersion("7.0") < 0) {
        version = 2;
    }
    std::shared_ptr<EAGLContext> context;
    if (version == 3) {
        context = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3);
        if (!context) {
            context = EAGLContext::Create(EAGLRenderingAPI::OpenGLES2);
        }
    } else if (version == 2) {
        context = EAGLContext::Create(EAGLRenderingAPI::OpenGLES2);
    }
    return context;
}

// Creates the process context unless one exists, probes the GL entry layer with it current on
// this thread and releases it again, so that the thread that renders can bind it.
void EnsureContext(const vireo::RenderDeviceConfig& config)
{
    std::lock_guard lock(gContextLock);
    if (gContext) {
        return;
    }
    std::shared_ptr<EAGLContext> context = CreateContext(config);
    if (!context || !EAGLContext::SetCurrentContext(context)) {
        FailContextCreation();
    }
    gles::ProbeVersion();
    EAGLContext::SetCurrentContext(nullptr);
    gContext = std::move(context);
}

} // namespace

ViewVireoContextBinder::ViewVireoContextBinder(const vireo::RenderDeviceConfig& config) : mConfig(config)
{
    if (!thalo::JobSystem::IsRunning()) {
        EnsureContext(mConfig);
        return;
    }
    mJob = thalo::CreateJob(thalo::kThreadJobPool, [config] { EnsureContext(config); });
    Ref<thalo::Job> previous;
    {
        std::lock_guard lock(gJobLock);
        previous = std::exchange(gLastJob, mJob);
    }
    if (previous) {
        // Dispatches the job once the previous one has finished (at once when it has).
        thalo::Future::AddContinuation(previous.Get(), mJob.Get());
    } else {
        thalo::Job::Dispatch(mJob.Get());
    }
}

ViewVireoContextBinder::~ViewVireoContextBinder()
{
    // A job still running would create a context after it was forgotten.
    WaitForCreation();
    {
        std::lock_guard lock(gJobLock);
        if (gLastJob == mJob) {
            gLastJob = nullptr;
        }
    }
    std::shared_ptr<EAGLContext> context;
    {
        std::lock_guard lock(gContextLock);
        context = std::move(gContext);
    }
    if (!context) {
        return;
    }
    // Fails harmlessly when another thread still holds the context; that thread's reference
    // keeps it alive until it lets go.
    EAGLContext::SetCurrentContext(context);
    if (EAGLContext::CurrentContext() == context.get()) {
        EAGLContext::SetCurrentContext(nullptr);
    }
}

void ViewVireoContextBinder::WaitForCreation()
{
    if (mJob) {
        mJob->Wait();
    }
}

void ViewVireoContextBinder::Bind()
{
    WaitForCreation();
    if (!GetContext()) {
        // The job was cancelled (the job system stopped before it ran): create it here.
        EnsureContext(mConfig);
    }
    BindContext();
}

void ViewVireoContextBinder::Present(vireo::IRenderBuffer* renderBuffer)
{
    vireo::RenderBuffer* buffer = renderBuffer != nullptr ? renderBuffer->AsRenderBuffer() : nullptr;
    if (buffer == nullptr || !BindContext()) {
        return;
    }
    gles::BindRenderbuffer(GL_RENDERBUFFER, buffer->GetGLName());
    EAGLContext::CurrentContext()->PresentRenderbuffer(GL_RENDERBUFFER);
}

std::shared_ptr<EAGLContext> ViewVireoContextBinder::GetContext()
{
    std::lock_guard lock(gContextLock);
    return gContext;
}

bool ViewVireoContextBinder::BindContext()
{
    Ref<thalo::Job> creation;
    {
        std::lock_guard lock(gJobLock);
        creation = gLastJob;
    }
    if (creation) {
        creation->Wait();
    }
    std::shared_ptr<EAGLContext> context = GetContext();
    if (!context) {
        return false;
    }
    if (EAGLContext::CurrentContext() == context.get()) {
        return true;
    }
    return EAGLContext::SetCurrentContext(context);
}

} // namespace zq
