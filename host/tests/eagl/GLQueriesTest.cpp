// The device profiles as the query hooks report them, against what Mesa itself reports.
#include "EAGLTestSupport.h"

#include "eagl/EAGLDeviceProfile.h"
#include "eagl/GLQueries.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace host::eagl::test {
namespace {

std::string Text(const GLubyte* text)
{
    return text ? reinterpret_cast<const char*>(text) : "(null)";
}

std::set<std::string> Words(const std::string& text)
{
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.insert(word);
    }
    return words;
}

// Makes a context of the profile current for the scope.
struct ProfiledContext
{
    std::shared_ptr<EAGLContext> context;

    explicit ProfiledContext(std::optional<EAGLDeviceProfile> profile,
                             EAGLRenderingAPI api = EAGLRenderingAPI::OpenGLES3)
    {
        EAGLContextOptions options;
        options.profile = profile;
        context = EAGLContext::Create(api, options);
        if (context) {
            EAGLContext::SetCurrentContext(context);
        }
    }
    ~ProfiledContext() { EAGLContext::SetCurrentContext(nullptr); }
};

TEST(EAGLDeviceProfile, ParsesTheSwitchValues)
{
    EXPECT_EQ(ParseDeviceProfile(""), EAGLDeviceProfile::Native);
    EXPECT_EQ(ParseDeviceProfile("native"), EAGLDeviceProfile::Native);
    EXPECT_EQ(ParseDeviceProfile("es30"), EAGLDeviceProfile::ES30);
    EXPECT_EQ(ParseDeviceProfile("ES30"), EAGLDeviceProfile::ES30);
    EXPECT_EQ(ParseDeviceProfile("es3"), std::nullopt);
    EXPECT_EQ(ParseDeviceProfile("es300"), std::nullopt);
    EXPECT_STREQ(DeviceProfileName(EAGLDeviceProfile::ES30), "es30");
    EXPECT_STREQ(DeviceProfileName(EAGLDeviceProfile::Native), "native");
}

TEST(EAGLDeviceProfile, EnvironmentSelectsTheProfileOfContextsWithoutOne)
{
    const char* saved = std::getenv(kDeviceProfileVariable);
    const std::string savedValue = saved ? saved : "";
    struct Case
    {
        const char* value; // null: unset
        EAGLDeviceProfile expected;
    };
    for (const Case& c : {Case{nullptr, EAGLDeviceProfile::Native}, Case{"es30", EAGLDeviceProfile::ES30},
                          Case{"native", EAGLDeviceProfile::Native}, Case{"bogus", EAGLDeviceProfile::Native}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) {
            setenv(kDeviceProfileVariable, c.value, 1);
        } else {
            unsetenv(kDeviceProfileVariable);
        }
        EXPECT_EQ(DeviceProfileFromEnvironment(), c.expected);
        ProfiledContext current(std::nullopt);
        ASSERT_NE(current.context, nullptr);
        EXPECT_EQ(current.context->GetProfile(), c.expected);
        const std::string version = Text(GetString(GL_VERSION));
        EXPECT_EQ(version.rfind("OpenGL ES 3.0 ", 0) == 0, c.expected == EAGLDeviceProfile::ES30) << version;
    }
    if (saved) {
        setenv(kDeviceProfileVariable, savedValue.c_str(), 1);
    } else {
        unsetenv(kDeviceProfileVariable);
    }
}

TEST(GLQueries, NativeProfileReportsWhatMesaReports)
{
    ProfiledContext current(EAGLDeviceProfile::Native);
    ASSERT_NE(current.context, nullptr);
    for (GLenum name : {GL_VERSION, GL_SHADING_LANGUAGE_VERSION, GL_EXTENSIONS, GL_VENDOR, GL_RENDERER}) {
        EXPECT_EQ(Text(GetString(name)), Text(glGetString(name))) << std::hex << name;
    }
    for (GLenum pname : {GL_MAX_TEXTURE_SIZE, GL_MAX_SAMPLES, GL_MAJOR_VERSION, GL_MINOR_VERSION,
                         GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, GL_NUM_EXTENSIONS}) {
        GLint hooked = -1;
        GLint real = -2;
        GetIntegerv(pname, &hooked);
        glGetIntegerv(pname, &real);
        EXPECT_EQ(hooked, real) << std::hex << pname;
    }
    EXPECT_EQ(Text(GetStringi(GL_EXTENSIONS, 0)), Text(glGetStringi(GL_EXTENSIONS, 0)));
    EXPECT_EQ(GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GLQueries, ES30ProfileReportsAnOpenGLES30Device)
{
    ProfiledContext current(EAGLDeviceProfile::ES30);
    ASSERT_NE(current.context, nullptr);
    const std::string realVersion = Text(glGetString(GL_VERSION));
    const std::string version = Text(GetString(GL_VERSION));
    EXPECT_EQ(version.substr(0, 14), "OpenGL ES 3.0 ");
    // The vendor's words after the number stay: "OpenGL ES 3.2 Mesa 22" -> "OpenGL ES 3.0 Mesa 22".
    EXPECT_EQ(version.substr(13), realVersion.substr(realVersion.find(' ', 10)));
    EXPECT_EQ(Text(GetString(GL_SHADING_LANGUAGE_VERSION)).substr(0, 22), "OpenGL ES GLSL ES 3.00");
    EXPECT_EQ(Text(GetString(GL_VENDOR)), Text(glGetString(GL_VENDOR)));
    EXPECT_EQ(Text(GetString(GL_RENDERER)), Text(glGetString(GL_RENDERER)));

    GLint major = 0;
    GLint minor = -1;
    GetIntegerv(GL_MAJOR_VERSION, &major);
    GetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 0);
}

TEST(GLQueries, ES30ExtensionsAreMesasLessTheLaterAndDesktopOnes)
{
    ProfiledContext current(EAGLDeviceProfile::ES30);
    ASSERT_NE(current.context, nullptr);
    const std::string listText = Text(GetString(GL_EXTENSIONS));
    const std::set<std::string> listed = Words(listText);
    const std::set<std::string> mesa = Words(Text(glGetString(GL_EXTENSIONS)));
    EXPECT_EQ(listText.find("  "), std::string::npos);
    EXPECT_NE(listText.back(), ' ');
    for (const std::string& name : listed) {
        EXPECT_TRUE(mesa.count(name)) << name << " is not Mesa's";
    }
    for (const char* kept : {"GL_EXT_texture_filter_anisotropic", "GL_OES_vertex_array_object",
                             "GL_EXT_separate_shader_objects", "GL_KHR_texture_compression_astc_ldr"}) {
        EXPECT_TRUE(listed.count(kept)) << kept;
    }
    for (const char* dropped : {"GL_EXT_color_buffer_float", "GL_OES_texture_float_linear", "GL_KHR_debug",
                                "GL_EXT_disjoint_timer_query", "GL_EXT_geometry_shader", "GL_OES_texture_buffer",
                                "GL_EXT_texture_compression_s3tc", "GL_EXT_buffer_storage"}) {
        EXPECT_FALSE(listed.count(dropped)) << dropped;
    }

    GLint count = 0;
    GetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_EQ(static_cast<size_t>(count), listed.size());
    std::set<std::string> indexed;
    for (GLint i = 0; i < count; ++i) {
        indexed.insert(Text(GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))));
    }
    EXPECT_EQ(indexed, listed);
    EXPECT_EQ(GetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(GetStringi(GL_EXTENSIONS, static_cast<GLuint>(count)), nullptr);
    EXPECT_EQ(GetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST(GLQueries, ES30LimitsAreCappedAndLaterNamesRejected)
{
    ProfiledContext current(EAGLDeviceProfile::ES30);
    ASSERT_NE(current.context, nullptr);
    struct Case
    {
        GLenum pname;
        GLint cap;
        bool atLeast;
    };
    for (const Case& c :
         {Case{GL_MAX_TEXTURE_SIZE, 4096, false}, Case{GL_MAX_RENDERBUFFER_SIZE, 4096, false},
          Case{GL_MAX_SAMPLES, 4, false}, Case{GL_MAX_COLOR_ATTACHMENTS, 4, false},
          Case{GL_MAX_VERTEX_UNIFORM_VECTORS, 256, false}, Case{GL_MAX_FRAGMENT_UNIFORM_VECTORS, 224, false},
          Case{GL_MAX_TEXTURE_IMAGE_UNITS, 16, false}, Case{GL_MAX_UNIFORM_BLOCK_SIZE, 16384, false},
          Case{GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 16, false}, Case{GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, 256, true}}) {
        GLint real = 0;
        GLint hooked = 0;
        glGetIntegerv(c.pname, &real);
        GetIntegerv(c.pname, &hooked);
        EXPECT_EQ(hooked, c.atLeast ? std::max(real, c.cap) : std::min(real, c.cap)) << std::hex << c.pname;
    }
    GLint dims[2] = {0, 0};
    GetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    EXPECT_LE(dims[0], 4096);
    EXPECT_LE(dims[1], 4096);
    EXPECT_GT(dims[1], 0);

    // Unchanged names pass through.
    GLint real = 0;
    GLint hooked = 0;
    glGetIntegerv(GL_SUBPIXEL_BITS, &real);
    GetIntegerv(GL_SUBPIXEL_BITS, &hooked);
    EXPECT_EQ(hooked, real);

    // An OpenGL ES 3.0 device does not know OpenGL ES 3.1 names: untouched output, GL_INVALID_ENUM.
    EXPECT_EQ(GetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint untouched = -7;
    GetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &untouched);
    GetIntegerv(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, &untouched);
    EXPECT_EQ(untouched, -7);
    EXPECT_EQ(GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(GetError(), static_cast<GLenum>(GL_NO_ERROR)); // the first error is kept, once
}

TEST(GLQueries, ES30ProfileCapsLayerStorageToItsRenderbufferLimit)
{
    ProfiledContext current(EAGLDeviceProfile::ES30);
    ASSERT_NE(current.context, nullptr);
    GLint real = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &real);
    if (real <= 4096) {
        GTEST_SKIP() << "the GL's own limit is already at most 4096";
    }
    Screen screen;
    EXPECT_FALSE(screen.Create(*current.context, 4097, 1));
    EXPECT_TRUE(screen.Create(*current.context, 4096, 1));
}

TEST(GLQueries, ES30ProfileOnAnOpenGLES2ContextReportsOpenGLES20)
{
    ProfiledContext current(EAGLDeviceProfile::ES30, EAGLRenderingAPI::OpenGLES2);
    ASSERT_NE(current.context, nullptr);
    EXPECT_EQ(Text(GetString(GL_VERSION)).substr(0, 14), "OpenGL ES 2.0 ");
    EXPECT_EQ(Text(GetString(GL_SHADING_LANGUAGE_VERSION)).substr(0, 22), "OpenGL ES GLSL ES 1.00");
    GLint major = -1;
    GetIntegerv(GL_MAJOR_VERSION, &major);
    EXPECT_EQ(major, -1);
    EXPECT_EQ(GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(GetStringi(GL_EXTENSIONS, 0), nullptr);
    EXPECT_EQ(GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
}

TEST(GLQueries, ProfileTextsOutliveTheirContext)
{
    const GLubyte* version = nullptr;
    {
        ProfiledContext current(EAGLDeviceProfile::ES30);
        ASSERT_NE(current.context, nullptr);
        version = GetString(GL_VERSION);
    }
    ProfiledContext again(EAGLDeviceProfile::ES30);
    ASSERT_NE(again.context, nullptr);
    // Both contexts report the same text at the same address; the engine keeps the pointer.
    EXPECT_EQ(GetString(GL_VERSION), version);
    EXPECT_EQ(Text(version).substr(0, 13), "OpenGL ES 3.0");
}

TEST(GLQueries, WithoutACurrentContextNothingIsReported)
{
    ASSERT_EQ(EAGLContext::CurrentContext(), nullptr);
    EXPECT_EQ(GetString(GL_VERSION), nullptr);
    EXPECT_EQ(GetStringi(GL_EXTENSIONS, 0), nullptr);
    GLint value = 123;
    GetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(GetError(), static_cast<GLenum>(GL_NO_ERROR));
    ProfiledContext current(EAGLDeviceProfile::ES30);
    GetIntegerv(GL_MAX_TEXTURE_SIZE, nullptr); // ignored, no crash
}

TEST(GLQueries, GetProcAddressFindsExtensionFunctionsWithoutAContext)
{
    EXPECT_EQ(GetProcAddress(nullptr), nullptr);
    // Mesa offers the extension forms the engine's entry layer binds at run time.
    for (const char* name : {"glDiscardFramebufferEXT", "glMapBufferRangeEXT", "glBindVertexArrayOES"}) {
        EXPECT_NE(GetProcAddress(name), nullptr) << name;
    }
}

} // namespace
} // namespace host::eagl::test
