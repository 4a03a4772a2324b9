// Recording encoders, command buffers and the process-wide completion thread of the Metal stand-in.
#include "metal/MTLCommands.h"

#include "metal/CAMetalLayer.h"

#include <cstdio>
#include <deque>
#include <thread>

namespace host::metal {

// ------------------------------------------------------------------------------------------------
// Validation log
// ------------------------------------------------------------------------------------------------

void MTLValidationLog::Report(std::string message)
{
    std::fprintf(stderr, "Metal stand-in validation: %s\n", message.c_str());
    std::lock_guard lock(mLock);
    mMessages.push_back(std::move(message));
}

std::vector<std::string> MTLValidationLog::GetMessages() const
{
    std::lock_guard lock(mLock);
    return mMessages;
}

void MTLValidationLog::Clear()
{
    std::lock_guard lock(mLock);
    mMessages.clear();
}

// ------------------------------------------------------------------------------------------------
// Encoders
// ------------------------------------------------------------------------------------------------

namespace {

int64_t I(NSUInteger v)
{
    return static_cast<int64_t>(v);
}
template <class E>
int64_t E_(E v)
{
    return static_cast<int64_t>(v);
}
const void* P(const std::shared_ptr<const void>& object)
{
    return object.get();
}

} // namespace

bool MTLCommandEncoder::Record(const char* selector, std::vector<MTLCallArgument> arguments,
                               std::vector<std::shared_ptr<const void>> retained)
{
    std::unique_lock lock(mLock);
    if (mEnded) {
        lock.unlock();
        mpLog->Report(std::string(selector) + " sent to a " + mKind + " encoder after endEncoding");
        return false;
    }
    mCalls.push_back({selector, std::move(arguments)});
    for (auto& object : retained) {
        if (object) {
            mRetained.push_back(std::move(object));
        }
    }
    return true;
}

void MTLCommandEncoder::SetLabel(const std::string& label)
{
    if (Record("setLabel:", {label})) {
        std::lock_guard lock(mLock);
        mLabel = label;
    }
}

std::string MTLCommandEncoder::GetLabel() const
{
    std::lock_guard lock(mLock);
    return mLabel;
}

void MTLCommandEncoder::PushDebugGroup(const std::string& text)
{
    Record("pushDebugGroup:", {text});
}

void MTLCommandEncoder::PopDebugGroup()
{
    Record("popDebugGroup", {});
}

void MTLCommandEncoder::InsertDebugSignpost(const std::string& text)
{
    Record("insertDebugSignpost:", {text});
}

void MTLCommandEncoder::EndEncoding()
{
    if (Record("endEncoding", {})) {
        std::lock_guard lock(mLock);
        mEnded = true;
    }
}

bool MTLCommandEncoder::IsEnded() const
{
    std::lock_guard lock(mLock);
    return mEnded;
}

std::vector<MTLCall> MTLCommandEncoder::GetCalls() const
{
    std::lock_guard lock(mLock);
    return mCalls;
}

std::vector<MTLCall> MTLCommandEncoder::GetCalls(const std::string& selector) const
{
    std::vector<MTLCall> calls;
    std::lock_guard lock(mLock);
    for (const MTLCall& call : mCalls) {
        if (call.selector == selector) {
            calls.push_back(call);
        }
    }
    return calls;
}

void MTLRenderCommandEncoder::SetRenderPipelineState(const std::shared_ptr<MTLRenderPipelineState>& state)
{
    Record("setRenderPipelineState:", {P(state)}, {state});
}

void MTLRenderCommandEncoder::SetDepthStencilState(const std::shared_ptr<MTLDepthStencilState>& state)
{
    Record("setDepthStencilState:", {P(state)}, {state});
}

void MTLRenderCommandEncoder::SetVertexBuffer(const std::shared_ptr<MTLBuffer>& buffer, NSUInteger offset,
                                              NSUInteger index)
{
    Record("setVertexBuffer:offset:atIndex:", {P(buffer), I(offset), I(index)}, {buffer});
}

void MTLRenderCommandEncoder::SetFragmentBuffer(const std::shared_ptr<MTLBuffer>& buffer, NSUInteger offset,
                                                NSUInteger index)
{
    Record("setFragmentBuffer:offset:atIndex:", {P(buffer), I(offset), I(index)}, {buffer});
}

void MTLRenderCommandEncoder::SetFragmentTexture(const std::shared_ptr<MTLTexture>& texture, NSUInteger index)
{
    Record("setFragmentTexture:atIndex:", {P(texture), I(index)}, {texture});
}

void MTLRenderCommandEncoder::SetFragmentTextures(const std::vector<std::shared_ptr<MTLTexture>>& textures,
                                                  NSRange range)
{
    if (textures.size() < range.length) {
        mpLog->Report("setFragmentTextures:withRange: given fewer textures than the range holds");
        return;
    }
    // Sized up front: growing a vector of variants trips a false uninitialised-use warning in GCC 12.
    std::vector<MTLCallArgument> arguments(range.length + 2, MTLCallArgument(int64_t{0}));
    std::vector<std::shared_ptr<const void>> retained;
    for (NSUInteger i = 0; i < range.length; ++i) {
        arguments[i].emplace<const void*>(P(textures[i]));
        retained.push_back(textures[i]);
    }
    arguments[range.length].emplace<int64_t>(I(range.location));
    arguments[range.length + 1].emplace<int64_t>(I(range.length));
    Record("setFragmentTextures:withRange:", std::move(arguments), std::move(retained));
}

void MTLRenderCommandEncoder::SetFragmentSamplerState(const std::shared_ptr<MTLSamplerState>& sampler, NSUInteger index)
{
    Record("setFragmentSamplerState:atIndex:", {P(sampler), I(index)}, {sampler});
}

void MTLRenderCommandEncoder::SetFragmentSamplerStates(const std::vector<std::shared_ptr<MTLSamplerState>>& samplers,
                                                       NSRange range)
{
    if (samplers.size() < range.length) {
        mpLog->Report("setFragmentSamplerStates:withRange: given fewer samplers than the range holds");
        return;
    }
    // Sized up front: growing a vector of variants trips a false uninitialised-use warning in GCC 12.
    std::vector<MTLCallArgument> arguments(range.length + 2, MTLCallArgument(int64_t{0}));
    std::vector<std::shared_ptr<const void>> retained;
    for (NSUInteger i = 0; i < range.length; ++i) {
        arguments[i].emplace<const void*>(P(samplers[i]));
        retained.push_back(samplers[i]);
    }
    arguments[range.length].emplace<int64_t>(I(range.location));
    arguments[range.length + 1].emplace<int64_t>(I(range.length));
    Record("setFragmentSamplerStates:withRange:", std::move(arguments), std::move(retained));
}

void MTLRenderCommandEncoder::SetViewport(const MTLViewport& v)
{
    Record("setViewport:", {v.originX, v.originY, v.width, v.height, v.znear, v.zfar});
}

void MTLRenderCommandEncoder::SetScissorRect(const MTLScissorRect& r)
{
    Record("setScissorRect:", {I(r.x), I(r.y), I(r.width), I(r.height)});
}

void MTLRenderCommandEncoder::SetCullMode(MTLCullMode mode)
{
    Record("setCullMode:", {E_(mode)});
}

void MTLRenderCommandEncoder::SetFrontFacingWinding(MTLWinding winding)
{
    Record("setFrontFacingWinding:", {E_(winding)});
}

void MTLRenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
{
    Record("setStencilReferenceValue:", {static_cast<int64_t>(value)});
}

void MTLRenderCommandEncoder::SetVisibilityResultMode(MTLVisibilityResultMode mode, NSUInteger offset)
{
    Record("setVisibilityResultMode:offset:", {E_(mode), I(offset)});
}

void MTLRenderCommandEncoder::DrawIndexedPrimitives(MTLPrimitiveType type, NSUInteger indexCount,
                                                    MTLIndexType indexType,
                                                    const std::shared_ptr<MTLBuffer>& indexBuffer,
                                                    NSUInteger indexBufferOffset)
{
    if (!indexBuffer) {
        mpLog->Report("drawIndexedPrimitives: without an index buffer");
        return;
    }
    Record("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:",
           {E_(type), I(indexCount), E_(indexType), P(indexBuffer), I(indexBufferOffset)}, {indexBuffer});
}

void MTLRenderCommandEncoder::DrawIndexedPrimitives(MTLPrimitiveType type, NSUInteger indexCount,
                                                    MTLIndexType indexType,
                                                    const std::shared_ptr<MTLBuffer>& indexBuffer,
                                                    NSUInteger indexBufferOffset, NSUInteger instanceCount)
{
    if (!indexBuffer) {
        mpLog->Report("drawIndexedPrimitives:...instanceCount: without an index buffer");
        return;
    }
    Record("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount:",
           {E_(type), I(indexCount), E_(indexType), P(indexBuffer), I(indexBufferOffset), I(instanceCount)},
           {indexBuffer});
}

void MTLRenderCommandEncoder::DrawPrimitives(MTLPrimitiveType type, NSUInteger vertexStart, NSUInteger vertexCount)
{
    Record("drawPrimitives:vertexStart:vertexCount:", {E_(type), I(vertexStart), I(vertexCount)});
}

void MTLComputeCommandEncoder::SetComputePipelineState(const std::shared_ptr<MTLComputePipelineState>& state)
{
    Record("setComputePipelineState:", {P(state)}, {state});
}

void MTLComputeCommandEncoder::SetBuffer(const std::shared_ptr<MTLBuffer>& buffer, NSUInteger offset, NSUInteger index)
{
    Record("setBuffer:offset:atIndex:", {P(buffer), I(offset), I(index)}, {buffer});
}

void MTLComputeCommandEncoder::SetTexture(const std::shared_ptr<MTLTexture>& texture, NSUInteger index)
{
    Record("setTexture:atIndex:", {P(texture), I(index)}, {texture});
}

void MTLComputeCommandEncoder::SetSamplerState(const std::shared_ptr<MTLSamplerState>& sampler, NSUInteger index)
{
    Record("setSamplerState:atIndex:", {P(sampler), I(index)}, {sampler});
}

void MTLComputeCommandEncoder::DispatchThreadgroups(const MTLSize& groups, const MTLSize& threads)
{
    Record("dispatchThreadgroups:threadsPerThreadgroup:",
           {I(groups.width), I(groups.height), I(groups.depth), I(threads.width), I(threads.height), I(threads.depth)});
}

void MTLBlitCommandEncoder::GenerateMipmapsForTexture(const std::shared_ptr<MTLTexture>& texture)
{
    Record("generateMipmapsForTexture:", {P(texture)}, {texture});
}

// ------------------------------------------------------------------------------------------------
// Completion thread
// ------------------------------------------------------------------------------------------------

// One per process, started by the first commit, stopped at exit after the work it was given.
// Committed buffers complete strictly in commit order.
class CompletionThread
{
public:
    static CompletionThread& Get()
    {
        static CompletionThread thread;
        return thread;
    }

    void Enqueue(std::shared_ptr<MTLCommandBuffer> buffer)
    {
        {
            std::lock_guard lock(mLock);
            mPending.push_back(std::move(buffer));
        }
        mWake.notify_one();
    }

private:
    CompletionThread() : mThread([this] { Run(); }) {}
    ~CompletionThread()
    {
        {
            std::lock_guard lock(mLock);
            mStop = true;
        }
        mWake.notify_one();
        mThread.join();
    }

    void Run()
    {
        std::unique_lock lock(mLock);
        for (;;) {
            mWake.wait(lock, [this] { return mStop || !mPending.empty(); });
            if (mPending.empty()) {
                return; // stopping, and everything committed has completed
            }
            std::shared_ptr<MTLCommandBuffer> buffer = std::move(mPending.front());
            mPending.pop_front();
            lock.unlock();
            buffer->Complete();
            buffer.reset(); // a handler may have held the last other reference
            lock.lock();
        }
    }

    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<std::shared_ptr<MTLCommandBuffer>> mPending;
    bool mStop = false;
    std::thread mThread; // last: starts once the members above exist
};

// ------------------------------------------------------------------------------------------------
// Command buffers and queues
// ------------------------------------------------------------------------------------------------

bool MTLCommandBuffer::CanEncode(const char* what)
{
    // Called with mLock held.
    if (mStatus != MTLCommandBufferStatus::NotEnqueued) {
        mpLog->Report(std::string(what) + " on a committed command buffer");
        return false;
    }
    return true;
}

void MTLCommandBuffer::SetLabel(const std::string& label)
{
    std::lock_guard lock(mLock);
    mLabel = label;
    mCalls.push_back({"setLabel:", {label}});
}

std::string MTLCommandBuffer::GetLabel() const
{
    std::lock_guard lock(mLock);
    return mLabel;
}

void MTLCommandBuffer::AddCompletedHandler(CompletedHandler handler)
{
    std::lock_guard lock(mLock);
    if (!CanEncode("addCompletedHandler:") || !handler) {
        return;
    }
    mHandlers.push_back(std::move(handler));
    mCalls.push_back({"addCompletedHandler:", {}});
}

void MTLCommandBuffer::PresentDrawable(const std::shared_ptr<CAMetalDrawable>& drawable)
{
    std::lock_guard lock(mLock);
    if (!drawable) {
        mpLog->Report("presentDrawable: with no drawable");
        return;
    }
    if (!CanEncode("presentDrawable:")) {
        return;
    }
    mDrawables.push_back(drawable);
    mCalls.push_back({"presentDrawable:", {static_cast<const void*>(drawable.get())}});
}

std::shared_ptr<MTLRenderCommandEncoder> MTLCommandBuffer::RenderCommandEncoder(const MTLRenderPassDescriptor& pass)
{
    std::lock_guard lock(mLock);
    if (!CanEncode("renderCommandEncoderWithDescriptor:")) {
        return nullptr;
    }
    if (!mEncoders.empty() && !mEncoders.back()->IsEnded()) {
        mpLog->Report("renderCommandEncoderWithDescriptor: while another encoder is open");
        return nullptr;
    }
    auto encoder = std::make_shared<MTLRenderCommandEncoder>(mpLog, pass);
    mEncoders.push_back(encoder);
    return encoder;
}

std::shared_ptr<MTLComputeCommandEncoder> MTLCommandBuffer::ComputeCommandEncoder()
{
    std::lock_guard lock(mLock);
    if (!CanEncode("computeCommandEncoder")) {
        return nullptr;
    }
    if (!mEncoders.empty() && !mEncoders.back()->IsEnded()) {
        mpLog->Report("computeCommandEncoder while another encoder is open");
        return nullptr;
    }
    auto encoder = std::make_shared<MTLComputeCommandEncoder>(mpLog);
    mEncoders.push_back(encoder);
    return encoder;
}

std::shared_ptr<MTLBlitCommandEncoder> MTLCommandBuffer::BlitCommandEncoder()
{
    std::lock_guard lock(mLock);
    if (!CanEncode("blitCommandEncoder")) {
        return nullptr;
    }
    if (!mEncoders.empty() && !mEncoders.back()->IsEnded()) {
        mpLog->Report("blitCommandEncoder while another encoder is open");
        return nullptr;
    }
    auto encoder = std::make_shared<MTLBlitCommandEncoder>(mpLog);
    mEncoders.push_back(encoder);
    return encoder;
}

void MTLCommandBuffer::Commit()
{
    {
        std::lock_guard lock(mLock);
        if (mStatus != MTLCommandBufferStatus::NotEnqueued) {
            mpLog->Report("commit of a command buffer committed before");
            return;
        }
        if (!mEncoders.empty() && !mEncoders.back()->IsEnded()) {
            mpLog->Report("commit with an encoder that has not ended");
        }
        mStatus = MTLCommandBufferStatus::Committed;
        mCalls.push_back({"commit", {}});
    }
    CompletionThread::Get().Enqueue(shared_from_this());
}

MTLCommandBufferStatus MTLCommandBuffer::GetStatus() const
{
    std::lock_guard lock(mLock);
    return mStatus;
}

void MTLCommandBuffer::WaitUntilCompleted()
{
    std::unique_lock lock(mLock);
    mCompleted.wait(lock, [this] { return mStatus == MTLCommandBufferStatus::Completed && mHandlers.empty(); });
}

std::vector<std::shared_ptr<MTLCommandEncoder>> MTLCommandBuffer::GetEncoders() const
{
    std::lock_guard lock(mLock);
    return mEncoders;
}

std::vector<MTLCall> MTLCommandBuffer::GetCalls() const
{
    std::lock_guard lock(mLock);
    return mCalls;
}

void MTLCommandBuffer::Complete()
{
    std::vector<std::shared_ptr<MTLCommandEncoder>> encoders;
    std::vector<std::shared_ptr<CAMetalDrawable>> drawables;
    {
        std::lock_guard lock(mLock);
        encoders = mEncoders;
        drawables = std::move(mDrawables);
        mDrawables.clear();
    }
    // The GPU work the stand-in models: clears of colour attachments.
    for (const auto& encoder : encoders) {
        const auto* render = dynamic_cast<const MTLRenderCommandEncoder*>(encoder.get());
        if (render == nullptr) {
            continue;
        }
        for (const auto& attachment : render->GetPassDescriptor().colorAttachments) {
            if (attachment.texture && attachment.loadAction == MTLLoadAction::Clear) {
                attachment.texture->FillLevel(attachment.level, attachment.slice, attachment.clearColor);
            }
        }
    }
    for (const auto& drawable : drawables) {
        drawable->Present();
    }
    std::vector<CompletedHandler> handlers;
    {
        std::lock_guard lock(mLock);
        mStatus = MTLCommandBufferStatus::Completed;
        handlers = mHandlers; // kept until they have run, so WaitUntilCompleted waits for them
    }
    for (const auto& handler : handlers) {
        handler(*this);
    }
    std::lock_guard lock(mLock);
    mHandlers.clear();
    mCompleted.notify_all();
}

std::shared_ptr<MTLCommandBuffer> MTLCommandQueue::CommandBuffer()
{
    return std::make_shared<MTLCommandBuffer>(mpLog);
}

} // namespace host::metal
