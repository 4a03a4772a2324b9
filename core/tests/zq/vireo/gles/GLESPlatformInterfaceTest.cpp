// What the OpenGL ES back end relies on from the platform, checked on the stand-in: queries, extension functions,
// present.
#include "../GLTestContext.h"

#include "zq/vireo/gles/GLEntryPoints.h"
#include "zq/vireo/gles/StateCache.h"

#include "eagl/EAGLLayer.h"
#include "eagl/GLQueries.h"

#include <gtest/gtest.h>

#include <memory>

namespace zq::vireo::test {
namespace {

using host::eagl::EAGLDeviceProfile;
using GLESPlatformInterface = GLContextTest;

TEST_F(GLESPlatformInterface, QueriesAnswerAsSoonAsTheContextIsCurrent)
{
    for (EAGLDeviceProfile profile : {EAGLDeviceProfile::Native, EAGLDeviceProfile::ES30}) {
        MakeCurrent(profile);
        for (GLenum name : {GL_VERSION, GL_EXTENSIONS, GL_VENDOR, GL_RENDERER, GL_SHADING_LANGUAGE_VERSION}) {
            const GLubyte* text = gles::GetString(name);
            ASSERT_NE(text, nullptr) << name;
            EXPECT_NE(text[0], 0) << name;
        }
        GLint limit = 0;
        gles::GetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
        EXPECT_GE(limit, 2048);
    }
}

TEST_F(GLESPlatformInterface, ListedExtensionsOfferTheirFunctions)
{
    struct Pair
    {
        const char* extension;
        const char* function;
    };
    for (const Pair& p : {Pair{"GL_EXT_debug_marker", "glInsertEventMarkerEXT"},
                          Pair{"GL_EXT_occlusion_query_boolean", "glGenQueriesEXT"},
                          Pair{"GL_EXT_disjoint_timer_query", "glGenQueriesEXT"},
                          Pair{"GL_EXT_separate_shader_objects", "glBindProgramPipelineEXT"},
                          Pair{"GL_EXT_separate_shader_objects", "glProgramUniform1fEXT"},
                          Pair{"GL_EXT_map_buffer_range", "glMapBufferRangeEXT"},
                          Pair{"GL_EXT_discard_framebuffer", "glDiscardFramebufferEXT"},
                          Pair{"GL_OES_vertex_array_object", "glBindVertexArrayOES"},
                          Pair{"GL_OES_vertex_array_object", "glGenVertexArraysOES"},
                          Pair{"GL_APPLE_framebuffer_multisample", "glRenderbufferStorageMultisampleAPPLE"},
                          Pair{"GL_OES_mapbuffer", "glUnmapBufferOES"}}) {
        if (gles::HasExtension(p.extension)) {
            EXPECT_NE(host::eagl::GetProcAddress(p.function), nullptr) << p.function;
        }
    }

    // Separable programs through the extension entries, as the back end uses them.
    if (gles::HasExtension("GL_EXT_separate_shader_objects")) {
        const GLchar* source = "#version 300 es\nprecision mediump float;\nuniform float u;\nout vec4 c;\n"
                               "void main() { c = vec4(u); }\n";
        const GLuint program = gles::CreateShaderProgramvEXT(GL_FRAGMENT_SHADER, 1, &source);
        ASSERT_NE(program, 0u);
        GLuint pipeline = 0;
        gles::GenProgramPipelinesEXT(1, &pipeline);
        gles::UseProgramStagesEXT(pipeline, GL_FRAGMENT_SHADER_BIT_EXT, program);
        gles::ProgramUniform1fEXT(program, gles::GetUniformLocation(program, "u"), 0.5f);
        gles::DeleteProgramPipelinesEXT(1, &pipeline);
        gles::DeleteProgram(program);
        EXPECT_EQ(gles::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(GLESPlatformInterface, PresentsTheScreenRenderBufferThroughTheContext)
{
    auto layer = std::make_shared<host::eagl::EAGLLayer>();
    layer->SetPixelSize(16, 8);
    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;
    gles::GenRenderbuffers(1, &renderbuffer);
    gles::BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(mContext->RenderbufferStorage(GL_RENDERBUFFER, layer));
    gles::GenFramebuffers(1, &framebuffer);
    gles::BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gles::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    ASSERT_EQ(gles::CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    gles::StateCache::Reset();
    gles::StateCache::ForceApply();
    gles::Viewport(0, 0, 16, 8);
    gles::ClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    gles::StateCache::Clear(GL_COLOR_BUFFER_BIT);
    gles::BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    ASSERT_TRUE(mContext->PresentRenderbuffer(GL_RENDERBUFFER));

    host::eagl::EAGLFrame frame;
    ASSERT_TRUE(layer->CopyPresentedFrame(frame));
    EXPECT_EQ(frame.width, 16);
    EXPECT_EQ(frame.PixelAt(0, 0), 0x00FF00FFu);
    EXPECT_EQ(frame.PixelAt(15, 7), 0x00FF00FFu);
    gles::DeleteFramebuffers(1, &framebuffer);
    gles::DeleteRenderbuffers(1, &renderbuffer);
    EXPECT_EQ(gles::GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace zq::vireo::test
