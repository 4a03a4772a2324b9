// The std140 member placement checked against what Mesa's GLSL linker reports for the same uniform block.
#include "../GLTestContext.h"

#include "zq/vireo/UniformAccessPolicy.h"
#include "zq/vireo/shadercore/DataFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::vireo {
namespace {

using shadercore::DataFormat;

struct Member
{
    int32_t format;
    const char* glsl;
    bool matrix;
};

// Every format the std140 layout gives room to, with its GLSL ES 3.00 declaration.
const Member kMembers[] = {
    {DataFormat::Half, "mediump float", false},  {DataFormat::Half2, "mediump vec2", false},
    {DataFormat::Half3, "mediump vec3", false},  {DataFormat::Half4, "mediump vec4", false},
    {DataFormat::Half3x3, "mediump mat3", true}, {DataFormat::Half4x4, "mediump mat4", true},
    {DataFormat::Float, "highp float", false},   {DataFormat::Float2, "highp vec2", false},
    {DataFormat::Float3, "highp vec3", false},   {DataFormat::Float4, "highp vec4", false},
    {DataFormat::Float3x3, "highp mat3", true},  {DataFormat::Float4x3, "highp mat3x4", true},
    {DataFormat::Float4x4, "highp mat4", true},  {DataFormat::Int, "highp int", false},
    {DataFormat::Int2, "highp ivec2", false},    {DataFormat::Bool, "bool", false},
};

GLuint Compile(GLenum type, const std::string& source)
{
    const GLuint shader = gles::CreateShader(type);
    const char* text = source.c_str();
    gles::ShaderSource(shader, 1, &text, nullptr);
    gles::CompileShader(shader);
    GLint ok = 0;
    gles::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        gles::GetShaderInfoLog(shader, sizeof(log), nullptr, log);
        ADD_FAILURE() << log << "\n" << source;
    }
    return shader;
}

class UniformLayoutStd140 : public test::GLContextTest
{
};

// One block holds every format twice, once alone and once as an array of 3, each behind a
// float so that its alignment shows; the engine places the same sequence with the GL140 policy.
TEST_F(UniformLayoutStd140, MatchesTheOffsetsSizesAndStridesMesaReports)
{
    ASSERT_GE(gles::GetVersion(), 30);
    std::string block = "layout(std140) uniform Probe {\n";
    std::vector<std::string> names;
    struct Expect
    {
        MemberLayout layout;
        const Member* member;
        int32_t count;
    };
    std::vector<Expect> expected;
    const UniformAccessPolicy<UniformAccessGL140> policy;
    uint64_t offset = 0;
    int index = 0;
    for (const Member& member : kMembers) {
        for (int32_t count : {1, 3}) {
            const std::string pad = "p" + std::to_string(index);
            const std::string name = "m" + std::to_string(index);
            ++index;
            block += "  highp float " + pad + ";\n  " + member.glsl + " " + name + (count > 1 ? "[3]" : "") + ";\n";
            policy.AllocateMember(offset, DataFormat::Float, 1);
            expected.push_back({policy.AllocateMember(offset, member.format, count), &member, count});
            names.push_back(count > 1 ? name + "[0]" : name);
        }
    }
    block += "};\n";
    const uint64_t blockSize = policy.FinishBlock(offset).mOffset;

    const std::string vs = "#version 300 es\n" + block + "void main() { gl_Position = vec4(p0); }\n";
    const std::string fs = "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const GLuint program = gles::CreateProgram();
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vs);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, fs);
    gles::AttachShader(program, vertex);
    gles::AttachShader(program, fragment);
    gles::LinkProgram(program);
    GLint linked = 0;
    gles::GetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);

    std::vector<const char*> cnames;
    for (const std::string& n : names) {
        cnames.push_back(n.c_str());
    }
    std::vector<GLuint> indices(names.size());
    gles::GetUniformIndices(program, static_cast<GLsizei>(names.size()), cnames.data(), indices.data());
    std::vector<GLint> offsets(names.size()), arrayStrides(names.size()), matrixStrides(names.size());
    gles::GetActiveUniformsiv(program, static_cast<GLsizei>(indices.size()), indices.data(), GL_UNIFORM_OFFSET,
                              offsets.data());
    gles::GetActiveUniformsiv(program, static_cast<GLsizei>(indices.size()), indices.data(), GL_UNIFORM_ARRAY_STRIDE,
                              arrayStrides.data());
    gles::GetActiveUniformsiv(program, static_cast<GLsizei>(indices.size()), indices.data(), GL_UNIFORM_MATRIX_STRIDE,
                              matrixStrides.data());
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(indices[i], GL_INVALID_INDEX) << names[i];
        const Expect& e = expected[i];
        SCOPED_TRACE(std::string(e.member->glsl) + (e.count > 1 ? "[3]" : ""));
        EXPECT_EQ(static_cast<uint64_t>(offsets[i]), e.layout.mOffset);
        if (e.count > 1) {
            EXPECT_EQ(static_cast<uint64_t>(arrayStrides[i]) * 3, e.layout.mSize);
        }
        if (e.member->matrix) {
            EXPECT_EQ(matrixStrides[i], 16);
        }
        // A single member's size reaches the next member: the following pad's offset
        // (std140 packs a float right behind a vec3) tells where this member ended.
        if (i + 1 < names.size() && e.count == 1) {
            EXPECT_LE(e.layout.mOffset + e.layout.mSize, expected[i + 1].layout.mOffset);
        }
    }
    const GLuint blockIndex = gles::GetUniformBlockIndex(program, "Probe");
    GLint dataSize = 0;
    gles::GetActiveUniformBlockiv(program, blockIndex, GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
    EXPECT_EQ(static_cast<uint64_t>(dataSize), blockSize);
    gles::DeleteShader(vertex);
    gles::DeleteShader(fragment);
    gles::DeleteProgram(program);
}

// std140 puts a float right behind a vec3 (offset 12 within its slot); the engine agrees.
TEST_F(UniformLayoutStd140, FloatPacksBehindVec3)
{
    const UniformAccessPolicy<UniformAccessGL140> policy;
    uint64_t offset = 0;
    EXPECT_EQ(policy.AllocateMember(offset, DataFormat::Float, 1).mOffset, 0u);
    EXPECT_EQ(policy.AllocateMember(offset, DataFormat::Float3, 1).mOffset, 16u);
    EXPECT_EQ(policy.AllocateMember(offset, DataFormat::Float, 1).mOffset, 28u);
    EXPECT_EQ(offset, 32u);
}

} // namespace
} // namespace zq::vireo
