// Device profiles: parsing the switch, and what the OpenGL ES 3.0 phone profile reports.
#include "eagl/EAGLDeviceProfile.h"
#include "eagl/EAGLPrivate.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl32.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace host::eagl {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<EAGLDeviceProfile> ParseDeviceProfile(std::string_view text)
{
    if (text.empty() || EqualsNoCase(text, "native")) {
        return EAGLDeviceProfile::Native;
    }
    if (EqualsNoCase(text, "es30")) {
        return EAGLDeviceProfile::ES30;
    }
    return std::nullopt;
}

EAGLDeviceProfile DeviceProfileFromEnvironment()
{
    const char* value = std::getenv(kDeviceProfileVariable);
    if (value == nullptr) {
        return EAGLDeviceProfile::Native;
    }
    if (auto profile = ParseDeviceProfile(value)) {
        return *profile;
    }
    std::fprintf(stderr, "eagl: %s=\"%s\" names no device profile (use \"es30\" or \"native\"); using native\n",
                 kDeviceProfileVariable, value);
    return EAGLDeviceProfile::Native;
}

const char* DeviceProfileName(EAGLDeviceProfile profile)
{
    return profile == EAGLDeviceProfile::ES30 ? "es30" : "native";
}

namespace detail {

// ------------------------------------------------------------------------------------------------
// Version texts
// ------------------------------------------------------------------------------------------------

namespace {

// What follows the first version number ("3.2", "3.20") after prefix, including its leading space.
std::string_view SuffixAfterVersion(std::string_view real, std::string_view prefix)
{
    if (real.substr(0, prefix.size()) != prefix) {
        return {};
    }
    std::string_view rest = real.substr(prefix.size());
    size_t end = 0;
    while (end < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[end])) || rest[end] == '.')) {
        ++end;
    }
    return rest.substr(end);
}

} // namespace

std::string CappedVersionText(std::string_view real, int major)
{
    std::string text = "OpenGL ES " + std::to_string(major) + ".0";
    text += SuffixAfterVersion(real, "OpenGL ES ");
    return text;
}

std::string CappedShadingText(std::string_view real, int major)
{
    std::string text = major >= 3 ? "OpenGL ES GLSL ES 3.00" : "OpenGL ES GLSL ES 1.00";
    text += SuffixAfterVersion(real, "OpenGL ES GLSL ES ");
    return text;
}

// ------------------------------------------------------------------------------------------------
// The OpenGL ES 3.0 phone: extensions
// ------------------------------------------------------------------------------------------------

// Extensions common on OpenGL ES 3.0 phone GPUs of the game's era (PowerVR Series 6, Adreno 3xx,
// Mali-T6xx). Left out on purpose, though Mesa has them: float render targets and linear float
// filtering, timer queries and KHR_debug (absent on the reference device), desktop texture
// compression, and everything that arrived with OpenGL ES 3.1 and 3.2.
constexpr std::array kES30Extensions = {
    "GL_APPLE_texture_max_level",
    "GL_EXT_blend_minmax",
    "GL_EXT_color_buffer_half_float",
    "GL_EXT_debug_label",
    "GL_EXT_debug_marker",
    "GL_EXT_discard_framebuffer",
    "GL_EXT_map_buffer_range",
    "GL_EXT_occlusion_query_boolean",
    "GL_EXT_read_format_bgra",
    "GL_EXT_separate_shader_objects",
    "GL_EXT_shader_framebuffer_fetch",
    "GL_EXT_shader_texture_lod",
    "GL_EXT_shadow_samplers",
    "GL_EXT_sRGB",
    "GL_EXT_texture_filter_anisotropic",
    "GL_EXT_texture_format_BGRA8888",
    "GL_EXT_texture_rg",
    "GL_EXT_texture_sRGB_decode",
    "GL_EXT_texture_type_2_10_10_10_REV",
    "GL_EXT_unpack_subimage",
    "GL_IMG_read_format",
    "GL_IMG_texture_compression_pvrtc",
    "GL_KHR_texture_compression_astc_ldr",
    "GL_OES_EGL_image",
    "GL_OES_EGL_image_external",
    "GL_OES_EGL_sync",
    "GL_OES_compressed_ETC1_RGB8_texture",
    "GL_OES_depth24",
    "GL_OES_depth_texture",
    "GL_OES_element_index_uint",
    "GL_OES_fbo_render_mipmap",
    "GL_OES_get_program_binary",
    "GL_OES_mapbuffer",
    "GL_OES_packed_depth_stencil",
    "GL_OES_rgb8_rgba8",
    "GL_OES_standard_derivatives",
    "GL_OES_texture_3D",
    "GL_OES_texture_float",
    "GL_OES_texture_half_float",
    "GL_OES_texture_half_float_linear",
    "GL_OES_texture_npot",
    "GL_OES_vertex_array_object",
    "GL_OES_vertex_half_float",
};

bool ES30HasExtension(std::string_view name)
{
    return std::find(kES30Extensions.begin(), kES30Extensions.end(), name) != kES30Extensions.end();
}

// ------------------------------------------------------------------------------------------------
// The OpenGL ES 3.0 phone: integer limits
// ------------------------------------------------------------------------------------------------

namespace {

struct CapEntry
{
    GLenum pname;
    IntegerCap cap;
};

constexpr IntegerCap AtMost(GLint v)
{
    return {CapRule::AtMost, v};
}
constexpr IntegerCap AtLeast(GLint v)
{
    return {CapRule::AtLeast, v};
}
constexpr IntegerCap Unknown()
{
    return {CapRule::Unknown, 0};
}

// Limits of a typical OpenGL ES 3.0 phone GPU; where the standard's minimum is what such GPUs
// reported, the minimum.
constexpr CapEntry kES30Caps[] = {
    {GL_MAX_TEXTURE_SIZE, AtMost(4096)},
    {GL_MAX_CUBE_MAP_TEXTURE_SIZE, AtMost(4096)},
    {GL_MAX_RENDERBUFFER_SIZE, AtMost(4096)},
    {GL_MAX_VIEWPORT_DIMS, AtMost(4096)},
    {GL_MAX_3D_TEXTURE_SIZE, AtMost(2048)},
    {GL_MAX_ARRAY_TEXTURE_LAYERS, AtMost(2048)},
    {GL_MAX_TEXTURE_IMAGE_UNITS, AtMost(16)},
    {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, AtMost(16)},
    {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, AtMost(32)},
    {GL_MAX_VERTEX_ATTRIBS, AtMost(16)},
    {GL_MAX_VARYING_VECTORS, AtMost(16)},
    {GL_MAX_VARYING_COMPONENTS, AtMost(64)},
    {GL_MAX_VERTEX_OUTPUT_COMPONENTS, AtMost(64)},
    {GL_MAX_FRAGMENT_INPUT_COMPONENTS, AtMost(64)},
    {GL_MAX_VERTEX_UNIFORM_VECTORS, AtMost(256)},
    {GL_MAX_VERTEX_UNIFORM_COMPONENTS, AtMost(1024)},
    {GL_MAX_FRAGMENT_UNIFORM_VECTORS, AtMost(224)},
    {GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, AtMost(896)},
    {GL_MAX_UNIFORM_BLOCK_SIZE, AtMost(16384)},
    {GL_MAX_UNIFORM_BUFFER_BINDINGS, AtMost(24)},
    {GL_MAX_VERTEX_UNIFORM_BLOCKS, AtMost(12)},
    {GL_MAX_FRAGMENT_UNIFORM_BLOCKS, AtMost(12)},
    {GL_MAX_COMBINED_UNIFORM_BLOCKS, AtMost(24)},
    {GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS, AtMost(12 * 16384 / 4 + 1024)},
    {GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS, AtMost(12 * 16384 / 4 + 896)},
    {GL_MAX_COLOR_ATTACHMENTS, AtMost(4)},
    {GL_MAX_DRAW_BUFFERS, AtMost(4)},
    {GL_MAX_SAMPLES, AtMost(4)},
    {GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS, AtMost(64)},
    {GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, AtMost(4)},
    {GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS, AtMost(4)},
    {GL_MAX_PROGRAM_TEXEL_OFFSET, AtMost(7)},
    {GL_MIN_PROGRAM_TEXEL_OFFSET, AtLeast(-8)},
    {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, AtMost(16)},
    {GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, AtLeast(256)},
    // OpenGL ES 3.1
    {GL_MAX_COMPUTE_UNIFORM_BLOCKS, Unknown()},
    {GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS, Unknown()},
    {GL_MAX_COMPUTE_IMAGE_UNIFORMS, Unknown()},
    {GL_MAX_COMPUTE_SHARED_MEMORY_SIZE, Unknown()},
    {GL_MAX_COMPUTE_UNIFORM_COMPONENTS, Unknown()},
    {GL_MAX_COMPUTE_ATOMIC_COUNTER_BUFFERS, Unknown()},
    {GL_MAX_COMPUTE_ATOMIC_COUNTERS, Unknown()},
    {GL_MAX_COMBINED_COMPUTE_UNIFORM_COMPONENTS, Unknown()},
    {GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, Unknown()},
    {GL_MAX_COMPUTE_WORK_GROUP_COUNT, Unknown()},
    {GL_MAX_COMPUTE_WORK_GROUP_SIZE, Unknown()},
    {GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS, Unknown()},
    {GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, Unknown()},
    {GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, Unknown()},
    {GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, Unknown()},
    {GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS, Unknown()},
    {GL_MAX_SHADER_STORAGE_BLOCK_SIZE, Unknown()},
    {GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, Unknown()},
    {GL_MAX_COMBINED_SHADER_OUTPUT_RESOURCES, Unknown()},
    {GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, Unknown()},
    {GL_MAX_ATOMIC_COUNTER_BUFFER_SIZE, Unknown()},
    {GL_MAX_VERTEX_ATOMIC_COUNTERS, Unknown()},
    {GL_MAX_FRAGMENT_ATOMIC_COUNTERS, Unknown()},
    {GL_MAX_COMBINED_ATOMIC_COUNTERS, Unknown()},
    {GL_MAX_IMAGE_UNITS, Unknown()},
    {GL_MAX_VERTEX_IMAGE_UNIFORMS, Unknown()},
    {GL_MAX_FRAGMENT_IMAGE_UNIFORMS, Unknown()},
    {GL_MAX_COMBINED_IMAGE_UNIFORMS, Unknown()},
    {GL_MAX_VERTEX_ATTRIB_BINDINGS, Unknown()},
    {GL_MAX_VERTEX_ATTRIB_RELATIVE_OFFSET, Unknown()},
    {GL_MAX_VERTEX_ATTRIB_STRIDE, Unknown()},
    {GL_MAX_SAMPLE_MASK_WORDS, Unknown()},
    {GL_MAX_COLOR_TEXTURE_SAMPLES, Unknown()},
    {GL_MAX_DEPTH_TEXTURE_SAMPLES, Unknown()},
    {GL_MAX_INTEGER_SAMPLES, Unknown()},
    {GL_MAX_FRAMEBUFFER_WIDTH, Unknown()},
    {GL_MAX_FRAMEBUFFER_HEIGHT, Unknown()},
    {GL_MAX_FRAMEBUFFER_SAMPLES, Unknown()},
    {GL_MAX_UNIFORM_LOCATIONS, Unknown()},
    {GL_MIN_PROGRAM_TEXTURE_GATHER_OFFSET, Unknown()},
    {GL_MAX_PROGRAM_TEXTURE_GATHER_OFFSET, Unknown()},
    // OpenGL ES 3.2 (and KHR_debug, which the profile does not list)
    {GL_MAX_GEOMETRY_UNIFORM_COMPONENTS, Unknown()},
    {GL_MAX_GEOMETRY_OUTPUT_VERTICES, Unknown()},
    {GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, Unknown()},
    {GL_MAX_GEOMETRY_SHADER_INVOCATIONS, Unknown()},
    {GL_MAX_TESS_GEN_LEVEL, Unknown()},
    {GL_MAX_PATCH_VERTICES, Unknown()},
    {GL_MAX_TESS_CONTROL_UNIFORM_COMPONENTS, Unknown()},
    {GL_MAX_TESS_EVALUATION_UNIFORM_COMPONENTS, Unknown()},
    {GL_MAX_TEXTURE_BUFFER_SIZE, Unknown()},
    {GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT, Unknown()},
    {GL_MAX_FRAMEBUFFER_LAYERS, Unknown()},
    {GL_CONTEXT_FLAGS, Unknown()},
    {GL_MAX_DEBUG_MESSAGE_LENGTH, Unknown()},
    {GL_MAX_DEBUG_LOGGED_MESSAGES, Unknown()},
    {GL_MAX_DEBUG_GROUP_STACK_DEPTH, Unknown()},
    {GL_MAX_LABEL_LENGTH, Unknown()},
    {GL_RESET_NOTIFICATION_STRATEGY, Unknown()},
};

} // namespace

IntegerCap ES30IntegerCap(GLenum pname)
{
    for (const CapEntry& entry : kES30Caps) {
        if (entry.pname == pname) {
            return entry.cap;
        }
    }
    return {};
}

} // namespace detail
} // namespace host::eagl
