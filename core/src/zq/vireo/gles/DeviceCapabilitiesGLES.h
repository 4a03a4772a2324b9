// Capability detection on OpenGL ES: the process-wide record and the OpenGL ES device's own capability block.
#pragma once

#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/ImageFormat.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zq::vireo {

// The OpenGL ES specific capabilities, kept inside the OpenGL ES device (zero at construction)
// and pointed to by the record's mShaderTarget.
struct GLESCapabilities
{
    // 0x2000 GLSL ES 1.00, 0x2001 GLSL ES 3.00, 0x2002 GLSL ES 3.10; the high four bits (2)
    // name the OpenGL ES family.
    uint32_t mGLSLVersion = 0;
    bool mTextureMaxLevel = false;
    bool mBrokenHighPrecision = false;
    bool mFloatTextures = false;
    bool mFloatTextureLinear = false;
    bool mMapBufferRange = false;
    int32_t mMaxUniformBlockSize = 0;
    int32_t mUniformBufferOffsetAlignment = 0;
    int32_t mMaxUniformBufferBindings = 0;
    int32_t mMaxVertexUniformBlocks = 0;
    int32_t mMaxFragmentUniformBlocks = 0;
    int32_t mMaxShaderStorageBlockSize = 0;
    int32_t mMaxShaderStorageBufferBindings = 0;
    int32_t mMaxVertexShaderStorageBlocks = 0;
    int32_t mMaxFragmentShaderStorageBlocks = 0;
    bool mVertexArrayObjects = false; // no detection rule sets it
    bool mSeamlessCubeMaps = false;
    bool mSamplerObjects = false;
    bool mHighpFragmentQuery = false;
    bool mFragDepthGLES = false;
    bool mHighPrecisionFragment = false;
    bool mSeparateShaderObjectsEXT = false;
    bool mMultisampledRenderToTexture = false;
    bool mOcclusionQueryEXT = false; // no detection rule sets it
    bool mTextureRG = false;
    bool mShaderTextureLodEXT = false;
    bool mDisjointTimerQuery = false;
    bool mOESTextureFloat = false;
    bool mOESTextureFloatLinear = false;
    bool mOESTextureHalfFloatLinear = false;
    bool mExplicitAttribLocation = false;
    bool mBufferStorage = false;
    bool mKHRDebug = false;
    bool mBrokenMat3FromMat4 = false;
    // Per ImageFormat, the largest texture dimension allowed for that format.
    std::array<int32_t, kImageFormatCount> mMaxTextureDimensionByFormat{};
};

// Both run on the render thread during the OpenGL ES device's initialisation, with the context
// current and the entry layer probed, this one first. They fill the record (and the device's
// block and reversed-depth switch, which the device passes in) from GL strings, limits and
// extensions, honouring the renderer preference; they issue GL state through the state cache.
// Neither fails: missing texts become "<undefined>" or empty, missing extensions leave flags
// false, limits GL does not report stay as glGetIntegerv leaves them.
void DetectCapabilitiesGLES(GLESCapabilities& block, bool& reversedDepth);
void DetectGLESDeviceCapabilities(GLESCapabilities& block);

namespace detail {
// The Adreno generation in a renderer text ("Adreno (TM) 330" gives 3); -1 when not found.
int32_t ParseAdrenoGeneration(std::string_view renderer);
} // namespace detail

} // namespace zq::vireo
