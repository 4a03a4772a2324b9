// The GL entry layer: version probe and extension test against Mesa and crafted texts, chosen and empty entries.
#include "../GLTestContext.h"

#include "zq/vireo/gles/GLEntryPoints.h"

#include "eagl/GLQueries.h"

#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <string>

namespace zq::vireo::test {
namespace {

const GLubyte* Text(const char* text)
{
    return reinterpret_cast<const GLubyte*>(text);
}

using GLEntryPoints = GLContextTest;

TEST_F(GLEntryPoints, ProbesMesaAndKnowsEveryExtensionItLists)
{
    EXPECT_EQ(gles::GetVersion(), 30);
    EXPECT_STREQ(gles::GetVersionName(), "OpenGL ES 3.0");
    ASSERT_NE(gles::GetVersionString(), nullptr);
    EXPECT_EQ(std::string(gles::GetVersionString()).rfind("OpenGL ES 3.", 0), 0u) << gles::GetVersionString();

    // The context's own indexed list is the oracle for the space-separated one.
    GLint count = 0;
    host::eagl::GetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_GT(count, 0);
    for (GLint i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(host::eagl::GetStringi(GL_EXTENSIONS, i));
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(gles::HasExtension(name)) << name;
        const std::string prefix(name, std::string(name).size() - 1);
        EXPECT_FALSE(gles::HasExtension(prefix.c_str())) << prefix;
    }
    EXPECT_FALSE(gles::HasExtension("GL_ZQ_no_such_extension"));
    EXPECT_FALSE(gles::HasExtension(""));
}

TEST_F(GLEntryPoints, CappedProfileIsWhatTheProbeSees)
{
    MakeCurrent(host::eagl::EAGLDeviceProfile::ES30);
    EXPECT_EQ(gles::GetVersion(), 30);
    EXPECT_EQ(std::string(gles::GetVersionString()).rfind("OpenGL ES 3.0", 0), 0u) << gles::GetVersionString();
    // The phone profile lists no desktop-only extension that Mesa has.
    EXPECT_FALSE(gles::HasExtension("GL_EXT_texture_border_clamp"));

    // The state reads go through the profile's hooks: its limits and its errors.
    GLint ours = 0;
    GLint hooks = 0;
    gles::GetIntegerv(GL_MAX_TEXTURE_SIZE, &ours);
    host::eagl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &hooks);
    EXPECT_EQ(ours, hooks);
    GLint untouched = -5;
    gles::GetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &untouched); // unknown to an ES 3.0 device
    EXPECT_EQ(untouched, -5);
    EXPECT_EQ(gles::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(gles::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLEntryPoints, VersionNumberComesFromTheFirstElevenCharacters)
{
    struct Case
    {
        const char* text;
        int32_t version;
        const char* name;
    };
    for (const Case& c :
         {Case{"OpenGL ES 3.0 Apple A8 GPU - 77.14", 30, "OpenGL ES 3.0"},
          Case{"OpenGL ES 3.2 Mesa 22.3.6", 30, "OpenGL ES 3.0"},
          Case{"OpenGL ES 2.0 IMGSGX543-124.1", 20, "OpenGL ES 2.0"}, Case{"OpenGL ES-CM 1.1", 0, "OpenGL ES 0.0"},
          Case{"OpenGL ES 3", 30, "OpenGL ES 3.0"}, Case{"OpenGL ES ", 0, "OpenGL ES 0.0"}}) {
        SCOPED_TRACE(c.text);
        gles::detail::ResetForTesting();
        gles::detail::ProbeFromTexts(Text(c.text), nullptr);
        EXPECT_EQ(gles::GetVersion(), c.version);
        EXPECT_STREQ(gles::GetVersionName(), c.name);
        EXPECT_STREQ(gles::GetVersionString(), c.text);
    }

    // A later text that matches nothing keeps the number; a null text keeps it too.
    gles::detail::ProbeFromTexts(Text("OpenGL ES 2.0"), nullptr);
    gles::detail::ProbeFromTexts(Text("OpenGL 4.6"), nullptr);
    EXPECT_EQ(gles::GetVersion(), 20);
    gles::detail::ProbeFromTexts(nullptr, nullptr);
    EXPECT_EQ(gles::GetVersion(), 20);
    EXPECT_EQ(gles::GetVersionString(), nullptr);
}

TEST_F(GLEntryPoints, ExtensionTestMatchesWholeNamesOnly)
{
    gles::detail::ResetForTesting();
    gles::detail::ProbeFromTexts(Text("OpenGL ES 2.0"), nullptr);
    EXPECT_FALSE(gles::HasExtension("GL_OES_texture_float")); // no list at all

    gles::detail::ProbeFromTexts(Text("OpenGL ES 2.0"), Text("GL_OES_texture_float  GL_EXT_texture_rg GL_A "));
    EXPECT_TRUE(gles::HasExtension("GL_OES_texture_float"));
    EXPECT_TRUE(gles::HasExtension("GL_EXT_texture_rg")); // after two spaces
    EXPECT_TRUE(gles::HasExtension("GL_A"));              // before a trailing space
    EXPECT_FALSE(gles::HasExtension("GL_OES_texture_float_linear"));
    EXPECT_FALSE(gles::HasExtension("GL_EXT_texture"));
    EXPECT_FALSE(gles::HasExtension("gl_ext_texture_rg"));
    EXPECT_FALSE(gles::HasExtension(""));

    // A null list later keeps the one there is.
    gles::detail::ProbeFromTexts(Text("OpenGL ES 2.0"), nullptr);
    EXPECT_TRUE(gles::HasExtension("GL_EXT_texture_rg"));
}

TEST_F(GLEntryPoints, UnrecognisedVersionMapsThroughTheExtensionAndNeverUnmaps)
{
    GLuint buffer = 0;
    gles::GenBuffers(1, &buffer);
    gles::BindBuffer(GL_ARRAY_BUFFER, buffer);
    gles::BufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_DYNAMIC_DRAW);

    gles::detail::ResetForTesting();
    gles::detail::ProbeFromTexts(Text("OpenGL ES-CM 1.1"), nullptr);
    ASSERT_EQ(gles::GetVersion(), 0);
    // glMapBufferRangeEXT (Mesa offers GL_EXT_map_buffer_range) maps the buffer ...
    void* mapped = gles::MapBufferRange(GL_ARRAY_BUFFER, 0, 64, GL_MAP_WRITE_BIT);
    ASSERT_NE(mapped, nullptr);
    // ... and at version 0 the unmap makes no call: the buffer stays mapped.
    EXPECT_EQ(gles::UnmapBuffer(GL_ARRAY_BUFFER), GL_FALSE);
    GLint isMapped = GL_FALSE;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_MAPPED, &isMapped);
    EXPECT_EQ(isMapped, GL_TRUE);

    gles::ProbeVersion();
    EXPECT_EQ(gles::UnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_MAPPED, &isMapped);
    EXPECT_EQ(isMapped, GL_FALSE);
    gles::DeleteBuffers(1, &buffer);
    EXPECT_EQ(gles::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLEntryPoints, ChosenEntriesWorkInBothForms)
{
    for (const char* version : {"OpenGL ES 3.0", "OpenGL ES 2.0"}) {
        SCOPED_TRACE(version);
        gles::detail::ProbeFromTexts(Text(version), nullptr);
        GLuint vao = 0;
        gles::GenVertexArrays(1, &vao); // glGenVertexArrays or glGenVertexArraysOES
        ASSERT_NE(vao, 0u);
        gles::BindVertexArray(vao);
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), vao);
        gles::BindVertexArray(0);
        glDeleteVertexArrays(1, &vao);

        GLuint fbo = 0;
        GLuint rbo = 0;
        gles::GenFramebuffers(1, &fbo);
        gles::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gles::GenRenderbuffers(1, &rbo);
        gles::BindRenderbuffer(GL_RENDERBUFFER, rbo);
        gles::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
        gles::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rbo);
        const GLenum attachment = GL_COLOR_ATTACHMENT0;
        gles::InvalidateFramebuffer(GL_FRAMEBUFFER, 1, &attachment); // or glDiscardFramebufferEXT
        gles::BindFramebuffer(GL_FRAMEBUFFER, 0);
        gles::DeleteFramebuffers(1, &fbo);
        gles::DeleteRenderbuffers(1, &rbo);
        EXPECT_EQ(gles::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    gles::ProbeVersion();
}

TEST_F(GLEntryPoints, EmptyEntriesLeaveOutputsAlone)
{
    GLsizei length = 0;
    GLenum format = 0x1234;
    gles::GetProgramBinary(1, 16, &length, &format, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(format, 0x1234u);
    gles::BufferStorage(GL_ARRAY_BUFFER, 16, nullptr, 0xC2);
    gles::VertexAttribBinding(0, 0);
    EXPECT_EQ(gles::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace zq::vireo::test
