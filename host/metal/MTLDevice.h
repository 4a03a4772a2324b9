// The Metal device stand-in: a recording device that makes queues, resources and states, and the system-default-device
// lookup.
#pragma once

#include "metal/MTLCommands.h"
#include "metal/MTLResources.h"
#include "metal/MTLTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace host::metal {

struct MTLDeviceOptions
{
    std::string name = "Recording Metal Device";
    // What supportsFeatureSet: answers yes to; empty: no feature set at all.
    std::vector<MTLFeatureSet> supportedFeatureSets;
};

// Every method may be called from any thread. Objects it makes are owned by the caller
// (shared) and stay usable after the device is gone.
class MTLDevice
{
public:
    // Any thread. Ownership: the caller's. Never null.
    static std::shared_ptr<MTLDevice> Create(MTLDeviceOptions options = {});

    const std::string& GetName() const { return mOptions.name; }
    bool SupportsFeatureSet(MTLFeatureSet featureSet) const;

    std::shared_ptr<MTLCommandQueue> NewCommandQueue();
    // Zero-filled memory of length bytes. Failure: null (and a validation message) for length 0.
    std::shared_ptr<MTLBuffer> NewBuffer(NSUInteger length, MTLResourceOptions options);
    // Failure: null (and a validation message) for a zero size or level count, a level count
    // beyond the size's mip chain, or a cube that is not square.
    std::shared_ptr<MTLTexture> NewTexture(const MTLTextureDescriptor& descriptor);
    std::shared_ptr<MTLSamplerState> NewSamplerState(const MTLSamplerDescriptor& descriptor);
    std::shared_ptr<MTLDepthStencilState> NewDepthStencilState(const MTLDepthStencilDescriptor& descriptor);

    // Failure: null, with *error (when given) describing it, when the descriptor has no vertex
    // function, or rasterises with colour attachments none of which has a pixel format and no
    // depth or stencil format either.
    std::shared_ptr<MTLRenderPipelineState> NewRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor,
                                                                   NSError* error);
    // As above; with MTLPipelineOptionArgumentInfo set, *reflection (when given) receives the
    // arguments the functions declare.
    std::shared_ptr<MTLRenderPipelineState> NewRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor,
                                                                   NSUInteger options,
                                                                   MTLRenderPipelineReflection* reflection,
                                                                   NSError* error);
    // Failure: null, with *error describing it, for a null function.
    std::shared_ptr<MTLComputePipelineState> NewComputePipelineState(const std::shared_ptr<MTLFunction>& function,
                                                                     NSError* error);
    std::shared_ptr<MTLComputePipelineState> NewComputePipelineState(const std::shared_ptr<MTLFunction>& function,
                                                                     NSUInteger options,
                                                                     MTLComputePipelineReflection* reflection,
                                                                     NSError* error);

    // Validation messages of this device and everything it made.
    std::vector<std::string> GetValidationMessages() const { return mpLog->GetMessages(); }
    void ClearValidationMessages() { mpLog->Clear(); }

private:
    explicit MTLDevice(MTLDeviceOptions options);

    MTLDeviceOptions mOptions;
    std::shared_ptr<MTLValidationLog> mpLog;
};

// Any thread. MTLCreateSystemDefaultDevice: this machine has no Metal device, so null, which
// sends the renderer to OpenGL ES; a test that exercises Metal paths installs one first.
std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice();

// Any thread. What MTLCreateSystemDefaultDevice returns from now on (null: no device again).
void SetSystemDefaultDevice(std::shared_ptr<MTLDevice> device);

} // namespace host::metal
