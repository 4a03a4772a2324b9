// Uniform repositories: look-ups, typed setters and what they refuse, descriptor order, signatures and binding.
#include "zq/vireo/UniformRepository.h"
#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/RenderEnums.h"
#include "zq/vireo/UniformAccessPolicy.h"
#include "zq/vireo/shadercore/DataFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zq::vireo {
namespace {

using DF = shadercore::DataFormat;

UniformDescriptor D(const char* name, int32_t format, uint32_t count = 1, bool perInstance = false)
{
    UniformDescriptor d;
    d.mName = name;
    d.mFormat = static_cast<int16_t>(format);
    d.mOrdinalAndCount = count << 16;
    d.mPerInstance = perInstance ? 1 : 0;
    return d;
}

// A repository over its own list, laid out by the GL uniform-block policy.
class UniformRepositoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mPrevious = IUniformAccessPolicy::GetCurrent();
        IUniformAccessPolicy::SetCurrent(&mPolicy);
    }
    void TearDown() override
    {
        IUniformAccessPolicy::SetCurrent(mPrevious);
        detail::WritableDeviceCapabilities() = DeviceCapabilities();
    }
    float FloatAt(const UniformRepository& r, const char* name)
    {
        float value = 0;
        mPolicy.GetFloat(r.GetValueAddress(r.FindIndex(name).mIndex), &value, 1);
        return value;
    }

    UniformAccessPolicy<UniformAccessGL140> mPolicy;
    const IUniformAccessPolicy* mPrevious = nullptr;
};

TEST_F(UniformRepositoryTest, LookUpsMatchWholeNamesAndTakeTheFirst)
{
    UniformRepository r;
    std::vector<UniformDescriptor> list = {D("g_Color", DF::Float4), D("g_Alpha", DF::Float), D("g_Alpha", DF::Float)};
    r.SetDescriptors(list);
    EXPECT_EQ(r.FindIndex("g_Col").mIndex, -1);
    EXPECT_EQ(r.FindIndex("g_ColorX").mIndex, -1);
    const int32_t alpha = r.FindIndex("g_Alpha").mIndex;
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(r.FindDescriptor("g_Alpha"), &(*r.GetDescriptors())[size_t(alpha)]);
    EXPECT_EQ((*r.GetDescriptors())[size_t(alpha) + 1].mName, "g_Alpha"); // the duplicate follows
    EXPECT_EQ(r.IndexAt(2).mIndex, 2);
    EXPECT_EQ(r.IndexAt(3).mIndex, -1);
    EXPECT_EQ(r.IndexAt(-1).mIndex, -1);
    EXPECT_EQ(r.FindDescriptor("nothing"), nullptr);
}

TEST_F(UniformRepositoryTest, SettersWriteOnlyMatchingSingleValues)
{
    detail::WritableDeviceCapabilities().Flags(ImageFormat::RGBA) = kFormatSampler2D; // no bit 5
    UniformRepository r;
    std::vector<UniformDescriptor> list = {D("f", DF::Float),
                                           D("i", DF::Int),
                                           D("arr", DF::Float4, 2),
                                           D("b", DF::Bool),
                                           D("depth", DF::Sampler2DDepthHalf),
                                           D("tex", DF::Sampler2DHalf),
                                           D("cube", DF::SamplerCubeFloat)};
    r.SetDescriptors(list);
    const auto at = [&](const char* name) { return r.FindIndex(name).mIndex; };
    r.ClearDirtyMask(~0u);

    struct Row
    {
        bool mWritten;
        bool mExpected;
        const char* mWhat;
    };
    const float four[4] = {1, 2, 3, 4};
    const Row rows[] = {
        {r.SetFloat(at("f"), 2.5f), true, "SetFloat on Float"},
        {r.SetInt(at("f"), 3), false, "SetInt on Float"},
        {r.SetFloat(at("i"), 1.0f), false, "SetFloat on Int"},
        {r.SetInt(at("i"), 7), true, "SetInt on Int"},
        {r.SetFloat4(at("arr"), four), false, "array count 2"},
        {r.SetBool(at("b"), true), true, "SetBool on Bool"},
        {r.SetTexture(at("depth"), 0), false, "depth sampler without bit 5"},
        {r.SetTexture(at("tex"), 0x1234), true, "SetTexture on Sampler2DHalf"},
        {r.SetTexture(at("cube"), 1), false, "SetTexture on a cube"},
        {r.SetTextureCube(at("cube"), 1), true, "SetTextureCube on a cube"},
        {r.SetFloat(-1, 1.0f), false, "index -1"},
        {r.SetFloat("absent", 1.0f), false, "absent name"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.mWritten, row.mExpected) << row.mWhat;
    }
    EXPECT_EQ(FloatAt(r, "f"), 2.5f);
    uint32_t expectedMask = 0;
    for (const char* name : {"f", "i", "b", "tex", "cube"}) {
        expectedMask |= 1u << at(name);
    }
    EXPECT_EQ(r.GetDirtyMask(), expectedMask);
    uint32_t handle = 0;
    mPolicy.GetTexture(r.GetValueAddress(at("tex")), &handle, 1);
    EXPECT_EQ(handle, 0x1234u);

    // With bit 5 on the default texture's format, the depth sampler takes it.
    detail::WritableDeviceCapabilities().Flags(ImageFormat::RGBA) |= 0x20;
    EXPECT_TRUE(r.SetTexture(at("depth"), 0));
}

TEST_F(UniformRepositoryTest, DescriptorOrderAndSignatures)
{
    const std::vector<UniformDescriptor> given = {D("zTex", DF::Sampler2DHalf), D("b", DF::Float),
                                                  D("ab", DF::Float),           D("a", DF::Float),
                                                  D("m", DF::Float4x4),         D("inst", DF::Float, 1, true)};
    std::vector<UniformDescriptor> list = given;
    UniformRepository r;
    r.SetDescriptors(list);
    EXPECT_TRUE(list.empty()); // the caller gets the previous own list back
    std::vector<std::string> names;
    for (const UniformDescriptor& d : *r.GetDescriptors()) {
        names.push_back(d.mName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"inst", "m", "a", "ab", "b", "zTex"}));
    EXPECT_EQ((*r.GetDescriptors())[1].mShaderType, int32_t(ShaderType::Mat4));
    EXPECT_EQ((*r.GetDescriptors())[5].mShaderType, int32_t(ShaderType::Sampler2D));
    EXPECT_GT(r.GetLayout().mInstanceSize, 0);
    EXPECT_GT(r.GetLayout().mTotalSize, r.GetLayout().mInstanceSize);

    // Same names in the same order share an id; ids follow the order of first appearance.
    std::vector<UniformDescriptor> same = {
        D("a", DF::Float4), D("zTex", DF::Sampler2DFloat), D("inst", DF::Float4, 1, true), D("b", DF::Float2),
        D("ab", DF::Float), D("m", DF::Float4x4)};
    UniformRepository twin;
    twin.SetDescriptors(same);
    std::vector<UniformDescriptor> other = {D("fresh_signature_x", DF::Float)};
    UniformRepository third;
    third.SetDescriptors(other);
    std::vector<UniformDescriptor> another = {D("fresh_signature_y", DF::Float)};
    UniformRepository fourth;
    fourth.SetDescriptors(another);
    EXPECT_EQ(fourth.GetLayoutId(), third.GetLayoutId() + 1);
    EXPECT_GE(r.GetLayoutId(), 1);
    // twin's order differs ("a" has more components there), so its signature is its own.
    std::vector<UniformDescriptor> again = given;
    UniformRepository copy;
    copy.SetDescriptors(again);
    EXPECT_EQ(copy.GetLayoutId(), r.GetLayoutId());
}

TEST_F(UniformRepositoryTest, BindingInstancesToAMaterial)
{
    UniformRepository material;
    std::vector<UniformDescriptor> list = {D("shared", DF::Float), D("mine", DF::Float, 1, true)};
    material.SetDescriptors(list);
    material.SetFloat("shared", 3.0f);
    ASSERT_TRUE(material.SetFloat("mine", 9.0f));

    // Own heap block, initialised from the material's per-instance prefix.
    {
        UniformRepository instance;
        instance.BindTo(material, material.GetDefaultStorage(), nullptr, material.GetDefaultStorage());
        EXPECT_EQ(instance.GetInstanceStorageMode(), UniformRepository::kInstanceOwned);
        EXPECT_EQ(FloatAt(instance, "mine"), 9.0f);
        instance.SetFloat("mine", 1.0f);
        EXPECT_EQ(FloatAt(instance, "mine"), 1.0f);
        EXPECT_EQ(FloatAt(material, "mine"), 9.0f);
        EXPECT_EQ(FloatAt(instance, "shared"), 3.0f); // read from the borrowed storage
    }                                                 // frees only its own block

    // The default storage given as the buffer: the initial values land in it.
    std::vector<uint8_t> initial(material.GetLayout().mInstanceSize, 0);
    const float seven = 7.0f;
    mPolicy.SetFloat(&seven, initial.data() + material.FindDescriptor("mine")->mOffset, 1, 0);
    UniformRepository inPlace;
    inPlace.BindTo(material, material.GetDefaultStorage(), material.GetDefaultStorage(), initial.data());
    EXPECT_EQ(inPlace.GetInstanceStorageMode(), UniformRepository::kNoInstanceBlock);
    EXPECT_EQ(FloatAt(material, "mine"), 7.0f);

    // No per-instance values: nothing allocated, mode stays 0.
    UniformRepository plainMaterial;
    std::vector<UniformDescriptor> plain = {D("only", DF::Float)};
    plainMaterial.SetDescriptors(plain);
    UniformRepository plainInstance;
    plainInstance.BindTo(plainMaterial, plainMaterial.GetDefaultStorage(), nullptr, nullptr);
    EXPECT_EQ(plainInstance.GetInstanceStorageMode(), UniformRepository::kNoInstanceBlock);
    EXPECT_EQ(plainInstance.GetInstanceStorage(), nullptr);

    // Cloning takes the instance's values as its own defaults.
    UniformRepository instance;
    instance.BindTo(material, material.GetDefaultStorage(), nullptr, material.GetDefaultStorage());
    instance.SetFloat("mine", 5.0f);
    UniformRepository clone;
    clone.CloneValues(instance);
    EXPECT_EQ(clone.GetDefaultStorageMode(), UniformRepository::kOwned);
    EXPECT_EQ(FloatAt(clone, "mine"), 5.0f);
    EXPECT_EQ(FloatAt(clone, "shared"), 3.0f);
}

} // namespace
} // namespace zq::vireo
