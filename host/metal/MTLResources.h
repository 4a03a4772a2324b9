// Objects a Metal device makes: buffers and textures in memory, sampler, pipeline and depth-stencil states, functions
// and their descriptors.
#pragma once

#include "metal/MTLTypes.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host::metal {

class MTLDevice;

// Objects are shared (std::shared_ptr stands in for retain/release). Every object made by a
// device may be used from any thread; buffers give raw memory whose use the caller orders
// itself, as on the real device (the GPU reads shared buffers without copies).

class MTLBuffer
{
public:
    MTLBuffer(NSUInteger length, MTLResourceOptions options) : mOptions(options), mBytes(length) {}

    // CPU-visible memory of GetLength() bytes, zero at creation; null for a buffer of length 0.
    // Valid while the buffer lives.
    void* Contents() { return mBytes.empty() ? nullptr : mBytes.data(); }
    NSUInteger GetLength() const { return mBytes.size(); }
    MTLResourceOptions GetOptions() const { return mOptions; }

    std::string label;

private:
    MTLResourceOptions mOptions;
    std::vector<std::byte> mBytes;
};

struct MTLTextureDescriptor
{
    MTLTextureType textureType = MTLTextureType::Type2D;
    MTLPixelFormat pixelFormat = MTLPixelFormat::RGBA8Unorm;
    NSUInteger width = 1;
    NSUInteger height = 1;
    NSUInteger mipmapLevelCount = 1;
    NSUInteger sampleCount = 1;
    NSUInteger usage = MTLTextureUsageShaderRead;
    MTLResourceOptions resourceOptions = MTLResourceStorageModeShared;
};

// Texels in memory for uncompressed formats (BytesPerPixel > 0), one image per (slice, level);
// compressed formats keep the bytes each replaceRegion gave, per (slice, level), as given.
// Region calls and GPU writes (render-pass clears, run on the completion thread) take mLock.
class MTLTexture
{
public:
    explicit MTLTexture(const MTLTextureDescriptor& descriptor);

    const MTLTextureDescriptor& GetDescriptor() const { return mDescriptor; }
    MTLTextureType GetTextureType() const { return mDescriptor.textureType; }
    MTLPixelFormat GetPixelFormat() const { return mDescriptor.pixelFormat; }
    NSUInteger GetWidth() const { return mDescriptor.width; }
    NSUInteger GetHeight() const { return mDescriptor.height; }
    NSUInteger GetMipmapLevelCount() const { return mDescriptor.mipmapLevelCount; }
    NSUInteger GetSampleCount() const { return mDescriptor.sampleCount; }
    NSUInteger GetSliceCount() const { return mDescriptor.textureType == MTLTextureType::TypeCube ? 6 : 1; }

    // replaceRegion:mipmapLevel:slice:withBytes:bytesPerRow:bytesPerImage:. Failure: false with
    // nothing written when the level, slice or region is outside the
    // texture, bytes is null or bytesPerRow is below the region's row size.
    bool ReplaceRegion(const MTLRegion& region, NSUInteger level, NSUInteger slice, const void* bytes,
                       NSUInteger bytesPerRow, NSUInteger bytesPerImage);
    // getBytes:bytesPerRow:fromRegion:mipmapLevel: of slice 0. Failure: false with out
    // untouched under the same conditions, or for a compressed format.
    bool GetBytes(void* out, NSUInteger bytesPerRow, const MTLRegion& region, NSUInteger level) const;

    // The GPU's side: fills a whole level of a slice with one RGBA colour (what a clear load
    // action does). Formats other than RGBA8Unorm, BGRA8Unorm, R32Float and RGBA32Float are left alone.
    void FillLevel(NSUInteger level, NSUInteger slice, const MTLClearColor& colour);

    std::string label;

private:
    size_t ImageIndex(NSUInteger level, NSUInteger slice) const { return slice * mDescriptor.mipmapLevelCount + level; }
    bool RegionInside(const MTLRegion& region, NSUInteger level, NSUInteger slice) const;

    MTLTextureDescriptor mDescriptor;
    mutable std::mutex mLock;
    std::vector<std::vector<std::byte>> mImages;
};

struct MTLSamplerDescriptor
{
    MTLSamplerMinMagFilter minFilter = MTLSamplerMinMagFilter::Nearest;
    MTLSamplerMinMagFilter magFilter = MTLSamplerMinMagFilter::Nearest;
    MTLSamplerMipFilter mipFilter = MTLSamplerMipFilter::NotMipmapped;
    NSUInteger maxAnisotropy = 1;
    MTLSamplerAddressMode sAddressMode = MTLSamplerAddressMode::ClampToEdge;
    MTLSamplerAddressMode tAddressMode = MTLSamplerAddressMode::ClampToEdge;
    MTLSamplerAddressMode rAddressMode = MTLSamplerAddressMode::ClampToEdge;
    bool normalizedCoordinates = true;
    float lodMinClamp = 0.0f;
    float lodMaxClamp = 3.40282347e+38f;
};

class MTLSamplerState
{
public:
    explicit MTLSamplerState(const MTLSamplerDescriptor& descriptor) : mDescriptor(descriptor) {}
    const MTLSamplerDescriptor& GetDescriptor() const { return mDescriptor; }

private:
    MTLSamplerDescriptor mDescriptor;
};

// Pipeline reflection: one argument of a stage, with the members of a buffer's struct.
struct MTLStructMember
{
    std::string name;
    NSUInteger offset = 0;
};
struct MTLArgument
{
    std::string name;
    MTLArgumentType type = MTLArgumentType::Buffer;
    NSUInteger index = 0;
    NSUInteger bufferDataSize = 0;
    std::vector<MTLStructMember> members;
};

// A compiled shader function. The stand-in compiles nothing: whoever makes a function states
// the arguments its reflection reports.
class MTLFunction
{
public:
    MTLFunction(std::string name, std::vector<MTLArgument> arguments)
        : mName(std::move(name)), mArguments(std::move(arguments))
    {}
    const std::string& GetName() const { return mName; }
    const std::vector<MTLArgument>& GetArguments() const { return mArguments; }

private:
    std::string mName;
    std::vector<MTLArgument> mArguments;
};

struct MTLVertexAttributeDescriptor
{
    MTLVertexFormat format = MTLVertexFormat::Invalid;
    NSUInteger offset = 0;
    NSUInteger bufferIndex = 0;
};
struct MTLVertexBufferLayoutDescriptor
{
    NSUInteger stride = 0;
    MTLVertexStepFunction stepFunction = MTLVertexStepFunction::PerVertex;
    NSUInteger stepRate = 1;
};
struct MTLVertexDescriptor
{
    std::array<MTLVertexAttributeDescriptor, 31> attributes{};
    std::array<MTLVertexBufferLayoutDescriptor, 31> layouts{};
};

struct MTLRenderPipelineColorAttachmentDescriptor
{
    MTLPixelFormat pixelFormat = MTLPixelFormat::Invalid;
    bool blendingEnabled = false;
    MTLBlendFactor sourceRGBBlendFactor = MTLBlendFactor::One;
    MTLBlendFactor destinationRGBBlendFactor = MTLBlendFactor::Zero;
    MTLBlendOperation rgbBlendOperation = MTLBlendOperation::Add;
    MTLBlendFactor sourceAlphaBlendFactor = MTLBlendFactor::One;
    MTLBlendFactor destinationAlphaBlendFactor = MTLBlendFactor::Zero;
    MTLBlendOperation alphaBlendOperation = MTLBlendOperation::Add;
    NSUInteger writeMask = MTLColorWriteMaskAll;
};

struct MTLRenderPipelineDescriptor
{
    std::string label;
    std::shared_ptr<MTLFunction> vertexFunction;
    std::shared_ptr<MTLFunction> fragmentFunction;
    MTLVertexDescriptor vertexDescriptor;
    std::array<MTLRenderPipelineColorAttachmentDescriptor, 8> colorAttachments{};
    MTLPixelFormat depthAttachmentPixelFormat = MTLPixelFormat::Invalid;
    MTLPixelFormat stencilAttachmentPixelFormat = MTLPixelFormat::Invalid;
    NSUInteger sampleCount = 1;
    bool rasterizationEnabled = true;
    bool alphaToCoverageEnabled = false;
};

class MTLRenderPipelineState
{
public:
    explicit MTLRenderPipelineState(const MTLRenderPipelineDescriptor& descriptor) : mDescriptor(descriptor) {}
    const MTLRenderPipelineDescriptor& GetDescriptor() const { return mDescriptor; }

private:
    MTLRenderPipelineDescriptor mDescriptor;
};

struct MTLRenderPipelineReflection
{
    std::vector<MTLArgument> vertexArguments;
    std::vector<MTLArgument> fragmentArguments;
};

class MTLComputePipelineState
{
public:
    explicit MTLComputePipelineState(std::shared_ptr<MTLFunction> function) : mFunction(std::move(function)) {}
    const std::shared_ptr<MTLFunction>& GetFunction() const { return mFunction; }

private:
    std::shared_ptr<MTLFunction> mFunction;
};

struct MTLComputePipelineReflection
{
    std::vector<MTLArgument> arguments;
};

struct MTLStencilDescriptor
{
    MTLCompareFunction stencilCompareFunction = MTLCompareFunction::Always;
    MTLStencilOperation stencilFailureOperation = MTLStencilOperation::Keep;
    MTLStencilOperation depthFailureOperation = MTLStencilOperation::Keep;
    MTLStencilOperation depthStencilPassOperation = MTLStencilOperation::Keep;
    uint32_t readMask = 0xFFFFFFFF;
    uint32_t writeMask = 0xFFFFFFFF;
};

struct MTLDepthStencilDescriptor
{
    MTLCompareFunction depthCompareFunction = MTLCompareFunction::Always;
    bool depthWriteEnabled = false;
    std::shared_ptr<MTLStencilDescriptor> frontFaceStencil; // null: stencil off
    std::shared_ptr<MTLStencilDescriptor> backFaceStencil;
};

class MTLDepthStencilState
{
public:
    explicit MTLDepthStencilState(const MTLDepthStencilDescriptor& descriptor) : mDescriptor(descriptor) {}
    const MTLDepthStencilDescriptor& GetDescriptor() const { return mDescriptor; }

private:
    MTLDepthStencilDescriptor mDescriptor;
};

struct MTLRenderPassAttachmentDescriptor
{
    std::shared_ptr<MTLTexture> texture;
    NSUInteger level = 0;
    NSUInteger slice = 0;
    std::shared_ptr<MTLTexture> resolveTexture;
    NSUInteger resolveLevel = 0;
    NSUInteger resolveSlice = 0;
    MTLLoadAction loadAction = MTLLoadAction::DontCare;
    MTLStoreAction storeAction = MTLStoreAction::DontCare;
};
struct MTLRenderPassColorAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    MTLClearColor clearColor{0, 0, 0, 1};
};
struct MTLRenderPassDepthAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    double clearDepth = 1.0;
};
struct MTLRenderPassStencilAttachmentDescriptor : MTLRenderPassAttachmentDescriptor
{
    uint32_t clearStencil = 0;
};

struct MTLRenderPassDescriptor
{
    std::array<MTLRenderPassColorAttachmentDescriptor, 8> colorAttachments{};
    MTLRenderPassDepthAttachmentDescriptor depthAttachment;
    MTLRenderPassStencilAttachmentDescriptor stencilAttachment;
    std::shared_ptr<MTLBuffer> visibilityResultBuffer;
};

} // namespace host::metal
