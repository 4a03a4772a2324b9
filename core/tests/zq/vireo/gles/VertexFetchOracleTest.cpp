// Unsigned normalised vertex decoding checked against the GL's own vertex fetch (Mesa), captured by transform feedback.
#include "../GLTestContext.h"

#include "zq/vireo/VertexConversion.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zq::vireo {
namespace {

GLuint Compile(GLenum type, const char* text)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok);
    return shader;
}

class VertexFetchOracle : public test::GLContextTest
{
protected:
    // Every code of a normalised unsigned attribute of `type` as the GL decodes it.
    std::vector<float> FetchAll(GLenum type, int32_t codes, size_t codeSize)
    {
        const GLuint program = glCreateProgram();
        const GLuint vs = Compile(GL_VERTEX_SHADER, "#version 300 es\n"
                                                    "in float a;\n"
                                                    "out float v;\n"
                                                    "void main() { v = a; gl_Position = vec4(0.0); }\n");
        const GLuint fs = Compile(GL_FRAGMENT_SHADER, "#version 300 es\n"
                                                      "precision mediump float;\n"
                                                      "out vec4 c;\n"
                                                      "void main() { c = vec4(1.0); }\n");
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glBindAttribLocation(program, 0, "a");
        const char* varyings[] = {"v"};
        glTransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(program);
        GLint linked = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        EXPECT_TRUE(linked);

        std::vector<uint8_t> input(size_t(codes) * codeSize);
        for (int32_t k = 0; k < codes; ++k) {
            std::memcpy(&input[size_t(k) * codeSize], &k, codeSize); // little-endian low bytes
        }
        GLuint buffers[2];
        GLuint vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(input.size()), input.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(0, 1, type, GL_TRUE, GLsizei(codeSize), nullptr);
        glEnableVertexAttribArray(0);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[1]);
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(codes * 4), nullptr, GL_STATIC_READ);
        // A draw needs a complete frame buffer even with rasterisation off; the context has none.
        GLuint framebuffer = 0;
        GLuint colour = 0;
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glUseProgram(program);
        glEnable(GL_RASTERIZER_DISCARD);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, codes);
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        std::vector<float> out(static_cast<size_t>(codes), 0.0f);
        const void* mapped = glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(codes * 4), GL_MAP_READ_BIT);
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr) {
            std::memcpy(out.data(), mapped, out.size() * 4);
            glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
        glDeleteBuffers(2, buffers);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        return out;
    }

    // The same codes through our decoding (Normalize into F32 None).
    static std::vector<float> DecodeAll(VertexStreamElementType type, int32_t codes, size_t codeSize)
    {
        std::vector<uint8_t> input(size_t(codes) * codeSize);
        for (int32_t k = 0; k < codes; ++k) {
            std::memcpy(&input[size_t(k) * codeSize], &k, codeSize);
        }
        std::vector<float> out(static_cast<size_t>(codes), 0.0f);
        ConvertVertexStreams(reinterpret_cast<uint8_t*>(out.data()), input.data(), codes, 1, 4, int32_t(codeSize),
                             nullptr, nullptr, int32_t(VertexStreamElementType::F32), int32_t(type), -2, -1);
        return out;
    }
};

TEST_F(VertexFetchOracle, UnsignedNormalizeMatchesTheGLVertexFetch)
{
    if (gles::GetVersion() < 30) {
        GTEST_SKIP() << "transform feedback needs OpenGL ES 3";
    }
    struct Case
    {
        GLenum mGLType;
        VertexStreamElementType mType;
        int32_t mCodes;
        size_t mSize;
    };
    for (const Case& c : {Case{GL_UNSIGNED_BYTE, VertexStreamElementType::U8, 256, 1},
                          Case{GL_UNSIGNED_SHORT, VertexStreamElementType::U16, 65536, 2}}) {
        const std::vector<float> gl = FetchAll(c.mGLType, c.mCodes, c.mSize);
        const std::vector<float> ours = DecodeAll(c.mType, c.mCodes, c.mSize);
        int32_t differing = 0;
        for (int32_t k = 0; k < c.mCodes; ++k) {
            // Both sides compute code x (1 / (2^b - 1)) in single precision.
            if (gl[size_t(k)] != ours[size_t(k)]) {
                ++differing;
                EXPECT_NEAR(gl[size_t(k)], ours[size_t(k)], 1e-7f) << "code " << k;
            }
        }
        EXPECT_EQ(differing, 0) << "type " << int(c.mType);
        EXPECT_EQ(ours.back(), 1.0f);
        EXPECT_EQ(gl.back(), 1.0f);
    }
}

} // namespace
} // namespace zq::vireo
