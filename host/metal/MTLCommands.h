// Command queues, command buffers and the encoders of the Metal stand-in: every call recorded, completions in commit
// order.
#pragma once

#include "metal/MTLResources.h"
#include "metal/MTLTypes.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host::metal {

class CAMetalDrawable;
class MTLCommandBuffer;

// Misuse a real device would stop on (a call after endEncoding, two open encoders, a second
// commit, ...). The stand-in records the message, prints it on stderr and ignores the call,
// so tests can assert that a run made none. Shared by a device and everything it made.
class MTLValidationLog
{
public:
    void Report(std::string message);
    std::vector<std::string> GetMessages() const;
    void Clear();

private:
    mutable std::mutex mLock;
    std::vector<std::string> mMessages;
};

// ------------------------------------------------------------------------------------------------
// Encoders
// ------------------------------------------------------------------------------------------------

// Common part of the three encoder kinds. An encoder is used by one thread at a time (the
// thread encoding into its command buffer); GetCalls may be read from any thread.
// Every call is recorded with its selector, in order, endEncoding included; objects passed in
// are retained by the encoder as Metal does, so the recorded addresses stay meaningful.
class MTLCommandEncoder
{
public:
    virtual ~MTLCommandEncoder() = default;
    MTLCommandEncoder(const MTLCommandEncoder&) = delete;
    MTLCommandEncoder& operator=(const MTLCommandEncoder&) = delete;

    void SetLabel(const std::string& label);
    std::string GetLabel() const;
    void PushDebugGroup(const std::string& text);
    void PopDebugGroup();
    void InsertDebugSignpost(const std::string& text);
    void EndEncoding();

    bool IsEnded() const;
    // A copy of the calls recorded so far.
    std::vector<MTLCall> GetCalls() const;
    // The calls of one selector, in order.
    std::vector<MTLCall> GetCalls(const std::string& selector) const;

protected:
    MTLCommandEncoder(std::shared_ptr<MTLValidationLog> log, const char* kind) : mpLog(std::move(log)), mKind(kind) {}
    // Records the call; false (with a validation message) after endEncoding.
    bool Record(const char* selector, std::vector<MTLCallArgument> arguments,
                std::vector<std::shared_ptr<const void>> retained = {});

    std::shared_ptr<MTLValidationLog> mpLog;

private:
    const char* mKind;
    mutable std::mutex mLock;
    std::string mLabel;
    bool mEnded = false;
    std::vector<MTLCall> mCalls;
    std::vector<std::shared_ptr<const void>> mRetained;
};

class MTLRenderCommandEncoder : public MTLCommandEncoder
{
public:
    MTLRenderCommandEncoder(std::shared_ptr<MTLValidationLog> log, const MTLRenderPassDescriptor& pass)
        : MTLCommandEncoder(std::move(log), "render"), mPass(pass)
    {}

    const MTLRenderPassDescriptor& GetPassDescriptor() const { return mPass; }

    void SetRenderPipelineState(const std::shared_ptr<MTLRenderPipelineState>& state);
    void SetDepthStencilState(const std::shared_ptr<MTLDepthStencilState>& state);
    void SetVertexBuffer(const std::shared_ptr<MTLBuffer>& buffer, NSUInteger offset, NSUInteger index);
    void SetFragmentBuffer(const std::shared_ptr<MTLBuffer>& buffer, NSUInteger offset, NSUInteger index);
    void SetFragmentTexture(const std::shared_ptr<MTLTexture>& texture, NSUInteger index);
    void SetFragmentTextures(const std::vector<std::shared_ptr<MTLTexture>>& textures, NSRange range);
    void SetFragmentSamplerState(const std::shared_ptr<MTLSamplerState>& sampler, NSUInteger index);
    void SetFragmentSamplerStates(const std::vector<std::shared_ptr<MTLSamplerState>>& samplers, NSRange range);
    void SetViewport(const MTLViewport& viewport);
    void SetScissorRect(const MTLScissorRect& rect);
    void SetCullMode(MTLCullMode mode);
    void SetFrontFacingWinding(MTLWinding winding);
    void SetStencilReferenceValue(uint32_t value);
    void SetVisibilityResultMode(MTLVisibilityResultMode mode, NSUInteger offset);
    void DrawIndexedPrimitives(MTLPrimitiveType type, NSUInteger indexCount, MTLIndexType indexType,
                               const std::shared_ptr<MTLBuffer>& indexBuffer, NSUInteger indexBufferOffset);
    void DrawIndexedPrimitives(MTLPrimitiveType type, NSUInteger indexCount, MTLIndexType indexType,
                               const std::shared_ptr<MTLBuffer>& indexBuffer, NSUInteger indexBufferOffset,
                               NSUInteger instanceCount);
    void DrawPrimitives(MTLPrimitiveType type, NSUInteger vertexStart, NSUInteger vertexCount);

private:
    MTLRenderPassDescriptor mPass;
};

class MTLComputeCommandEncoder : public MTLCommandEncoder
{
public:
    explicit MTLComputeCommandEncoder(std::shared_ptr<MTLValidationLog> log)
        : MTLCommandEncoder(std::move(log), "compute")
    {}

    void SetComputePipelineState(const std::shared_ptr<MTLComputePipelineState>& state);
    void SetBuffer(const std::shared_ptr<MTLBuffer>& buffer, NSUInteger offset, NSUInteger index);
    void SetTexture(const std::shared_ptr<MTLTexture>& texture, NSUInteger index);
    void SetSamplerState(const std::shared_ptr<MTLSamplerState>& sampler, NSUInteger index);
    void DispatchThreadgroups(const MTLSize& threadgroups, const MTLSize& threadsPerThreadgroup);
};

class MTLBlitCommandEncoder : public MTLCommandEncoder
{
public:
    explicit MTLBlitCommandEncoder(std::shared_ptr<MTLValidationLog> log) : MTLCommandEncoder(std::move(log), "blit") {}

    void GenerateMipmapsForTexture(const std::shared_ptr<MTLTexture>& texture);
};

// ------------------------------------------------------------------------------------------------
// Command buffers and queues
// ------------------------------------------------------------------------------------------------

// One frame's worth of encoded work. Encoded by one thread; committed once. After commit the
// stand-in's completion thread (one per process, as the framework's) "runs" the work in commit
// order across all queues: colour attachments with a clear load action are filled with their
// clear colour, drawables are presented, the status becomes Completed, and the completed
// handlers run, in the order they were added, exactly once each, on the completion thread.
class MTLCommandBuffer : public std::enable_shared_from_this<MTLCommandBuffer>
{
public:
    explicit MTLCommandBuffer(std::shared_ptr<MTLValidationLog> log) : mpLog(std::move(log)) {}
    MTLCommandBuffer(const MTLCommandBuffer&) = delete;
    MTLCommandBuffer& operator=(const MTLCommandBuffer&) = delete;

    using CompletedHandler = std::function<void(MTLCommandBuffer& buffer)>;

    // Encoding thread, before commit.
    void SetLabel(const std::string& label);
    std::string GetLabel() const;
    void AddCompletedHandler(CompletedHandler handler);
    // The drawable is presented when this buffer completes. Null is a validation error.
    void PresentDrawable(const std::shared_ptr<CAMetalDrawable>& drawable);

    // New encoders. Failure: null (and a validation message) after commit or while another
    // encoder of this buffer has not ended. The buffer keeps the encoder.
    std::shared_ptr<MTLRenderCommandEncoder> RenderCommandEncoder(const MTLRenderPassDescriptor& pass);
    std::shared_ptr<MTLComputeCommandEncoder> ComputeCommandEncoder();
    std::shared_ptr<MTLBlitCommandEncoder> BlitCommandEncoder();

    // Hands the buffer to the completion thread. A second commit, or a commit with an encoder
    // still open, is a validation error (the first is ignored, the second commits anyway).
    void Commit();

    // Any thread.
    MTLCommandBufferStatus GetStatus() const;
    // The error of a failed buffer; the stand-in's buffers do not fail, so always null.
    const NSError* GetError() const { return nullptr; }
    // Blocks until the completed handlers have run. Must not be called on the completion
    // thread, nor for a buffer that is never committed.
    void WaitUntilCompleted();

    // What was encoded: the encoders in creation order, and the buffer's own calls
    // (setLabel:, addCompletedHandler:, presentDrawable:, commit).
    std::vector<std::shared_ptr<MTLCommandEncoder>> GetEncoders() const;
    std::vector<MTLCall> GetCalls() const;

private:
    friend class CompletionThread;
    bool CanEncode(const char* what);
    void Complete(); // on the completion thread

    std::shared_ptr<MTLValidationLog> mpLog;
    mutable std::mutex mLock;
    std::condition_variable mCompleted;
    std::string mLabel;
    MTLCommandBufferStatus mStatus = MTLCommandBufferStatus::NotEnqueued;
    std::vector<CompletedHandler> mHandlers;
    std::vector<std::shared_ptr<CAMetalDrawable>> mDrawables;
    std::vector<std::shared_ptr<MTLCommandEncoder>> mEncoders;
    std::vector<MTLCall> mCalls;
};

class MTLCommandQueue
{
public:
    explicit MTLCommandQueue(std::shared_ptr<MTLValidationLog> log) : mpLog(std::move(log)) {}

    // Any thread. A new, empty command buffer; never null.
    std::shared_ptr<MTLCommandBuffer> CommandBuffer();

    std::string label;

private:
    std::shared_ptr<MTLValidationLog> mpLog;
};

} // namespace host::metal
