// The recording Metal device: object creation with the framework's failure rules, and the absent system device.
#include "metal/MTLDevice.h"

#include <algorithm>
#include <bit>

namespace host::metal {

std::shared_ptr<MTLDevice> MTLDevice::Create(MTLDeviceOptions options)
{
    return std::shared_ptr<MTLDevice>(new MTLDevice(std::move(options)));
}

MTLDevice::MTLDevice(MTLDeviceOptions options)
    : mOptions(std::move(options)), mpLog(std::make_shared<MTLValidationLog>())
{}

bool MTLDevice::SupportsFeatureSet(MTLFeatureSet featureSet) const
{
    return std::find(mOptions.supportedFeatureSets.begin(), mOptions.supportedFeatureSets.end(), featureSet) !=
           mOptions.supportedFeatureSets.end();
}

std::shared_ptr<MTLCommandQueue> MTLDevice::NewCommandQueue()
{
    return std::make_shared<MTLCommandQueue>(mpLog);
}

std::shared_ptr<MTLBuffer> MTLDevice::NewBuffer(NSUInteger length, MTLResourceOptions options)
{
    if (length == 0) {
        mpLog->Report("newBufferWithLength:options: with length 0");
        return nullptr;
    }
    return std::make_shared<MTLBuffer>(length, options);
}

std::shared_ptr<MTLTexture> MTLDevice::NewTexture(const MTLTextureDescriptor& descriptor)
{
    const NSUInteger largest = std::max(descriptor.width, descriptor.height);
    const NSUInteger chain = largest == 0 ? 0 : static_cast<NSUInteger>(std::bit_width(largest));
    if (descriptor.width == 0 || descriptor.height == 0 || descriptor.mipmapLevelCount == 0 ||
        descriptor.mipmapLevelCount > chain || descriptor.sampleCount == 0 ||
        (descriptor.textureType == MTLTextureType::TypeCube && descriptor.width != descriptor.height)) {
        mpLog->Report("newTextureWithDescriptor: with an invalid size, level count or sample count");
        return nullptr;
    }
    return std::make_shared<MTLTexture>(descriptor);
}

std::shared_ptr<MTLSamplerState> MTLDevice::NewSamplerState(const MTLSamplerDescriptor& descriptor)
{
    return std::make_shared<MTLSamplerState>(descriptor);
}

std::shared_ptr<MTLDepthStencilState> MTLDevice::NewDepthStencilState(const MTLDepthStencilDescriptor& descriptor)
{
    return std::make_shared<MTLDepthStencilState>(descriptor);
}

std::shared_ptr<MTLRenderPipelineState> MTLDevice::NewRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor,
                                                                          NSError* error)
{
    return NewRenderPipelineState(descriptor, MTLPipelineOptionNone, nullptr, error);
}

std::shared_ptr<MTLRenderPipelineState> MTLDevice::NewRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor,
                                                                          NSUInteger options,
                                                                          MTLRenderPipelineReflection* reflection,
                                                                          NSError* error)
{
    auto fail = [error](NSInteger code, const char* text) {
        if (error != nullptr) {
            *error = {code, text};
        }
        return nullptr;
    };
    if (!descriptor.vertexFunction) {
        return fail(1, "No vertex function was set on the render pipeline descriptor.");
    }
    if (descriptor.rasterizationEnabled) {
        const bool anyColour = std::any_of(descriptor.colorAttachments.begin(), descriptor.colorAttachments.end(),
                                           [](const auto& a) { return a.pixelFormat != MTLPixelFormat::Invalid; });
        if (!anyColour && descriptor.depthAttachmentPixelFormat == MTLPixelFormat::Invalid &&
            descriptor.stencilAttachmentPixelFormat == MTLPixelFormat::Invalid) {
            return fail(2, "The render pipeline has no attachment pixel format.");
        }
    }
    if (reflection != nullptr && (options & MTLPipelineOptionArgumentInfo) != 0) {
        reflection->vertexArguments = descriptor.vertexFunction->GetArguments();
        reflection->fragmentArguments =
            descriptor.fragmentFunction ? descriptor.fragmentFunction->GetArguments() : std::vector<MTLArgument>{};
    }
    return std::make_shared<MTLRenderPipelineState>(descriptor);
}

std::shared_ptr<MTLComputePipelineState>
MTLDevice::NewComputePipelineState(const std::shared_ptr<MTLFunction>& function, NSError* error)
{
    return NewComputePipelineState(function, MTLPipelineOptionNone, nullptr, error);
}

std::shared_ptr<MTLComputePipelineState>
MTLDevice::NewComputePipelineState(const std::shared_ptr<MTLFunction>& function, NSUInteger options,
                                   MTLComputePipelineReflection* reflection, NSError* error)
{
    if (!function) {
        if (error != nullptr) {
            *error = {1, "No compute function was given."};
        }
        return nullptr;
    }
    if (reflection != nullptr && (options & MTLPipelineOptionArgumentInfo) != 0) {
        reflection->arguments = function->GetArguments();
    }
    return std::make_shared<MTLComputePipelineState>(function);
}

namespace {

struct DefaultDevice
{
    std::mutex lock;
    std::shared_ptr<MTLDevice> device;
};

DefaultDevice& GetDefaultDevice()
{
    static DefaultDevice instance;
    return instance;
}

} // namespace

std::shared_ptr<MTLDevice> MTLCreateSystemDefaultDevice()
{
    DefaultDevice& d = GetDefaultDevice();
    std::lock_guard lock(d.lock);
    return d.device;
}

void SetSystemDefaultDevice(std::shared_ptr<MTLDevice> device)
{
    DefaultDevice& d = GetDefaultDevice();
    std::lock_guard lock(d.lock);
    d.device = std::move(device);
}

} // namespace host::metal
