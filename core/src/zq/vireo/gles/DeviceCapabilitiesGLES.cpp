// Capability detection on OpenGL ES: GL strings, limits and extensions into the record and the device's block.
#include "zq/vireo/gles/DeviceCapabilitiesGLES.h"

#include "zq/Format.h"
#include "zq/vireo/gles/GLEntryPoints.h"
#include "zq/vireo/gles/StateCache.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

namespace zq::vireo {

namespace {

using F = ImageFormat;

bool Has(const char* extension)
{
    return gles::HasExtension(extension);
}

std::string GLText(GLenum name)
{
    const GLubyte* text = gles::GetString(name);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

void SetRange(DeviceCapabilities& caps, F first, F last, int32_t value)
{
    for (int32_t f = static_cast<int32_t>(first); f <= static_cast<int32_t>(last); ++f) {
        caps.mFormatFlags[f] = value;
    }
}

void AddRange(DeviceCapabilities& caps, F first, F last, int32_t bits)
{
    for (int32_t f = static_cast<int32_t>(first); f <= static_cast<int32_t>(last); ++f) {
        caps.mFormatFlags[f] += bits;
    }
}

// Float formats of one width (F32 or F16 family), steps 24 and 25 of the record's detection.
void DetectFloatFormats(DeviceCapabilities& caps, int32_t version, bool rg, F single, const char* textureExtension,
                        const char* colourBufferExtension)
{
    const int32_t base = static_cast<int32_t>(single);
    int32_t* flags = &caps.mFormatFlags[base]; // x1, x2, x3, x4
    if (version >= 30) {
        flags[0] = flags[1] = flags[2] = flags[3] = 0x03;
    } else if (Has(textureExtension)) {
        flags[2] = flags[3] = 0x03;
        if (rg) {
            flags[0] = flags[1] = 0x03;
        }
    }
    if (Has(colourBufferExtension)) {
        flags[2] = flags[3] = 0x1B;
        if (rg || version >= 30) {
            flags[0] = flags[1] = 0x1B;
        }
    }
}

} // namespace

int32_t detail::ParseAdrenoGeneration(std::string_view renderer)
{
    if (renderer.size() <= 5) {
        return -1;
    }
    size_t at = renderer.find("Adreno");
    if (at == std::string_view::npos) {
        return -1;
    }
    at += 6;
    auto charAt = [&](size_t i) { return i < renderer.size() ? renderer[i] : '\0'; };
    if (charAt(at) == ' ') {
        ++at;
    }
    if (renderer.substr(std::min(at, renderer.size())).starts_with("(TM)")) {
        at += 4;
    }
    if (charAt(at) == ' ') {
        ++at;
    }
    return charAt(at) - '0';
}

void DetectCapabilitiesGLES(GLESCapabilities& block, bool& reversedDepth)
{
    DeviceCapabilities& caps = detail::WritableDeviceCapabilities();
    const RendererPreference preference = GetRendererPreference();
    const bool ext = preference.mExtensionsAllowed;

    // 1-3: texts and vendor.
    caps.mVendor = GLText(GL_VENDOR);
    caps.mRenderer = GLText(GL_RENDERER);
    if (caps.mVendor.empty()) {
        caps.mVendor = "<undefined>";
    }
    if (caps.mRenderer.empty()) {
        caps.mRenderer = "<undefined>";
    }
    block.mMaxTextureDimensionByFormat.fill(INT_MAX);
    if (caps.mRenderer.find("PowerVR") != std::string::npos || caps.mRenderer.find("Apple") != std::string::npos) {
        caps.mGPUVendor = GPUVendor::PowerVR;
    } else if (caps.mRenderer.find("Mali-G71") != std::string::npos) {
        caps.mGPUVendor = GPUVendor::MaliG71;
        std::fill(block.mMaxTextureDimensionByFormat.begin() + static_cast<int32_t>(F::ASTC_LDR_4x4),
                  block.mMaxTextureDimensionByFormat.begin() + static_cast<int32_t>(F::ASTC_LDR_12x12) + 1, 1024);
    }

    // 4-6: version texts, then emulation (which changes only the record).
    const char* versionText = gles::GetVersionString();
    const std::string text = versionText ? versionText : "<undefined>";
    const std::string name = gles::GetVersionName();
    caps.mVersion = text.find(name) != std::string::npos ? text : std::string(Format("{0} ({1})", name, text));
    caps.mAPIVersion = gles::GetVersion();
    caps.mShadingLanguageVersion = GLText(GL_SHADING_LANGUAGE_VERSION);
    caps.mSeparablePrograms = caps.mAPIVersion > 30;
    const bool es2Emulation = preference.mEmulatedVersion == 20 && caps.mAPIVersion > 20;
    if (es2Emulation) {
        caps.mVersion = "OpenGL ES 2.0 emulated";
        caps.mAPIVersion = 20;
        caps.mShadingLanguageVersion = "OpenGL ES GLSL ES 100 emulated";
    } else if (preference.mEmulatedVersion == 30 && caps.mAPIVersion > 30) {
        caps.mVersion = "OpenGL ES 3.0 emulated";
        caps.mAPIVersion = 30;
        caps.mShadingLanguageVersion = "OpenGL ES GLSL ES 300 emulated";
    }
    const int32_t version = caps.mAPIVersion;

    // 7-8: limits.
    if (version < 30) {
        caps.mMaxColourAttachments = 1;
    } else {
        caps.mIntegerVertexAttribs = true;
        gles::GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &caps.mMaxColourAttachments);
        caps.mDepthCompare = true;
        if (version > 30) {
            caps.mDepthGatherCompare = caps.mGPUVendor != GPUVendor::MaliG71;
        }
    }
    gles::GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &caps.mMaxTextureUnits);
    gles::GetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.mMaxTextureDimension);
    gles::GetIntegerv(GL_MAX_VARYING_VECTORS, &caps.mMaxVaryingVectors);
    gles::GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &caps.mMaxVertexAttribs);
    gles::GetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &caps.mMaxVSUniformVecs);
    gles::GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &caps.mMaxPSUniformVecs);
    if (es2Emulation) {
        caps.mMaxVaryingVectors = std::min(caps.mMaxVaryingVectors, 8);
        caps.mMaxVertexAttribs = std::min(caps.mMaxVertexAttribs, 8);
        caps.mMaxVSUniformVecs = std::min(caps.mMaxVSUniformVecs, 120);
        caps.mMaxPSUniformVecs = std::min(caps.mMaxPSUniformVecs, 120);
    }

    // 9: reversed depth.
    caps.mReversedZ = true;
    gles::DepthRangef(1.0f, 0.0f);
    gles::StateCache::DepthFunc(GL_GEQUAL);
    gles::ClearDepthf(0.0f);
    reversedDepth = true;

    // 10-13: markers, derivatives, occlusion queries, tiling.
    caps.mCPUVertexArrays = true;
    caps.mDebugMarkers = Has("GL_EXT_debug_marker");
    caps.mShaderDerivatives = version >= 30;
    if (version < 30 && ext) {
        caps.mShaderDerivatives = Has("GL_OES_standard_derivatives");
    }
    if (ext) {
        const bool occlusionExtension = Has("GL_EXT_occlusion_query_boolean");
        caps.mOcclusionQueries = occlusionExtension || version >= 30;
        if (occlusionExtension) {
            std::string lower = caps.mRenderer;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (lower.size() > 4 && lower.find("tegra") != std::string::npos && version < 30 &&
                !Has("GL_NV_occlusion_query_samples")) {
                caps.mOcclusionQueries = false;
            }
        }
    } else {
        caps.mOcclusionQueries = version >= 30;
    }
    const int32_t adreno = detail::ParseAdrenoGeneration(caps.mRenderer);
    if (adreno != -1 && adreno <= 3) {
        caps.mOcclusionQueries = false;
    }
    caps.mTileDeferredHSR = caps.mGPUVendor == GPUVendor::PowerVR;
    caps.mViewportTopLeft = false;
    caps.mProjectionZeroToOne = false;

    // 14-17: indices, depth textures, frame buffers, multisampling, anisotropy.
    if (ext) {
        caps.mU32Indices = Has("GL_OES_element_index_uint") || version >= 30;
        caps.mDepthTextures = true;
        caps.mFramebufferFetch = Has("GL_EXT_shader_framebuffer_fetch");
    } else {
        caps.mFramebufferFetch = false;
        caps.mU32Indices = caps.mDepthTextures = version >= 30;
    }
    caps.mFramebufferDiscard = version >= 30 || (ext && Has("GL_EXT_discard_framebuffer"));
    caps.mFramebufferBlit = version >= 30 || (ext && Has("GL_EXT_framebuffer_blit"));
    caps.mComputeShaders = version > 30;
    caps.mProgramBinary = false;
    if (version < 30) {
        caps.mMSAAMaxSamples = 1;
    } else {
        caps.mMSAAResolveDepth = true;
        gles::GetIntegerv(GL_MAX_SAMPLES, &caps.mMSAAMaxSamples);
    }
    caps.mBlendZeroAlpha = false;
    caps.mTextureSizeCap = 0;
    GLint aniso = 0;
    if (ext && Has("GL_EXT_texture_filter_anisotropic")) {
        gles::GetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &aniso);
    }
    caps.mMaxAniso = aniso;
    caps.mTargetAnisoLow = aniso / 2;
    caps.mTargetAnisoHigh = aniso;
    caps.mTargetMinTextureSize = 0;

    // 18-21: the format table.
    caps.mFormatFlags.fill(0);
    SetRange(caps, F::PVRTC_2BPP_RGB, F::ASTC_LDR_12x12, 0x04);
    caps.Flags(F::LUMINANCE) = 0x03;
    for (F f : {F::RGB, F::RGBA, F::RGB565, F::RGBA5551, F::RGBA4444}) {
        caps.Flags(f) = 0x1B;
    }
    caps.Flags(F::NO_SOURCE) = 0x01;
    if (ext) {
        if (Has("GL_ARB_texture_rgb10_a2ui")) {
            caps.Flags(F::RGB10A2) = 0x03;
        }
        if (Has("GL_EXT_texture_format_BGRA8888")) {
            caps.Flags(F::BGRA) = 0x03;
        }
        if (Has("GL_EXT_read_format_bgra")) {
            caps.Flags(F::BGRA) += 0x18;
        }
        if (Has("GL_IMG_texture_compression_pvrtc")) {
            AddRange(caps, F::PVRTC_2BPP_RGB, F::PVRTC_4BPP_RGBA, 0x01);
        }
        if (Has("GL_NV_texture_compression_s3tc_update") || Has("GL_EXT_texture_compression_s3tc")) {
            AddRange(caps, F::DXT1, F::DXT5, 0x01);
        } else if (Has("GL_EXT_texture_compression_dxt1")) {
            caps.Flags(F::DXT1) += 0x01;
        }
        if (Has("GL_AMD_compressed_ATC_texture")) {
            AddRange(caps, F::ATC_RGB, F::ATC_RGBA_Interpolated, 0x01);
        }
        if (Has("GL_OES_compressed_ETC1_RGB8_texture")) {
            caps.Flags(F::ETC_RGB) += 0x01;
        }
    }
    if (version >= 30) {
        AddRange(caps, F::ETC2_RGB, F::ETC2_RGB_A1, 0x01);
    } else if (ext) {
        if (Has("GL_ARB_ES3_compatibility")) {
            AddRange(caps, F::ETC2_RGB, F::ETC2_RGB_A1, 0x01);
        } else {
            caps.Flags(F::ETC2_RGB) += Has("GL_OES_compressed_ETC2_RGB8_texture") ? 0x01 : 0;
            caps.Flags(F::ETC2_RGBA) += Has("GL_OES_compressed_ETC2_RGBA8_texture") ? 0x01 : 0;
            caps.Flags(F::ETC2_RGB_A1) += Has("GL_OES_compressed_ETC2_punchthroughA_RGBA8_texture") ? 0x01 : 0;
        }
    }
    if (ext && Has("GL_KHR_texture_compression_astc_ldr")) {
        AddRange(caps, F::ASTC_LDR_4x4, F::ASTC_LDR_12x12, 0x01);
    }
    const int32_t depth = caps.mDepthTextures ? 0x61 : 0x60;
    caps.Flags(F::DEPTH16) = depth;
    if (version >= 30 || (ext && Has("GL_OES_depth24"))) {
        caps.Flags(F::DEPTH24) = depth;
    }
    if (version >= 30 || (ext && Has("GL_OES_packed_depth_stencil"))) {
        caps.Flags(F::DEPTH24_STENCIL8) = depth + 0x80;
    }

    // 22-25: shading-language features and float formats.
    bool floatsDone = false;
    if (version < 30 && !ext) {
        caps.mTextureLOD = caps.mTextureGrad = caps.mGLSL300Builtins = false;
        floatsDone = true;
    } else if (version < 30) {
        if (Has("GL_OES_depth32")) {
            caps.Flags(F::DEPTH32F) = depth;
        }
    } else {
        caps.Flags(F::DEPTH32F) = depth;
        if (!ext) {
            caps.mTextureLOD = caps.mTextureGrad = caps.mGLSL300Builtins = true;
            SetRange(caps, F::F32, F::F16x4, 0x03);
            floatsDone = true;
        }
    }
    if (!floatsDone) {
        caps.mGLSL300Builtins = version >= 30;
        caps.mTextureLOD = caps.mTextureGrad = Has("GL_EXT_shader_texture_lod") || version >= 30;
        const bool rg = Has("GL_EXT_texture_rg");
        DetectFloatFormats(caps, version, rg, F::F32, "GL_OES_texture_float", "GL_EXT_color_buffer_float");
        DetectFloatFormats(caps, version, rg, F::F16, "GL_OES_texture_half_float", "GL_EXT_color_buffer_half_float");
    }

    // 26.
    caps.Flags(F::DEVICE) = 0xF8;
    caps.mValid = true;
}

void DetectGLESDeviceCapabilities(GLESCapabilities& block)
{
    DeviceCapabilities& caps = detail::WritableDeviceCapabilities();
    const bool ext = GetRendererPreference().mExtensionsAllowed;
    const int32_t version = caps.mAPIVersion;

    // 1-5: shader target, GLSL version, buffer mapping, uniform and storage blocks.
    caps.mShaderTarget = &block;
    block.mTextureMaxLevel = Has("GL_APPLE_texture_max_level") || version >= 30;
    block.mBrokenHighPrecision = false;
    switch (version) {
    case 11:
    case 20:
        block.mGLSLVersion = 0x2000;
        break;
    case 30:
        block.mGLSLVersion = 0x2001;
        break;
    case 31:
    case 32:
        block.mGLSLVersion = 0x2002;
        break;
    default:
        break;
    }
    block.mMapBufferRange = version >= 30 || (ext && Has("GL_EXT_map_buffer_range"));
    if (version >= 30) {
        gles::GetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &block.mMaxUniformBlockSize);
        gles::GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &block.mUniformBufferOffsetAlignment);
        gles::GetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &block.mMaxUniformBufferBindings);
        gles::GetIntegerv(GL_MAX_VERTEX_UNIFORM_BLOCKS, &block.mMaxVertexUniformBlocks);
        gles::GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, &block.mMaxFragmentUniformBlocks);
        if (version > 30) {
            // OpenGL ES 3.1 limits; the enumerants are not in the 3.0 header.
            gles::GetIntegerv(0x90DD /* GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS */,
                              &block.mMaxShaderStorageBufferBindings);
            gles::GetIntegerv(0x90D6 /* GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS */, &block.mMaxVertexShaderStorageBlocks);
            gles::GetIntegerv(0x90DA /* GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS */,
                              &block.mMaxFragmentShaderStorageBlocks);
            gles::GetIntegerv(0x90DE /* GL_MAX_SHADER_STORAGE_BLOCK_SIZE */, &block.mMaxShaderStorageBlockSize);
        }
    }
    caps.mUniformBuffers = block.mMaxUniformBlockSize != 0 || block.mMaxShaderStorageBlockSize != 0;

    // 6-8: cube seams, samplers, attribute locations.
    block.mSeamlessCubeMaps = ext && Has("GL_ARB_seamless_cube_map");
    if (block.mSeamlessCubeMaps) {
        gles::StateCache::Enable(0x884F /* GL_TEXTURE_CUBE_MAP_SEAMLESS */);
    }
    const int32_t adreno = detail::ParseAdrenoGeneration(caps.mRenderer);
    block.mSamplerObjects = version >= 30 && (adreno == -1 || adreno > 3);
    block.mExplicitAttribLocation = ext && Has("GL_ARB_explicit_attrib_location");

    // 9-11: fragment precision and depth.
    GLint range[2] = {0, 0};
    GLint precision = 0;
    gles::GetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
    block.mHighpFragmentQuery = range[0] != 0 || precision != 0;
    block.mFragDepthGLES = version >= 30 || (ext && Has("GL_EXT_frag_depth"));
    caps.mFragDepth = block.mFragDepthGLES;
    block.mHighPrecisionFragment = block.mHighpFragmentQuery || version >= 30;
    if (!block.mHighPrecisionFragment && ext) {
        block.mHighPrecisionFragment = Has("GL_OES_fragment_precision_high");
    }

    // 12-15: separable programs and the extension flags.
    if (!caps.mSeparablePrograms && ext) {
        block.mSeparateShaderObjectsEXT = Has("GL_EXT_separate_shader_objects");
    } else {
        block.mSeparateShaderObjectsEXT = false;
    }
    caps.mSeparablePrograms = caps.mSeparablePrograms || block.mSeparateShaderObjectsEXT;
    block.mBufferStorage = ext && Has("GL_EXT_buffer_storage");
    block.mTextureRG = ext && Has("GL_EXT_texture_rg");
    block.mShaderTextureLodEXT = ext && Has("GL_EXT_shader_texture_lod");
    block.mDisjointTimerQuery = ext && Has("GL_EXT_disjoint_timer_query");
    block.mOESTextureFloat = ext && Has("GL_OES_texture_float");
    block.mOESTextureFloatLinear = ext && Has("GL_OES_texture_float_linear");
    block.mOESTextureHalfFloatLinear = ext && Has("GL_OES_texture_half_float_linear");
    block.mFloatTextures = version < 30 ? block.mOESTextureFloat : true;
    block.mFloatTextureLinear = block.mOESTextureFloatLinear || block.mOESTextureHalfFloatLinear;
    block.mKHRDebug = Has("GL_KHR_debug");
    block.mMultisampledRenderToTexture =
        ext && (Has("GL_EXT_multisampled_render_to_texture") || Has("GL_IMG_multisampled_render_to_texture"));

    // 16: does the compiler take mat3(mat4)?
    static constexpr char kSource[] = "uniform mat4 test_input;\nattribute vec4 vpos;\nvarying vec3 vnorm;\n\n"
                                      "void main()\n{\n\tgl_Position = test_input * vpos;\n"
                                      "\tvnorm = mat3(test_input) * vpos.xyz;\n}\n";
    static_assert(sizeof(kSource) - 1 == 155);
    const bool glslES = block.mGLSLVersion != 0 && (block.mGLSLVersion >> 12) == 2;
    const GLchar* sources[2] = {glslES ? "#version 100\n" : "#version 120\n", kSource};
    const GLint lengths[2] = {13, 155};
    const GLuint shader = gles::CreateShader(GL_VERTEX_SHADER);
    gles::ShaderSource(shader, 2, sources, lengths);
    gles::CompileShader(shader);
    GLint compiled = GL_FALSE;
    gles::GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        block.mBrokenMat3FromMat4 = true;
    }
    gles::DeleteShader(shader);
}

} // namespace zq::vireo
