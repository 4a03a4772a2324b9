// Render enumerations as the registry sees them, bits per pixel, and the texture device-format choice.
#include "zq/vireo/RenderEnums.h"
#include "zq/reflect/Enum.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/TextureFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace zq::vireo {
namespace {

using reflect::Enum;
using reflect::GetEnum;
using reflect::TypeRegistry;

std::string EntryName(Enum* e, uint32_t index, int32_t* value = nullptr)
{
    int32_t v = 0;
    std::string name = e->GetEntry(index, v);
    if (value) {
        *value = v;
    }
    return name;
}

TEST(RenderEnums, IrregularMembersAreRegisteredAsStored)
{
    struct Row
    {
        Enum* mEnum;
        const char* mName;
        int32_t mValue;
    };
    const Row rows[] = {
        {GetEnum<ShaderPort>(), "LightSH", 31},
        {GetEnum<ShaderPort>(), "LDotVertexN", 30},
        {GetEnum<ShaderType>(), "Deferred", 32},
        {GetEnum<ShaderType>(), "Max", 33},
        {GetEnum<ShaderStage>(), "Undefined", 0x7FFFFFFC},
        {GetEnum<ShaderStage>(), "Max", 0x7FFFFFFF},
        {GetEnum<SystemUniform>(), "UnSet", -1},
        {GetEnum<SystemUniform>(), "_MaxDrawCapture", 32},
        {GetEnum<SystemUniform>(), "_MaxSingleInstance", 128},
        {GetEnum<SystemUniform>(), "Max", 147},
        {GetEnum<VertexStreamPackingMode>(), "None", -2},
        {GetEnum<VertexStreamPackingMode>(), "Max", 1},
        {GetEnum<MinRectImageEncoding>(), "Deinterleaved", 6},
        {GetEnum<MinRectImageEncoding>(), "Mask", 4},
        {GetEnum<MinRectImageEncoding>(), "Max", 10},
        {GetEnum<SceneRenderFlags>(), "AlwaysDraw", 1},
        {GetEnum<SceneRenderFlags>(), "Max", 1},
        {GetEnum<ImageFormat>(), "LZ4_Indexed8_RGB565", 60},
        {GetEnum<ImageFormat>(), "Max", 61},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.mEnum->GetValueByName(row.mName), row.mValue) << row.mEnum->GetName().c_str() << "." << row.mName;
    }
    // Position in the member table, which readers use, differs from the number for these two.
    EXPECT_EQ(EntryName(GetEnum<ShaderPort>(), 30), "LightSH");
    EXPECT_EQ(EntryName(GetEnum<ShaderPort>(), 31), "LDotVertexN");
    // A shared number names the first entry that has it.
    EXPECT_STREQ(GetEnum<SceneRenderFlags>()->GetValueName(1), "AlwaysDraw");
    EXPECT_EQ(GetEnum<ShaderType>()->GetCount(), 28u);
    EXPECT_EQ(GetEnum<ImageFormat>()->GetCount(), 62u);
    EXPECT_EQ(TypeRegistry::FindEnum("VertexStreamUsage"), GetEnum<VertexStreamUsage>());
    EXPECT_EQ(TypeRegistry::FindEnum("ImageFormat"), GetEnum<ImageFormat>());
    // Last member of every enumeration is "Max".
    for (Enum* e : {GetEnum<TextureFilter>(), GetEnum<CompositingMode>(), GetEnum<ImplicitGeoShape>(),
                    GetEnum<SystemUniformBehaviour>(), GetEnum<StencilOperation>()}) {
        EXPECT_EQ(EntryName(e, e->GetCount() - 1), "Max");
    }
}

TEST(RenderEnums, SystemUniformBehaviourFollowsTheRange)
{
    EXPECT_EQ(GetSystemUniformBehaviour(-1), SystemUniformBehaviour::DrawCapture);
    EXPECT_EQ(GetSystemUniformBehaviour(31), SystemUniformBehaviour::DrawCapture);
    EXPECT_EQ(GetSystemUniformBehaviour(32), SystemUniformBehaviour::SingleInstance);
    EXPECT_EQ(GetSystemUniformBehaviour(127), SystemUniformBehaviour::SingleInstance);
    EXPECT_EQ(GetSystemUniformBehaviour(128), SystemUniformBehaviour::Special);
}

TEST(RenderEnums, AccessorAndStartUpShareOneEnumAndShutdownAllowsAFreshOne)
{
    TypeRegistry::Init();
    TypeRegistry::Init2();
    Enum* first = GetEnum<CullMode>();
    TypeRegistry::Init2(); // start-up again: the getter returns at once
    EXPECT_EQ(GetEnum<CullMode>(), first);
    EXPECT_EQ(first->GetRefCount(), 1);
    TypeRegistry::Shutdown();
    EXPECT_EQ(TypeRegistry::FindEnum("CullMode"), nullptr);
    Enum* again = GetEnum<CullMode>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(TypeRegistry::FindEnum("CullMode"), again);
    EXPECT_EQ(again->GetValueByName("Back"), 2);
    TypeRegistry::Init2();
}

TEST(RenderEnums, BitsPerPixel)
{
    struct Row
    {
        int32_t mFormat;
        int32_t mBits;
    };
    const Row rows[] = {{0, 0},   {61, 0},  {-1, 0}, {60, 16}, {11, 0},  {5, 24}, {12, 2},  {16, 4},
                        {18, 8},  {26, 0},  {39, 0}, {40, 16}, {43, 0},  {45, 8}, {48, 96}, {49, 128},
                        {52, 48}, {53, 64}, {54, 0}, {55, 0},  {56, 32}, {59, 32}};
    for (const Row& row : rows) {
        EXPECT_EQ(GetImageFormatBits(row.mFormat), row.mBits) << row.mFormat;
    }
}

// Device flags set for a test and reset to the start values afterwards.
class TextureFormatTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        detail::WritableDeviceCapabilities() = DeviceCapabilities();
        Renderer::GetDebugSettings().mForceSoftwareTextures = false;
    }
    void Allow(std::initializer_list<ImageFormat> formats, int32_t flag)
    {
        for (ImageFormat f : formats) {
            detail::WritableDeviceCapabilities().Flags(f) |= flag;
        }
    }
};

TEST_F(TextureFormatTest, UnsupportedFormatsTakeTheirSubstitute)
{
    using F = ImageFormat;
    // Without any capability: the expected sampled and cube result of every format.
    auto expected = [](int32_t f) -> std::pair<F, F> {
        if (f == 2) {
            return {F::LUMINANCE, F::UNKNOWN};
        }
        if (f == 5) {
            return {F::RGBA, F::RGBA};
        }
        if (f == 6) {
            return {F::RGBA, F::UNKNOWN};
        }
        if (f == 8 || f == 60) {
            return {F::RGB565, F::RGB565};
        }
        if ((f >= 12 && f <= 39) || (f >= 56 && f <= 59)) {
            return {F::RGBA, F::RGBA};
        }
        return {F::UNKNOWN, F::UNKNOWN};
    };
    for (int32_t f = 0; f < kImageFormatCount; ++f) {
        const auto [sampled, cube] = expected(f);
        EXPECT_EQ(GetTextureDeviceFormat(static_cast<F>(f)), sampled) << f;
        EXPECT_EQ(GetTextureCubeDeviceFormat(static_cast<F>(f)), cube) << f;
    }
    // With every format supported and the switch off, each format is itself.
    for (int32_t f = 0; f < kImageFormatCount; ++f) {
        detail::WritableDeviceCapabilities().mFormatFlags[f] = kFormatSampler2D | kFormatSamplerCube;
    }
    for (int32_t f = 0; f < kImageFormatCount; ++f) {
        EXPECT_EQ(GetTextureDeviceFormat(static_cast<F>(f)), static_cast<F>(f)) << f;
        EXPECT_EQ(GetTextureCubeDeviceFormat(static_cast<F>(f)), static_cast<F>(f)) << f;
    }
}

TEST_F(TextureFormatTest, FloatFormatsTryTheirSampleableAlternatives)
{
    using F = ImageFormat;
    EXPECT_EQ(GetTextureDeviceFormat(F::F32x3), F::UNKNOWN);
    Allow({F::F16x3}, kFormatSampler2D);
    EXPECT_EQ(GetTextureDeviceFormat(F::F32x3), F::F16x3);
    Allow({F::F32x4}, kFormatSampler2D);
    EXPECT_EQ(GetTextureDeviceFormat(F::F32x3), F::F32x4);
    EXPECT_EQ(GetTextureDeviceFormat(F::F16x4), F::F32x4);
    EXPECT_EQ(GetTextureDeviceFormat(F::F16x2), F::UNKNOWN); // F32x2 missing
    Allow({F::F16}, kFormatSampler2D);
    EXPECT_EQ(GetTextureDeviceFormat(F::F32), F::F16);
}

TEST_F(TextureFormatTest, ForcedSoftwareTexturesSubstituteEvenSupportedFormats)
{
    using F = ImageFormat;
    Allow({F::PVRTC_4BPP_RGBA, F::ETC2_RGBA, F::RGBA, F::BGRA, F::DEVICE, F::F32}, kFormatSampler2D);
    EXPECT_EQ(GetTextureDeviceFormat(F::PVRTC_4BPP_RGBA), F::PVRTC_4BPP_RGBA);
    Renderer::GetDebugSettings().mForceSoftwareTextures = true;
    EXPECT_EQ(GetTextureDeviceFormat(F::ETC2_RGBA), F::RGBA);
    EXPECT_EQ(GetTextureDeviceFormat(F::RGBA), F::RGBA);
    EXPECT_EQ(GetTextureDeviceFormat(F::BGRA), F::UNKNOWN);
    EXPECT_EQ(GetTextureDeviceFormat(F::DEVICE), F::DEVICE);
    EXPECT_EQ(GetTextureDeviceFormat(F::F32), F::UNKNOWN);
    Allow({F::F16}, kFormatSampler2D);
    EXPECT_EQ(GetTextureDeviceFormat(F::F32), F::F16);
    // Cube textures ignore the switch.
    Allow({F::RGBA}, kFormatSamplerCube);
    EXPECT_EQ(GetTextureCubeDeviceFormat(F::RGBA), F::RGBA);
}

} // namespace
} // namespace zq::vireo
