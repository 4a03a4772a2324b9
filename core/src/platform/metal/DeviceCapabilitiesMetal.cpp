// Capability detection on Metal: fixed values, the supported feature set's limits and the format table.
#include "platform/metal/DeviceCapabilitiesMetal.h"

#include "zq/Platform.h"

namespace zq::vireo {

namespace {

using F = ImageFormat;
using host::metal::MTLFeatureSet;

struct FeatureSetRow
{
    const char* name;
    MTLFeatureSet featureSet;
    int32_t apiVersion;
    int32_t colourAttachments;
    int32_t textureDimension;
    bool hardwareASTC;
    bool resolveDepth;
    bool textureArrays;
};

// Asked in this order; the first supported row wins.
constexpr FeatureSetRow kFeatureSets[] = {
    {"MTLFeatureSet_iOS_GPUFamily3_v2", MTLFeatureSet::iOS_GPUFamily3_v2, 3, 8, 16384, true, true, true},
    {"MTLFeatureSet_iOS_GPUFamily3_v1", MTLFeatureSet::iOS_GPUFamily3_v1, 3, 8, 16384, true, true, false},
    {"MTLFeatureSet_iOS_GPUFamily2_v2", MTLFeatureSet::iOS_GPUFamily2_v2, 2, 8, 8192, true, false, false},
    {"MTLFeatureSet_iOS_GPUFamily2_v1", MTLFeatureSet::iOS_GPUFamily2_v1, 2, 8, 4096, true, false, false},
    {"MTLFeatureSet_iOS_GPUFamily1_v2", MTLFeatureSet::iOS_GPUFamily1_v2, 1, 4, 8192, false, false, false},
    {"MTLFeatureSet_iOS_GPUFamily1_v1", MTLFeatureSet::iOS_GPUFamily1_v1, 1, 4, 4096, false, false, false},
};

void Set(DeviceCapabilities& caps, F first, F last, int32_t value)
{
    for (int32_t f = static_cast<int32_t>(first); f <= static_cast<int32_t>(last); ++f) {
        caps.mFormatFlags[f] = value;
    }
}

} // namespace

void DetectCapabilitiesMetal(const host::metal::MTLDevice& device)
{
    DeviceCapabilities& caps = detail::WritableDeviceCapabilities();
    caps.mVendor = "Apple";
    caps.mRenderer = "Metal";
    caps.mVersion = "<undefined>";

    caps.mAPIVersion = 0;
    caps.mMaxColourAttachments = 4;
    caps.mMaxTextureUnits = 31;
    caps.mMaxTextureDimension = 4096;
    caps.mMaxVaryingVectors = 15;
    caps.mMaxVertexAttribs = 31;
    caps.mMaxVSUniformVecs = caps.mMaxPSUniformVecs = 2048;
    caps.mMSAAMaxSamples = 4;
    caps.mMaxAniso = 16;
    caps.mTargetAnisoLow = 8;
    caps.mTargetAnisoHigh = 16;
    caps.mTargetMinTextureSize = 0;
    caps.mTextureSizeCap = 0;
    for (bool* flag : {&caps.mUniformBuffers, &caps.mDebugMarkers, &caps.mU32Indices, &caps.mOcclusionQueries,
                       &caps.mDepthTextures, &caps.mFramebufferFetch, &caps.mFramebufferDiscard, &caps.mComputeShaders,
                       &caps.mTileDeferredHSR, &caps.mViewportTopLeft, &caps.mProjectionZeroToOne, &caps.mFragDepth,
                       &caps.mGLSL300Builtins, &caps.mShaderDerivatives, &caps.mDepthCompare, &caps.mDepthGatherCompare,
                       &caps.mTextureLOD, &caps.mTextureGrad, &caps.mIntegerVertexAttribs}) {
        *flag = true;
    }
    caps.mReversedZ = false;
    caps.mBlendZeroAlpha = false;

    bool hardwareASTC = false;
    for (const FeatureSetRow& row : kFeatureSets) {
        if (!device.SupportsFeatureSet(row.featureSet)) {
            continue;
        }
        caps.mVersion = row.name;
        caps.mAPIVersion = row.apiVersion;
        caps.mMaxColourAttachments = row.colourAttachments;
        caps.mMaxTextureDimension = row.textureDimension;
        hardwareASTC = row.hardwareASTC;
        if (row.resolveDepth) {
            caps.mMSAAResolveDepth = true;
        }
        if (row.textureArrays) {
            caps.mTextureArrays = true;
        }
        break;
    }

    caps.mFormatFlags.fill(0);
    Set(caps, F::DXT1, F::DXT5, 0x04);
    Set(caps, F::ATC_RGB, F::ATC_RGBA_Interpolated, 0x04);
    Set(caps, F::ASTC_LDR_4x4, F::ASTC_LDR_12x12, hardwareASTC ? 0x05 : 0x04);
    caps.Flags(F::LUMINANCE) = 0x03;
    for (F f : {F::RGBA, F::BGRA, F::RGB565, F::RGBA5551, F::RGBA4444}) {
        caps.Flags(f) = 0x1B;
    }
    Set(caps, F::PVRTC_2BPP_RGB, F::PVRTC_4BPP_RGBA, 0x05);
    Set(caps, F::ETC_RGB, F::ETC2_RGB_A1, 0x05);
    caps.Flags(F::DEPTH32F) = 0x61;
    caps.Flags(F::STENCIL8) = 0x80;
    for (F f : {F::F32, F::F32x2, F::F32x4, F::F16, F::F16x2, F::F16x4}) {
        caps.Flags(f) = 0x1B;
    }
    caps.Flags(F::DEVICE) = 0xF8;
    caps.mValid = true;
}

void DetectMetalShaderTarget(MetalShadingLanguage& language)
{
    DeviceCapabilities& caps = detail::WritableDeviceCapabilities();
    caps.mShaderTarget = &language;
    const Platform& platform = Platform::Get();
    if (platform.CompareSystemVersion("11") >= 0) {
        language.mVersion = 20;
    } else if (platform.CompareSystemVersion("10") >= 0) {
        language.mVersion = 12;
    } else if (platform.CompareSystemVersion("9") >= 0) {
        language.mVersion = 11;
    } else {
        language.mVersion = 10;
    }
}

} // namespace zq::vireo
