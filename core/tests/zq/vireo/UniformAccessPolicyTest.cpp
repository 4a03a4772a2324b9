// Uniform access policies: the tight and Metal layouts against their tables, element strides and conversions.
#include "zq/vireo/UniformAccessPolicy.h"
#include "zq/vireo/shadercore/DataFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zq::vireo {
namespace {

using shadercore::DataFormat;

const UniformAccessPolicy<UniformAccessGL140> kGL140;
const UniformAccessPolicy<UniformAccessGLGeneric> kGeneric;
const UniformAccessPolicy<UniformAccessMetal> kMetal;

TEST(UniformAccessPolicy, SingleElementSizesAndAlignmentsFollowTheTables)
{
    struct Row
    {
        int32_t format;
        uint64_t size140, align140, sizeGeneric, sizeMetal, alignMetal;
    };
    const Row rows[] = {
        {0, 4, 4, 4, 4, 4},       {16, 4, 4, 4, 4, 4},      {32, 4, 4, 4, 4, 4},      {1, 8, 8, 8, 8, 8},
        {17, 8, 8, 8, 8, 8},      {33, 8, 8, 8, 8, 16},     {2, 12, 16, 12, 16, 16},  {18, 12, 16, 12, 16, 16},
        {3, 16, 16, 16, 16, 16},  {19, 16, 16, 16, 16, 16}, {10, 48, 16, 48, 48, 16}, {26, 48, 16, 48, 48, 16},
        {27, 48, 16, 48, 48, 16}, {15, 64, 16, 64, 64, 16}, {31, 64, 16, 64, 64, 16}, {40, 4, 4, 0, 1, 1},
        {48, 8, 16, 8, 8, 16},    {50, 8, 16, 8, 8, 16},    {53, 8, 16, 8, 8, 16},    {34, 0, 16, 0, 0, 16},
        {36, 0, 16, 0, 0, 16},    {60, 0, 16, 0, 0, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        uint64_t offset = 0;
        MemberLayout gl = kGL140.AllocateMember(offset, r.format, 1);
        EXPECT_EQ(gl.mSize, r.size140);
        if (r.size140 != 0) {
            EXPECT_EQ(gl.mAlignment, r.align140);
        }
        offset = 0;
        MemberLayout generic = kGeneric.AllocateMember(offset, r.format, 0);
        EXPECT_EQ(generic.mSize, r.sizeGeneric);
        EXPECT_EQ(generic.mAlignment, 4u);
        offset = 0;
        MemberLayout metal = kMetal.AllocateMember(offset, r.format, -3);
        EXPECT_EQ(metal.mSize, r.sizeMetal);
        EXPECT_EQ(metal.mAlignment, r.alignMetal);
    }
}

TEST(UniformAccessPolicy, PlacementOfASmallBlock)
{
    struct Case
    {
        const IUniformAccessPolicy* policy;
        uint64_t offsets[3];
        uint64_t end;
        uint64_t finished;
    };
    const Case cases[] = {
        {&kGL140, {0, 16, 28}, 32, 32}, {&kMetal, {0, 16, 32}, 36, 48}, {&kGeneric, {0, 4, 16}, 20, 20}};
    for (const Case& c : cases) {
        uint64_t offset = 0;
        EXPECT_EQ(c.policy->AllocateMember(offset, DataFormat::Float, 1).mOffset, c.offsets[0]);
        EXPECT_EQ(c.policy->AllocateMember(offset, DataFormat::Float3, 1).mOffset, c.offsets[1]);
        EXPECT_EQ(c.policy->AllocateMember(offset, DataFormat::Float, 1).mOffset, c.offsets[2]);
        EXPECT_EQ(offset, c.end);
        MemberLayout finished = c.policy->FinishBlock(offset);
        EXPECT_EQ(finished.mOffset, c.finished);
        EXPECT_EQ(finished.mSize, 0u);
        EXPECT_EQ(offset, c.finished);
    }
    // A float array of 4: 64/16 in GL140, 16/4 in Metal, 16/16 in GLGeneric.
    uint64_t offset = 0;
    MemberLayout a = kGL140.AllocateMember(offset, DataFormat::Float, 4);
    EXPECT_EQ(a.mSize, 64u);
    EXPECT_EQ(a.mAlignment, 16u);
    offset = 0;
    a = kMetal.AllocateMember(offset, DataFormat::Float, 4);
    EXPECT_EQ(a.mSize, 16u);
    EXPECT_EQ(a.mAlignment, 4u);
    offset = 0;
    a = kGeneric.AllocateMember(offset, DataFormat::Float, 4);
    EXPECT_EQ(a.mSize, 16u);
    EXPECT_EQ(a.mAlignment, 16u);
    offset = 4;
    EXPECT_EQ(kGL140.AllocateMember(offset, DataFormat::Float4x4, 2).mOffset, 16u);
    EXPECT_EQ(offset, 16u + 128u);
}

std::vector<uint8_t> Filled(size_t n, uint8_t value)
{
    return std::vector<uint8_t>(n, value);
}

float FloatAt(const std::vector<uint8_t>& b, size_t offset)
{
    float f;
    std::memcpy(&f, b.data() + offset, 4);
    return f;
}

TEST(UniformAccessPolicy, Float3KeepsOrSetsTheFourthFloatPerLayout)
{
    const float values[8] = {1, 2, 3, 99, 4, 5, 6, 98};
    std::vector<uint8_t> gl = Filled(32, 0);
    const float seven = 7.0f;
    std::memcpy(gl.data() + 12, &seven, 4);
    kGL140.SetFloat3(values, gl.data(), 2, 0);
    EXPECT_EQ(FloatAt(gl, 0), 1.0f);
    EXPECT_EQ(FloatAt(gl, 12), 7.0f); // kept
    EXPECT_EQ(FloatAt(gl, 16), 4.0f);
    float out[8];
    kGL140.GetFloat3(gl.data(), out, 2);
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(out[6], 6.0f);
    EXPECT_EQ(out[7], 1.0f);

    std::vector<uint8_t> packed = Filled(24, 0);
    kGeneric.SetFloat3(values, packed.data(), 2, 0);
    EXPECT_EQ(FloatAt(packed, 12), 4.0f);
    kGeneric.GetFloat3(packed.data(), out, 2);
    EXPECT_EQ(out[4], 4.0f);
    EXPECT_EQ(out[7], 1.0f);

    std::vector<uint8_t> metal = Filled(32, 0);
    kMetal.SetFloat3(values, metal.data(), 2, 0);
    EXPECT_EQ(FloatAt(metal, 12), 99.0f); // copied
    kMetal.GetFloat3(metal.data(), out, 2);
    EXPECT_EQ(out[7], 98.0f);
}

TEST(UniformAccessPolicy, ScalarStridesAndBoolSlots)
{
    std::vector<uint8_t> gl = Filled(48, 0xEE);
    const bool flags[3] = {true, false, true};
    kGL140.SetBool(flags, gl.data(), 3, 0);
    for (size_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(gl[slot * 16], flags[slot] ? 1 : 0);
        for (size_t k = 1; k < 16; ++k) {
            ASSERT_EQ(gl[slot * 16 + k], 0xEE); // the other fifteen bytes keep what they held
        }
    }
    const float f[2] = {1.5f, 2.5f};
    std::vector<uint8_t> block = Filled(64, 0);
    kGL140.SetFloat(f, block.data(), 2, 1); // at element index 1
    EXPECT_EQ(FloatAt(block, 16), 1.5f);
    EXPECT_EQ(FloatAt(block, 32), 2.5f);
    block.assign(64, 0);
    kGeneric.SetFloat(f, block.data(), 2, 1);
    EXPECT_EQ(FloatAt(block, 4), 1.5f);
    EXPECT_EQ(FloatAt(block, 8), 2.5f);
    // Count 0 or negative handles one element.
    block.assign(64, 0);
    kMetal.SetFloat(f, block.data(), 0, 0);
    EXPECT_EQ(FloatAt(block, 0), 1.5f);
    EXPECT_EQ(FloatAt(block, 4), 0.0f);
    // A negative index writes from element 0, not before the block.
    block.assign(64, 0);
    kGL140.SetFloat(f, block.data(), 1, -2);
    EXPECT_EQ(FloatAt(block, 0), 1.5f);
}

TEST(UniformAccessPolicy, GenericMatrix3IsNinePackedFloats)
{
    float m[12];
    for (int i = 0; i < 12; ++i) {
        m[i] = static_cast<float>(i);
    }
    std::vector<uint8_t> block = Filled(48, 0xCD);
    kGeneric.SetFloat3x3(m, block.data(), 1, 0);
    const float packed[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(FloatAt(block, i * 4), packed[i]);
    }
    EXPECT_EQ(block[36], 0xCD); // the bytes behind the packed matrix are never written
    float out[12];
    kGeneric.GetFloat3x3(block.data(), out, 1);
    EXPECT_EQ(out[4], 4.0f);
    EXPECT_EQ(out[10], 10.0f);
    std::vector<uint8_t> gl = Filled(48, 0);
    kGL140.SetFloat3x3(m, gl.data(), 1, 0);
    EXPECT_EQ(std::memcmp(gl.data(), m, 48), 0);
}

TEST(UniformAccessPolicy, TexturesAndColours)
{
    const uint32_t handles[2] = {7, 9};
    std::vector<uint8_t> block = Filled(16, 0);
    kGL140.SetTexture(handles, block.data(), 1, 5); // written from element 0 whatever the index
    const uint8_t element[8] = {0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block.data(), element, 8), 0);
    uint32_t back = 0;
    kGL140.GetTexture(block.data(), &back, 1);
    EXPECT_EQ(back, 7u);
    block.assign(16, 0);
    kMetal.SetTextureCube(handles, block.data(), 0, 0); // exactly count elements: none
    EXPECT_EQ(block, Filled(16, 0));
    kMetal.SetTextureCube(handles, block.data(), 2, 0);
    uint32_t both[2] = {};
    kMetal.GetTextureCube(block.data(), both, 2);
    EXPECT_EQ(both[1], 9u);

    const uint8_t colour[4] = {255, 128, 0, 255};
    std::vector<uint8_t> c = Filled(32, 0);
    kGeneric.SetColor(colour, c.data(), 1, 1);
    EXPECT_EQ(FloatAt(c, 16), 1.0f);
    EXPECT_EQ(FloatAt(c, 20), 0.5019608f);
    EXPECT_EQ(FloatAt(c, 24), 0.0f);
    EXPECT_EQ(FloatAt(c, 28), 1.0f);

    uint8_t records[40];
    for (int i = 0; i < 40; ++i) {
        records[i] = static_cast<uint8_t>(i);
    }
    std::vector<uint8_t> p = Filled(60, 0);
    kGL140.SetPacked20(records, p.data(), 2, 1);
    EXPECT_EQ(std::memcmp(p.data() + 20, records, 40), 0);
}

TEST(UniformAccessPolicy, CurrentPolicyIsProcessWide)
{
    const IUniformAccessPolicy* previous = IUniformAccessPolicy::GetCurrent();
    IUniformAccessPolicy::SetCurrent(&kMetal);
    EXPECT_EQ(IUniformAccessPolicy::GetCurrent(), &kMetal);
    IUniformAccessPolicy::SetCurrent(previous);
}

} // namespace
} // namespace zq::vireo
