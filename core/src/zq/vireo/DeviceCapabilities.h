// The process-wide record of what the graphics device can do, filled once by the active back end.
#pragma once

#include "zq/vireo/ImageFormat.h"

#include <array>
#include <cstdint>
#include <string>

namespace zq::vireo {

// Vendor codes (reflected enum "GPUVendor"); 2 is the Mali-G71 and has no reflected name.
enum class GPUVendor : int32_t
{
    Unknown = 0,
    PowerVR = 1,
    MaliG71 = 2,
    Max = 3,
};

// What an image format can be used for: bits of DeviceCapabilities::mFormatFlags.
enum FormatFlag : int32_t
{
    kFormatSampler2D = 0x01,
    kFormatSamplerCube = 0x02,
    kFormatCompressedKnown = 0x04, // decodable in software; alone it means no hardware support
    kFormatColourBuffer = 0x08,
    kFormatColourTarget = 0x10,
    kFormatDepthBuffer = 0x20,
    kFormatDepthTarget = 0x40,
    kFormatStencilTarget = 0x80,
};

// Written once by the device's initialisation on the render thread, before any resource or draw
// reaches the device; read afterwards from any thread without locks. Start values are the ones
// below; detection sets mValid last.
struct DeviceCapabilities
{
    bool mValid = false;
    std::string mVendor;
    std::string mRenderer;
    std::string mVersion;
    std::string mShadingLanguageVersion;
    GPUVendor mGPUVendor = GPUVendor::Unknown;
    // OpenGL ES: 20 or 30 (after emulation); Metal: GPU family 1 to 3, 0 when none matched.
    int32_t mAPIVersion = 0;
    int32_t mMaxColourAttachments = 0;
    int32_t mMaxTextureUnits = 0;
    int32_t mMaxTextureDimension = 0;
    int32_t mMaxVaryingVectors = 0;
    int32_t mMaxVertexAttribs = 0;
    int32_t mMaxVSUniformVecs = 0;
    int32_t mMaxPSUniformVecs = 0;
    int32_t mMSAAMaxSamples = 1;
    bool mMSAAResolveDepth = false;
    bool mCPUVertexArrays = false;
    bool mDebugMarkers = false;
    bool mOcclusionQueries = false;
    bool mReversedZ = false;
    bool mTileDeferredHSR = false;
    bool mViewportTopLeft = false;
    bool mProjectionZeroToOne = false;
    bool mUniformBuffers = false;
    bool mU32Indices = false;
    bool mIntegerVertexAttribs = false;
    bool mDepthTextures = false;
    bool mFramebufferFetch = false;
    bool mFramebufferDiscard = false;
    bool mFramebufferBlit = false;
    bool mComputeShaders = false;
    bool mProgramBinary = false;
    int32_t mMaxAniso = 0;
    bool mSeparablePrograms = false;
    bool mBlendZeroAlpha = false;
    // At least 1: texture loading skips mip levels until one fits in this size.
    int32_t mTextureSizeCap = 0;
    int32_t mTargetAnisoLow = 0;
    int32_t mTargetAnisoHigh = 0;
    int32_t mTargetMinTextureSize = 0;
    // The device's shader-language record: the OpenGL ES device's GLES block or the Metal
    // device's shading-language record. Valid while that device lives.
    const void* mShaderTarget = nullptr;
    bool mDepthCompare = false;
    bool mDepthGatherCompare = false;
    bool mTextureLOD = false;
    bool mTextureGrad = false;
    bool mGLSL300Builtins = false;
    bool mShaderDerivatives = false;
    bool mFragDepth = false;
    bool mTextureArrays = false;
    // FormatFlag bits per ImageFormat.
    std::array<int32_t, kImageFormatCount> mFormatFlags{};

    int32_t& Flags(ImageFormat format) { return mFormatFlags[static_cast<size_t>(format)]; }
    int32_t Flags(ImageFormat format) const { return mFormatFlags[static_cast<size_t>(format)]; }
};

// Any thread. The record; readers treat it as read-only.
const DeviceCapabilities& GetDeviceCapabilities();

// The renderer preference (first field of the application configuration) as detection reads
// it: 0 and 2 allow extensions, 1 and 3 forbid them; 0 and 1 ask for OpenGL ES 2 emulation, 2
// and 3 for OpenGL ES 3 emulation; any other value allows extensions without emulation.
struct RendererPreference
{
    bool mExtensionsAllowed = true;
    int32_t mEmulatedVersion = 0; // 20, 30, or 0 for none
};
RendererPreference GetRendererPreference();

// The panel words of the flags set in flags, in bit order ("Sampler2D ColourBuffer ...").
std::string DescribeFormatFlags(int32_t flags);

namespace detail {
// The record for the back end's detection (render thread, during device initialisation) and
// for tests, which reset it to the start values between devices.
DeviceCapabilities& WritableDeviceCapabilities();
} // namespace detail

} // namespace zq::vireo
