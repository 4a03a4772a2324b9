// Capability detection on OpenGL ES: the record filled from Mesa under both device profiles, renderer preferences, and
// crafted devices.
#include "../GLTestContext.h"

#include "zq/AppConfig.h"
#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/gles/DeviceCapabilitiesGLES.h"
#include "zq/vireo/gles/GLEntryPoints.h"
#include "zq/vireo/gles/StateCache.h"

#include "eagl/GLQueries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

namespace zq::vireo::test {
namespace {

using host::eagl::EAGLDeviceProfile;
using F = ImageFormat;

void Print(const DeviceCapabilities& c, const GLESCapabilities& b, const char* title)
{
    std::cout << "---- capability record: " << title << "\n"
              << "  vendor: " << c.mVendor << "\n  renderer: " << c.mRenderer << "\n  version: " << c.mVersion
              << "\n  shading language: " << c.mShadingLanguageVersion
              << "\n  GPU vendor: " << static_cast<int>(c.mGPUVendor) << "  API version: " << c.mAPIVersion
              << "\n  colour attachments: " << c.mMaxColourAttachments << "  texture units: " << c.mMaxTextureUnits
              << "  texture dimension: " << c.mMaxTextureDimension << "\n  varyings: " << c.mMaxVaryingVectors
              << "  vertex attribs: " << c.mMaxVertexAttribs << "  VS/PS uniform vectors: " << c.mMaxVSUniformVecs
              << "/" << c.mMaxPSUniformVecs << "\n  MSAA samples: " << c.mMSAAMaxSamples
              << "  resolve depth: " << c.mMSAAResolveDepth << "  aniso: " << c.mMaxAniso << " (" << c.mTargetAnisoLow
              << "/" << c.mTargetAnisoHigh << ")\n  CPU vertex arrays " << c.mCPUVertexArrays << ", markers "
              << c.mDebugMarkers << ", occlusion " << c.mOcclusionQueries << ", reversed Z " << c.mReversedZ
              << ", tile HSR " << c.mTileDeferredHSR << ", uniform buffers " << c.mUniformBuffers << ", u32 indices "
              << c.mU32Indices << ", int attribs " << c.mIntegerVertexAttribs << ", depth textures " << c.mDepthTextures
              << ", fb fetch " << c.mFramebufferFetch << ", fb discard " << c.mFramebufferDiscard << ", fb blit "
              << c.mFramebufferBlit << ", compute " << c.mComputeShaders << ", separable " << c.mSeparablePrograms
              << ", depth compare " << c.mDepthCompare << "/" << c.mDepthGatherCompare << ", LOD/grad " << c.mTextureLOD
              << "/" << c.mTextureGrad << ", GLSL 300 " << c.mGLSL300Builtins << ", derivatives "
              << c.mShaderDerivatives << ", frag depth " << c.mFragDepth << "\n";
    std::cout << "  GLES block: GLSL 0x" << std::hex << b.mGLSLVersion << std::dec << ", max level "
              << b.mTextureMaxLevel << ", float textures " << b.mFloatTextures << "/" << b.mFloatTextureLinear
              << ", map range " << b.mMapBufferRange << ", UBO size " << b.mMaxUniformBlockSize << " align "
              << b.mUniformBufferOffsetAlignment << " bindings " << b.mMaxUniformBufferBindings << " VS/FS "
              << b.mMaxVertexUniformBlocks << "/" << b.mMaxFragmentUniformBlocks << ", seamless cubes "
              << b.mSeamlessCubeMaps << ", samplers " << b.mSamplerObjects << ", highp fragment "
              << b.mHighpFragmentQuery << "/" << b.mHighPrecisionFragment << ", SSO ext " << b.mSeparateShaderObjectsEXT
              << ", MSRTT " << b.mMultisampledRenderToTexture << ", RG " << b.mTextureRG << ", timer "
              << b.mDisjointTimerQuery << ", KHR debug " << b.mKHRDebug << ", mat3(mat4) broken "
              << b.mBrokenMat3FromMat4 << "\n  formats:";
    for (int32_t f = 0; f < kImageFormatCount; ++f) {
        if (c.mFormatFlags[f] != 0) {
            std::cout << " " << f << "=0x" << std::hex << c.mFormatFlags[f] << std::dec;
        }
    }
    std::cout << std::endl;
}

// A fresh record, device block and state cache for each detection, as at process start.
class DeviceCapabilitiesGLES : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        mSavedPreference = GetAppConfig()->mRendererPreference;
    }
    void TearDown() override
    {
        GetAppConfig()->mRendererPreference = mSavedPreference;
        gles::detail::SetQueryHooks(nullptr);
        detail::WritableDeviceCapabilities() = DeviceCapabilities{};
        GLContextTest::TearDown();
    }

    void Detect(int32_t preference = 8)
    {
        GetAppConfig()->mRendererPreference = preference;
        detail::WritableDeviceCapabilities() = DeviceCapabilities{};
        mBlock = GLESCapabilities{};
        mReversedDepth = false;
        gles::StateCache::Reset();
        gles::StateCache::ForceApply();
        DetectCapabilitiesGLES(mBlock, mReversedDepth);
        DetectGLESDeviceCapabilities(mBlock);
    }

    const DeviceCapabilities& Caps() const { return GetDeviceCapabilities(); }

    int32_t mSavedPreference = 8;
    GLESCapabilities mBlock;
    bool mReversedDepth = false;
};

GLint Limit(GLenum name)
{
    GLint value = -1;
    host::eagl::GetIntegerv(name, &value);
    return value;
}

TEST_F(DeviceCapabilitiesGLES, FilledFromMesaUnderBothProfiles)
{
    for (EAGLDeviceProfile profile : {EAGLDeviceProfile::Native, EAGLDeviceProfile::ES30}) {
        const bool es30 = profile == EAGLDeviceProfile::ES30;
        SCOPED_TRACE(es30 ? "es30" : "native");
        MakeCurrent(profile);
        Detect();
        Print(Caps(), mBlock, es30 ? "Mesa, ES 3.0 device profile" : "Mesa, native");

        const DeviceCapabilities& c = Caps();
        EXPECT_TRUE(c.mValid);
        EXPECT_EQ(c.mAPIVersion, 30);
        EXPECT_EQ(mBlock.mGLSLVersion, 0x2001u);
        EXPECT_EQ(c.mShaderTarget, &mBlock);
        const std::string real = gles::GetVersionString();
        if (es30) {
            // The capped text already names the probed version.
            EXPECT_EQ(c.mVersion, real);
            EXPECT_EQ(c.mShadingLanguageVersion.rfind("OpenGL ES GLSL ES 3.00", 0), 0u) << c.mShadingLanguageVersion;
        } else {
            EXPECT_EQ(c.mVersion, "OpenGL ES 3.0 (" + real + ")");
        }
        EXPECT_EQ(c.mVendor, reinterpret_cast<const char*>(host::eagl::GetString(GL_VENDOR)));

        // Limits are what the profile reports.
        EXPECT_EQ(c.mMaxTextureDimension, Limit(GL_MAX_TEXTURE_SIZE));
        EXPECT_EQ(c.mMaxColourAttachments, Limit(GL_MAX_COLOR_ATTACHMENTS));
        EXPECT_EQ(c.mMaxTextureUnits, Limit(GL_MAX_TEXTURE_IMAGE_UNITS));
        EXPECT_EQ(c.mMaxVSUniformVecs, Limit(GL_MAX_VERTEX_UNIFORM_VECTORS));
        EXPECT_EQ(c.mMSAAMaxSamples, Limit(GL_MAX_SAMPLES));
        EXPECT_EQ(mBlock.mMaxUniformBlockSize, Limit(GL_MAX_UNIFORM_BLOCK_SIZE));
        EXPECT_EQ(mBlock.mMaxShaderStorageBlockSize, 0); // read only above version 30
        EXPECT_TRUE(c.mUniformBuffers);

        // Extension-driven flags follow the profile's list: Mesa has KHR_debug and timer
        // queries, the phone profile has neither.
        EXPECT_EQ(mBlock.mKHRDebug, !es30);
        EXPECT_EQ(mBlock.mKHRDebug, gles::HasExtension("GL_KHR_debug"));
        EXPECT_EQ(mBlock.mDisjointTimerQuery, gles::HasExtension("GL_EXT_disjoint_timer_query"));
        EXPECT_EQ(c.mDebugMarkers, gles::HasExtension("GL_EXT_debug_marker"));
        EXPECT_EQ(c.mFramebufferFetch, gles::HasExtension("GL_EXT_shader_framebuffer_fetch"));
        EXPECT_EQ(mBlock.mTextureRG, gles::HasExtension("GL_EXT_texture_rg"));
        const GLint aniso =
            gles::HasExtension("GL_EXT_texture_filter_anisotropic") ? Limit(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 0;
        EXPECT_EQ(c.mMaxAniso, aniso);
        EXPECT_EQ(c.mTargetAnisoLow, aniso / 2);

        // Version 30 facts.
        EXPECT_TRUE(c.mIntegerVertexAttribs && c.mDepthCompare && c.mU32Indices && c.mFramebufferDiscard &&
                    c.mFramebufferBlit && c.mGLSL300Builtins && c.mShaderDerivatives && c.mOcclusionQueries);
        EXPECT_FALSE(c.mComputeShaders);
        EXPECT_TRUE(mBlock.mSamplerObjects);
        EXPECT_TRUE(mBlock.mHighpFragmentQuery);
        EXPECT_EQ(c.Flags(F::ETC2_RGBA), 0x05);
        EXPECT_EQ(c.Flags(F::DXT1) & 0x01, gles::HasExtension("GL_EXT_texture_compression_s3tc") ? 0x01 : 0);
        EXPECT_EQ(c.Flags(F::DEPTH24_STENCIL8), 0xE1);
        EXPECT_EQ(c.Flags(F::DEPTH32F), 0x61);
        EXPECT_EQ(c.Flags(F::F32), gles::HasExtension("GL_EXT_color_buffer_float") ? 0x1B : 0x03);
        EXPECT_EQ(c.Flags(F::F16x4), gles::HasExtension("GL_EXT_color_buffer_half_float") ? 0x1B : 0x03);
        EXPECT_EQ(c.Flags(F::DEVICE), 0xF8);
        EXPECT_EQ(c.Flags(F::NO_SOURCE), 0x01);
        EXPECT_EQ(mBlock.mMaxTextureDimensionByFormat[static_cast<int>(F::ASTC_LDR_4x4)], 2147483647);

        // Reversed depth reached GL: range and clear value at once, the depth function through
        // the state cache's next apply.
        EXPECT_TRUE(c.mReversedZ);
        EXPECT_TRUE(mReversedDepth);
        GLfloat range[2] = {};
        glGetFloatv(GL_DEPTH_RANGE, range);
        EXPECT_EQ(range[0], 1.0f);
        EXPECT_EQ(range[1], 0.0f);
        GLfloat clearDepth = -1.0f;
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
        EXPECT_EQ(clearDepth, 0.0f);
        gles::StateCache::Apply();
        EXPECT_EQ(Limit(GL_DEPTH_FUNC), GL_GEQUAL);
        EXPECT_EQ(gles::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(DeviceCapabilitiesGLES, EnvironmentSwitchSelectsTheProfile)
{
    const char* saved = std::getenv(host::eagl::kDeviceProfileVariable);
    const std::string savedValue = saved ? saved : "";
    for (const char* value : {"es30", "native"}) {
        SCOPED_TRACE(value);
        setenv(host::eagl::kDeviceProfileVariable, value, 1);
        MakeCurrent(std::nullopt);
        Detect();
        const bool es30 = std::strcmp(value, "es30") == 0;
        EXPECT_EQ(Caps().mVersion.rfind("OpenGL ES 3.0 Mesa", 0) == 0, es30) << Caps().mVersion;
        EXPECT_EQ(mBlock.mKHRDebug, !es30);
        EXPECT_EQ(Caps().mMaxTextureDimension <= 4096, es30);
    }
    if (saved) {
        setenv(host::eagl::kDeviceProfileVariable, savedValue.c_str(), 1);
    } else {
        unsetenv(host::eagl::kDeviceProfileVariable);
    }
}

TEST_F(DeviceCapabilitiesGLES, RendererPreferenceSelectsEmulationAndExtensions)
{
    MakeCurrent(EAGLDeviceProfile::ES30);

    // 1: OpenGL ES 2 emulation without extensions.
    Detect(1);
    {
        const DeviceCapabilities& c = Caps();
        EXPECT_EQ(c.mVersion, "OpenGL ES 2.0 emulated");
        EXPECT_EQ(c.mShadingLanguageVersion, "OpenGL ES GLSL ES 100 emulated");
        EXPECT_EQ(c.mAPIVersion, 20);
        EXPECT_LE(c.mMaxVaryingVectors, 8);
        EXPECT_LE(c.mMaxVertexAttribs, 8);
        EXPECT_LE(c.mMaxVSUniformVecs, 120);
        EXPECT_LE(c.mMaxPSUniformVecs, 120);
        EXPECT_EQ(c.mMaxColourAttachments, 1);
        EXPECT_EQ(c.mMSAAMaxSamples, 1);
        EXPECT_FALSE(c.mOcclusionQueries || c.mU32Indices || c.mDepthTextures || c.mFramebufferFetch ||
                     c.mFramebufferDiscard || c.mTextureLOD || c.mGLSL300Builtins || c.mShaderDerivatives);
        EXPECT_EQ(c.mMaxAniso, 0);
        EXPECT_EQ(c.mDebugMarkers, gles::HasExtension("GL_EXT_debug_marker")); // consulted in every mode
        EXPECT_EQ(mBlock.mTextureMaxLevel, gles::HasExtension("GL_APPLE_texture_max_level"));
        EXPECT_EQ(mBlock.mGLSLVersion, 0x2000u);
        EXPECT_FALSE(mBlock.mMapBufferRange || mBlock.mSamplerObjects || mBlock.mTextureRG || mBlock.mOESTextureFloat);
        for (F f : {F::ETC2_RGB, F::ETC2_RGBA, F::ETC2_RGB_A1, F::ASTC_LDR_4x4, F::ASTC_LDR_12x12}) {
            EXPECT_EQ(c.Flags(f), 0x04) << static_cast<int>(f);
        }
        EXPECT_EQ(c.Flags(F::DEPTH16), 0x60);
        EXPECT_EQ(c.Flags(F::DEPTH24), 0);
        EXPECT_EQ(c.Flags(F::F32x4), 0);
    }

    // 2 on a version-30 context: no emulation text, extensions allowed.
    Detect(2);
    EXPECT_EQ(Caps().mVersion, gles::GetVersionString());
    EXPECT_EQ(Caps().mAPIVersion, 30);
    EXPECT_TRUE(Caps().mDepthTextures);

    // 3: no-extension mode at version 30.
    Detect(3);
    EXPECT_TRUE(Caps().mTextureLOD && Caps().mTextureGrad && Caps().mGLSL300Builtins);
    for (int32_t f = static_cast<int32_t>(F::F32); f <= static_cast<int32_t>(F::F16x4); ++f) {
        EXPECT_EQ(Caps().mFormatFlags[f], 0x03) << f;
    }
    EXPECT_FALSE(Caps().mFramebufferFetch);
    EXPECT_EQ(Caps().mMaxAniso, 0);
}

// ------------------------------------------------------------------------------------------------
// Crafted devices: the texts and limits a phone would report, on Mesa's GL underneath
// ------------------------------------------------------------------------------------------------

struct FakeDevice
{
    std::string vendor = "Imagination Technologies";
    std::string renderer = "PowerVR SGX 543";
    std::string version = "OpenGL ES 2.0 IMGSGX543-124.1";
    std::string extensions;
    std::map<GLenum, GLint> limits;
};
FakeDevice gFake;

const GLubyte* FakeGetString(GLenum name)
{
    const std::string* text = nullptr;
    switch (name) {
    case GL_VENDOR:
        text = &gFake.vendor;
        break;
    case GL_RENDERER:
        text = &gFake.renderer;
        break;
    case GL_VERSION:
        text = &gFake.version;
        break;
    case GL_EXTENSIONS:
        text = &gFake.extensions;
        break;
    default:
        return host::eagl::GetString(name);
    }
    return reinterpret_cast<const GLubyte*>(text->c_str());
}

void FakeGetIntegerv(GLenum name, GLint* data)
{
    const auto it = gFake.limits.find(name);
    if (it != gFake.limits.end()) {
        *data = it->second;
    } else {
        host::eagl::GetIntegerv(name, data);
    }
}

const gles::detail::QueryHooks kFakeHooks = {FakeGetString, FakeGetIntegerv, host::eagl::GetError};

class DeviceCapabilitiesFakeGLES : public DeviceCapabilitiesGLES
{
protected:
    void DetectFake(const FakeDevice& device, int32_t preference = 8)
    {
        gFake = device;
        gles::detail::SetQueryHooks(&kFakeHooks);
        gles::detail::ResetForTesting();
        gles::ProbeVersion();
        Detect(preference);
    }
};

TEST_F(DeviceCapabilitiesFakeGLES, AdrenoGenerationTurnsOffQueriesAndSamplers)
{
    struct Case
    {
        const char* renderer;
        bool queriesAndSamplers;
    };
    for (const Case& c : {Case{"Adreno (TM) 330", false}, Case{"Adreno (TM) 430", true}, Case{"Adreno 320", false},
                          Case{"Mali-T760", true}}) {
        SCOPED_TRACE(c.renderer);
        FakeDevice device;
        device.renderer = c.renderer;
        device.version = "OpenGL ES 3.0 V@84.0";
        DetectFake(device);
        EXPECT_EQ(Caps().mOcclusionQueries, c.queriesAndSamplers);
        EXPECT_EQ(mBlock.mSamplerObjects, c.queriesAndSamplers);
    }
}

TEST_F(DeviceCapabilitiesFakeGLES, VendorFromTheRendererText)
{
    FakeDevice device;
    device.vendor = "";
    device.renderer = "Apple A8 GPU";
    DetectFake(device);
    EXPECT_EQ(Caps().mVendor, "<undefined>");
    EXPECT_EQ(Caps().mGPUVendor, GPUVendor::PowerVR);
    EXPECT_TRUE(Caps().mTileDeferredHSR);

    device.renderer = "Mali-G71";
    device.version = "OpenGL ES 3.2 v1.r12p1";
    DetectFake(device);
    EXPECT_EQ(Caps().mGPUVendor, GPUVendor::MaliG71);
    EXPECT_FALSE(Caps().mTileDeferredHSR);
    EXPECT_EQ(mBlock.mMaxTextureDimensionByFormat[static_cast<int>(F::ASTC_LDR_4x4)], 1024);
    EXPECT_EQ(mBlock.mMaxTextureDimensionByFormat[static_cast<int>(F::ASTC_LDR_12x12)], 1024);
    EXPECT_EQ(mBlock.mMaxTextureDimensionByFormat[static_cast<int>(F::ETC2_RGBA)], 2147483647);
    EXPECT_EQ(Caps().mVersion, "OpenGL ES 3.0 (OpenGL ES 3.2 v1.r12p1)");
}

TEST_F(DeviceCapabilitiesFakeGLES, OpenGLES2FloatFormatsFollowTheirExtensions)
{
    FakeDevice device;
    device.extensions = "GL_OES_texture_float GL_EXT_texture_filter_anisotropic";
    device.limits[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = 16;
    DetectFake(device);
    EXPECT_EQ(Caps().mAPIVersion, 20);
    EXPECT_EQ(Caps().Flags(F::F32x3), 0x03);
    EXPECT_EQ(Caps().Flags(F::F32x4), 0x03);
    EXPECT_EQ(Caps().Flags(F::F32), 0);
    EXPECT_EQ(Caps().Flags(F::F32x2), 0);
    EXPECT_EQ(Caps().Flags(F::F16x4), 0);
    EXPECT_EQ(Caps().mMaxAniso, 16);
    EXPECT_EQ(Caps().mTargetAnisoLow, 8);
    EXPECT_EQ(Caps().mTargetAnisoHigh, 16);
    EXPECT_TRUE(mBlock.mFloatTextures);
    EXPECT_EQ(mBlock.mGLSLVersion, 0x2000u);

    device.extensions += " GL_EXT_texture_rg GL_EXT_color_buffer_float";
    DetectFake(device);
    EXPECT_EQ(Caps().Flags(F::F32), 0x1B);
    EXPECT_EQ(Caps().Flags(F::F32x4), 0x1B);
}

TEST(DeviceCapabilitiesAdreno, ParsesTheGenerationDigit)
{
    struct Case
    {
        const char* text;
        int32_t generation;
    };
    for (const Case& c :
         {Case{"Adreno (TM) 330", 3}, Case{"Adreno 430", 4}, Case{"Adreno(TM)5", 5},
          Case{"Qualcomm Adreno (TM) 640", 6}, Case{"Mali-G71", -1}, Case{"Adren", -1}, Case{"Adreno /", -1}}) {
        EXPECT_EQ(detail::ParseAdrenoGeneration(c.text), c.generation) << c.text;
    }
}

} // namespace
} // namespace zq::vireo::test
