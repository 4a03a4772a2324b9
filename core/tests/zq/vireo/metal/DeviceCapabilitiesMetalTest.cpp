// Capability detection on Metal, against devices of each feature set made by the Metal stand-in.
#include "platform/metal/DeviceCapabilitiesMetal.h"

#include "zq/Platform.h"

#include <gtest/gtest.h>

#include <string>

namespace zq::vireo::test {
namespace {

using host::metal::MTLDevice;
using host::metal::MTLFeatureSet;
using F = ImageFormat;

class DeviceCapabilitiesMetal : public ::testing::Test
{
protected:
    void TearDown() override { detail::WritableDeviceCapabilities() = DeviceCapabilities{}; }

    const DeviceCapabilities& Detect(std::vector<MTLFeatureSet> featureSets)
    {
        detail::WritableDeviceCapabilities() = DeviceCapabilities{};
        auto device = MTLDevice::Create({"test", std::move(featureSets)});
        DetectCapabilitiesMetal(*device);
        return GetDeviceCapabilities();
    }
};

TEST_F(DeviceCapabilitiesMetal, TheNewestSupportedFeatureSetWins)
{
    struct Case
    {
        std::vector<MTLFeatureSet> supported;
        const char* version;
        int32_t api, attachments, dimension, astc;
        bool resolveDepth, textureArrays;
    };
    const Case cases[] = {
        {{MTLFeatureSet::iOS_GPUFamily3_v2, MTLFeatureSet::iOS_GPUFamily3_v1, MTLFeatureSet::iOS_GPUFamily1_v1},
         "MTLFeatureSet_iOS_GPUFamily3_v2",
         3,
         8,
         16384,
         0x05,
         true,
         true},
        {{MTLFeatureSet::iOS_GPUFamily3_v1}, "MTLFeatureSet_iOS_GPUFamily3_v1", 3, 8, 16384, 0x05, true, false},
        {{MTLFeatureSet::iOS_GPUFamily2_v2, MTLFeatureSet::iOS_GPUFamily2_v1},
         "MTLFeatureSet_iOS_GPUFamily2_v2",
         2,
         8,
         8192,
         0x05,
         false,
         false},
        {{MTLFeatureSet::iOS_GPUFamily2_v1}, "MTLFeatureSet_iOS_GPUFamily2_v1", 2, 8, 4096, 0x05, false, false},
        {{MTLFeatureSet::iOS_GPUFamily1_v2}, "MTLFeatureSet_iOS_GPUFamily1_v2", 1, 4, 8192, 0x04, false, false},
        {{MTLFeatureSet::iOS_GPUFamily1_v1}, "MTLFeatureSet_iOS_GPUFamily1_v1", 1, 4, 4096, 0x04, false, false},
        {{}, "<undefined>", 0, 4, 4096, 0x04, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const DeviceCapabilities& caps = Detect(c.supported);
        EXPECT_TRUE(caps.mValid);
        EXPECT_EQ(caps.mVendor, "Apple");
        EXPECT_EQ(caps.mRenderer, "Metal");
        EXPECT_EQ(caps.mVersion, c.version);
        EXPECT_EQ(caps.mAPIVersion, c.api);
        EXPECT_EQ(caps.mMaxColourAttachments, c.attachments);
        EXPECT_EQ(caps.mMaxTextureDimension, c.dimension);
        EXPECT_EQ(caps.Flags(F::ASTC_LDR_4x4), c.astc);
        EXPECT_EQ(caps.Flags(F::ASTC_LDR_12x12), c.astc);
        EXPECT_EQ(caps.mMSAAResolveDepth, c.resolveDepth);
        EXPECT_EQ(caps.mTextureArrays, c.textureArrays);
    }
}

TEST_F(DeviceCapabilitiesMetal, FixedValuesAndFormatTable)
{
    const DeviceCapabilities& caps = Detect({MTLFeatureSet::iOS_GPUFamily2_v1});
    EXPECT_EQ(caps.mMaxTextureUnits, 31);
    EXPECT_EQ(caps.mMaxVSUniformVecs, 2048);
    EXPECT_EQ(caps.mMSAAMaxSamples, 4);
    EXPECT_EQ(caps.mMaxAniso, 16);
    EXPECT_EQ(caps.mTargetAnisoLow, 8);
    EXPECT_TRUE(caps.mViewportTopLeft && caps.mProjectionZeroToOne && caps.mTileDeferredHSR && caps.mComputeShaders);
    EXPECT_FALSE(caps.mReversedZ || caps.mBlendZeroAlpha || caps.mFramebufferBlit || caps.mCPUVertexArrays ||
                 caps.mSeparablePrograms || caps.mProgramBinary);
    EXPECT_EQ(caps.mGPUVendor, GPUVendor::Unknown);

    EXPECT_EQ(caps.Flags(F::RGB), 0);
    EXPECT_EQ(caps.Flags(F::F32x3), 0);
    EXPECT_EQ(caps.Flags(F::F16x3), 0);
    EXPECT_EQ(caps.Flags(F::RGBA), 0x1B);
    EXPECT_EQ(caps.Flags(F::DXT5), 0x04);
    EXPECT_EQ(caps.Flags(F::ATC_RGBA_Interpolated), 0x04);
    EXPECT_EQ(caps.Flags(F::PVRTC_4BPP_RGBA), 0x05);
    EXPECT_EQ(caps.Flags(F::ETC2_RGB_A1), 0x05);
    EXPECT_EQ(caps.Flags(F::DEPTH32F), 0x61);
    EXPECT_EQ(caps.Flags(F::STENCIL8), 0x80);
    EXPECT_EQ(caps.Flags(F::F16x4), 0x1B);
    EXPECT_EQ(caps.Flags(F::DEVICE), 0xF8);
    EXPECT_EQ(DescribeFormatFlags(caps.Flags(F::DEPTH32F)), "Sampler2D DepthBuffer DepthTarget ");
}

TEST_F(DeviceCapabilitiesMetal, ShadingLanguageFollowsTheSystemVersion)
{
    Platform& platform = Platform::Get();
    const std::string saved = platform.GetSystemVersion();
    struct Case
    {
        const char* system;
        int32_t language;
    };
    for (const Case& c : {Case{"12.1", 20}, Case{"11", 20}, Case{"10.3.3", 12}, Case{"9.0", 11}, Case{"8.4", 10}}) {
        platform.SetSystemVersion(c.system);
        MetalShadingLanguage language;
        DetectMetalShaderTarget(language);
        EXPECT_EQ(language.mVersion, c.language) << c.system;
        EXPECT_EQ(GetDeviceCapabilities().mShaderTarget, &language);
    }
    platform.SetSystemVersion(saved.c_str());
}

} // namespace
} // namespace zq::vireo::test
