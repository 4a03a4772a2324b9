// The recording Metal device: creation rules, resources in memory, recorded encoder calls and validation.
#include "metal/MTLDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace host::metal {
namespace {

TEST(MTLDevice, ThereIsNoSystemDeviceUntilATestInstallsOne)
{
    EXPECT_EQ(MTLCreateSystemDefaultDevice(), nullptr);
    auto device = MTLDevice::Create();
    SetSystemDefaultDevice(device);
    EXPECT_EQ(MTLCreateSystemDefaultDevice(), device);
    SetSystemDefaultDevice(nullptr);
    EXPECT_EQ(MTLCreateSystemDefaultDevice(), nullptr);
}

TEST(MTLDevice, AnswersFeatureSetsItWasGiven)
{
    auto device = MTLDevice::Create({"A8", {MTLFeatureSet::iOS_GPUFamily2_v1, MTLFeatureSet::iOS_GPUFamily1_v2}});
    EXPECT_TRUE(device->SupportsFeatureSet(MTLFeatureSet::iOS_GPUFamily2_v1));
    EXPECT_TRUE(device->SupportsFeatureSet(MTLFeatureSet::iOS_GPUFamily1_v2));
    EXPECT_FALSE(device->SupportsFeatureSet(MTLFeatureSet::iOS_GPUFamily3_v2));
    EXPECT_EQ(static_cast<int>(MTLFeatureSet::iOS_GPUFamily3_v2), 7);
    EXPECT_FALSE(MTLDevice::Create()->SupportsFeatureSet(MTLFeatureSet::iOS_GPUFamily1_v1));
}

TEST(MTLDevice, BuffersAreZeroedSharedMemory)
{
    auto device = MTLDevice::Create();
    auto buffer = device->NewBuffer(64, MTLResourceCPUCacheModeWriteCombined);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetLength(), 64u);
    const auto* bytes = static_cast<const unsigned char*>(buffer->Contents());
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(bytes[i], 0);
    }
    EXPECT_TRUE(device->GetValidationMessages().empty());
    EXPECT_EQ(device->NewBuffer(0, MTLResourceStorageModeShared), nullptr);
    EXPECT_EQ(device->GetValidationMessages().size(), 1u);
}

TEST(MTLDevice, TexturesKeepWhatRegionsWrite)
{
    auto device = MTLDevice::Create();
    MTLTextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 2;
    descriptor.mipmapLevelCount = 3;
    auto texture = device->NewTexture(descriptor);
    ASSERT_NE(texture, nullptr);

    const uint32_t texels[2] = {0x11223344, 0x55667788};
    ASSERT_TRUE(texture->ReplaceRegion(MTLRegionMake2D(2, 1, 2, 1), 0, 0, texels, 8, 0));
    uint32_t row[4] = {};
    ASSERT_TRUE(texture->GetBytes(row, 16, MTLRegionMake2D(0, 1, 4, 1), 0));
    EXPECT_EQ(row[0], 0u);
    EXPECT_EQ(row[2], texels[0]);
    EXPECT_EQ(row[3], texels[1]);

    // Level 2 of a 4 x 2 texture is 1 x 1.
    EXPECT_TRUE(texture->ReplaceRegion(MTLRegionMake2D(0, 0, 1, 1), 2, 0, texels, 4, 0));
    EXPECT_FALSE(texture->ReplaceRegion(MTLRegionMake2D(1, 0, 1, 1), 2, 0, texels, 4, 0));
    EXPECT_FALSE(texture->ReplaceRegion(MTLRegionMake2D(0, 0, 1, 1), 3, 0, texels, 4, 0));
    EXPECT_FALSE(texture->ReplaceRegion(MTLRegionMake2D(0, 0, 2, 1), 0, 0, texels, 4, 0)); // row pitch too small
    EXPECT_FALSE(
        texture->ReplaceRegion(MTLRegionMake2D(0, 0, 1, 1), 0, 1, texels, 4, 0)); // a 2D texture has slice 0 only

    struct Bad
    {
        NSUInteger width, height, levels;
        MTLTextureType type;
    };
    for (const Bad& bad : {Bad{0, 4, 1, MTLTextureType::Type2D}, Bad{4, 4, 0, MTLTextureType::Type2D},
                           Bad{4, 4, 4, MTLTextureType::Type2D}, Bad{4, 8, 1, MTLTextureType::TypeCube}}) {
        MTLTextureDescriptor d;
        d.width = bad.width;
        d.height = bad.height;
        d.mipmapLevelCount = bad.levels;
        d.textureType = bad.type;
        EXPECT_EQ(device->NewTexture(d), nullptr) << bad.width << "x" << bad.height << " levels " << bad.levels;
    }
}

TEST(MTLDevice, PipelineCreationReportsErrorsAndReflection)
{
    auto device = MTLDevice::Create();
    MTLRenderPipelineDescriptor descriptor;
    descriptor.colorAttachments[0].pixelFormat = MTLPixelFormat::BGRA8Unorm;
    NSError error;
    EXPECT_EQ(device->NewRenderPipelineState(descriptor, &error), nullptr);
    EXPECT_FALSE(error.localizedDescription.empty());

    MTLArgument uniforms{"bufUniforms", MTLArgumentType::Buffer, 0, 128, {{"sys_Model", 0}, {"u_Colour", 64}}};
    descriptor.vertexFunction = std::make_shared<MTLFunction>("vs", std::vector<MTLArgument>{uniforms});
    descriptor.fragmentFunction = std::make_shared<MTLFunction>(
        "fs", std::vector<MTLArgument>{{"sys_ShadowMap", MTLArgumentType::Texture, 1, 0, {}}});

    MTLRenderPipelineReflection reflection;
    auto state = device->NewRenderPipelineState(
        descriptor, MTLPipelineOptionArgumentInfo | MTLPipelineOptionBufferTypeInfo, &reflection, &error);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(reflection.vertexArguments.size(), 1u);
    EXPECT_EQ(reflection.vertexArguments[0].members[1].name, "u_Colour");
    EXPECT_EQ(reflection.vertexArguments[0].members[1].offset, 64u);
    ASSERT_EQ(reflection.fragmentArguments.size(), 1u);
    EXPECT_EQ(reflection.fragmentArguments[0].type, MTLArgumentType::Texture);

    MTLComputePipelineReflection computeReflection;
    EXPECT_EQ(device->NewComputePipelineState(nullptr, &error), nullptr);
    EXPECT_NE(device->NewComputePipelineState(descriptor.vertexFunction, MTLPipelineOptionArgumentInfo,
                                              &computeReflection, &error),
              nullptr);
    EXPECT_EQ(computeReflection.arguments.size(), 1u);
}

TEST(MTLDevice, EncodersRecordEveryCallInOrder)
{
    auto device = MTLDevice::Create();
    auto buffer = device->NewCommandQueue()->CommandBuffer();
    auto vertices = device->NewBuffer(256, MTLResourceStorageModeShared);
    auto indices = device->NewBuffer(64, MTLResourceStorageModeShared);

    auto encoder = buffer->RenderCommandEncoder({});
    ASSERT_NE(encoder, nullptr);
    encoder->SetLabel("render-encoder");
    encoder->PushDebugGroup("Scene");
    encoder->SetVertexBuffer(vertices, 16, 2);
    encoder->SetCullMode(MTLCullMode::Back);
    encoder->DrawIndexedPrimitives(MTLPrimitiveType::Triangle, 6, MTLIndexType::UInt16, indices, 4);
    encoder->PopDebugGroup();
    EXPECT_EQ(buffer->ComputeCommandEncoder(), nullptr); // one encoder at a time
    encoder->EndEncoding();
    encoder->SetCullMode(MTLCullMode::None); // after the end: refused

    const std::vector<MTLCall> calls = encoder->GetCalls();
    std::vector<std::string> selectors;
    for (const MTLCall& call : calls) {
        selectors.push_back(call.selector);
    }
    EXPECT_EQ(selectors, (std::vector<std::string>{
                             "setLabel:", "pushDebugGroup:", "setVertexBuffer:offset:atIndex:", "setCullMode:",
                             "drawIndexedPrimitives:indexCount:indexType:indexBuffer:"
                             "indexBufferOffset:",
                             "popDebugGroup", "endEncoding"}));
    EXPECT_EQ(calls[2].arguments,
              (std::vector<MTLCallArgument>{static_cast<const void*>(vertices.get()), int64_t{16}, int64_t{2}}));
    EXPECT_EQ(encoder->GetLabel(), "render-encoder");
    EXPECT_EQ(device->GetValidationMessages().size(), 2u);

    auto compute = buffer->ComputeCommandEncoder();
    ASSERT_NE(compute, nullptr);
    compute->DispatchThreadgroups({4, 2, 1}, {8, 8, 1});
    compute->EndEncoding();
    EXPECT_EQ(compute->GetCalls("dispatchThreadgroups:threadsPerThreadgroup:").size(), 1u);
    EXPECT_EQ(buffer->GetEncoders().size(), 2u);
}

} // namespace
} // namespace host::metal
