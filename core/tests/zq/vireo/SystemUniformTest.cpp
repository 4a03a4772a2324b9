// System-uniform storages and runtime: capture entries, the shared pool, change-only queries and the shader clock.
#include "zq/vireo/RendererAPI.h"
#include "zq/vireo/SystemUniformRuntime.h"
#include "zq/vireo/shadercore/DataFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace zq::vireo {
namespace {

using shadercore::DataFormat;
using GL140 = UniformAccessGL140;
using Generic = UniformAccessGLGeneric;

SystemUniformDesc Desc(int32_t id, int32_t format, int32_t arrayCount = 0, const char* name = "U")
{
    SystemUniformDesc desc;
    desc.mName = name;
    desc.mShaderName = std::string("sys_") + name;
    desc.mId = id;
    desc.mDataFormat = format;
    desc.mArrayCount = arrayCount;
    return desc;
}

float FloatAt(const uint8_t* p, size_t offset)
{
    float f;
    std::memcpy(&f, p + offset, 4);
    return f;
}

TEST(SystemUniformStorage, SizesAndStridesFollowTheLayoutTables)
{
    struct Row
    {
        int32_t format, arrayCount;
        uint32_t size140, stride140, sizeGeneric, strideGeneric;
    };
    const Row rows[] = {
        {16, 0, 4, 4, 4, 4},         {16, 3, 48, 48, 12, 16}, {17, 0, 8, 8, 8, 8},
        {17, 2, 32, 32, 16, 16},     {18, 0, 12, 16, 12, 12}, {18, 2, 32, 32, 24, 32},
        {19, 0, 16, 16, 16, 16},     {26, 0, 48, 48, 48, 48}, {27, 75, 3600, 3600, 3600, 3600},
        {31, 2, 128, 128, 128, 128}, {32, 4, 64, 64, 16, 16}, {48, 0, 8, 16, 8, 8},
        {53, 3, 48, 48, 24, 32},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format * 1000 + r.arrayCount);
        std::unique_ptr<SystemUniformStorage> gl(CreateSystemUniformStorage<GL140>(Desc(0, r.format, r.arrayCount)));
        std::unique_ptr<SystemUniformStorage> gen(CreateSystemUniformStorage<Generic>(Desc(0, r.format, r.arrayCount)));
        ASSERT_TRUE(gl && gen);
        EXPECT_EQ(gl->GetValueSize(), r.size140);
        EXPECT_EQ(gl->GetStride(), static_cast<int32_t>(r.stride140));
        EXPECT_EQ(gen->GetValueSize(), r.sizeGeneric);
        EXPECT_EQ(gen->GetStride(), static_cast<int32_t>(r.strideGeneric));
    }
    // No storage serves bool, int2 or the half matrices.
    for (int32_t format : {40, 33, 10, 15}) {
        EXPECT_EQ(CreateSystemUniformStorage<GL140>(Desc(0, format)), nullptr);
    }
}

TEST(SystemUniformStorage, BonePaletteCapturesCopyThePreviousEntryForPartialUpdates)
{
    std::unique_ptr<SystemUniformStorage> bones(CreateSystemUniformStorage<GL140>(Desc(0, 27, 75)));
    bones->BeginFrame();
    EXPECT_EQ(bones->GetCount(), 1u);
    std::vector<float> all(75 * 12), some(40 * 12);
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<float>(i);
    }
    for (size_t i = 0; i < some.size(); ++i) {
        some[i] = -1.0f;
    }
    EXPECT_EQ(bones->Set(all.data(), 75, 0), 1u); // all 75: written straight
    EXPECT_EQ(std::memcmp(bones->GetEntry(1), all.data(), 3600), 0);
    EXPECT_EQ(bones->Set(some.data(), 40, 0), 2u);
    const uint8_t* entry = bones->GetEntry(2);
    EXPECT_EQ(FloatAt(entry, 39 * 48), -1.0f);
    EXPECT_EQ(FloatAt(entry, 40 * 48), all[40 * 12]); // 40 to 74 keep the previous values
    EXPECT_EQ(FloatAt(entry, 74 * 48 + 44), all[74 * 12 + 11]);
    // A count beyond the array is cut to it.
    std::vector<float> many(80 * 12, 5.0f);
    EXPECT_EQ(bones->Set(many.data(), 80, 0), 3u);
    EXPECT_EQ(bones->GetCount(), 4u);
    bones->EndFrame();
    EXPECT_EQ(std::memcmp(bones->GetEntry(0), bones->GetEntry(3), 3600), 0);
    bones->BeginFrame();
    EXPECT_EQ(bones->GetCount(), 1u);
    EXPECT_EQ(FloatAt(bones->GetEntry(0), 0), 5.0f);
    bones->EndFrame(); // no Set this frame: entry 0 unchanged
    EXPECT_EQ(FloatAt(bones->GetEntry(0), 0), 5.0f);
}

TEST(SystemUniformStorage, FirstBeginFrameGivesAZeroEntry)
{
    std::unique_ptr<SystemUniformStorage> s(CreateSystemUniformStorage<Generic>(Desc(1, 19)));
    EXPECT_EQ(s->GetData(), SystemUniformStorage::GetZeroBlock());
    s->BeginFrame();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(s->GetEntry(0)[i], 0);
    }
    const float v[4] = {1, 2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        s->Set(v, 1, 0);
    }
    s->EndFrame();
    EXPECT_EQ(FloatAt(s->GetEntry(0), 12), 4.0f);
}

TEST(SystemUniformStorage, PooledValuesShareOnePool)
{
    // The pool is process-wide: pad it to a 16-byte boundary so the offsets below are relative.
    std::vector<std::unique_ptr<SystemUniformStorage>> pads;
    while (SystemUniformStoragePooledBase::GetPool().size() % 16 != 0) {
        pads.emplace_back(CreateSystemUniformStorage<Generic>(Desc(40, 16)));
    }
    const size_t origin = SystemUniformStoragePooledBase::GetPool().size();
    std::unique_ptr<SystemUniformStorage> a(CreateSystemUniformStorage<GL140>(Desc(50, 16)));
    std::unique_ptr<SystemUniformStorage> b(CreateSystemUniformStorage<GL140>(Desc(51, 16)));
    std::unique_ptr<SystemUniformStorage> c(CreateSystemUniformStorage<GL140>(Desc(52, 19)));
    EXPECT_EQ(a->GetPoolOffset() - origin, 0u);
    EXPECT_EQ(b->GetPoolOffset() - origin, 4u);
    EXPECT_EQ(c->GetPoolOffset() - origin, 16u);
    EXPECT_EQ(SystemUniformStoragePooledBase::GetPool().size() - origin, 32u);
    // Every data pointer follows the pool when it moves.
    const uint8_t* pool = SystemUniformStoragePooledBase::GetPool().data();
    EXPECT_EQ(a->GetData(), pool + a->GetPoolOffset());
    EXPECT_EQ(c->GetData(), pool + c->GetPoolOffset());

    const float one = 1.0f;
    EXPECT_EQ(a->Set(&one, 1, 0), 0u);
    EXPECT_EQ(a->Set(&one, 1, 0), 1u); // the same data still counts as a change
    EXPECT_EQ(a->GetVersion(), 2u);
    // A destroyed storage leaves the list.
    const SystemUniformStorage* gone = c.get();
    c.reset();
    for (SystemUniformStoragePooledBase* s : SystemUniformStoragePooledBase::GetPooledStorages()) {
        EXPECT_NE(static_cast<const SystemUniformStorage*>(s), gone);
    }
}

TEST(SystemUniformStorage, PooledArrayWritesFromTheFirstElement)
{
    const float v[2] = {3.0f, 4.0f};
    std::unique_ptr<SystemUniformStorage> gl(CreateSystemUniformStorage<GL140>(Desc(60, 16, 4)));
    gl->Set(v, 2, 2);
    EXPECT_EQ(FloatAt(gl->GetData(), 32), 3.0f);
    EXPECT_EQ(FloatAt(gl->GetData(), 48), 4.0f);
    EXPECT_EQ(FloatAt(gl->GetData(), 0), 0.0f);
    std::unique_ptr<SystemUniformStorage> gen(CreateSystemUniformStorage<Generic>(Desc(61, 16, 4)));
    gen->Set(v, 2, 2);
    EXPECT_EQ(FloatAt(gen->GetData(), 8), 3.0f);
    EXPECT_EQ(FloatAt(gen->GetData(), 12), 4.0f);
    // Elements past the array are never written, whatever the first element.
    std::unique_ptr<SystemUniformStorage> next(CreateSystemUniformStorage<Generic>(Desc(62, 16)));
    gen->Set(v, 2, 3);
    EXPECT_EQ(FloatAt(gen->GetData(), 12), 3.0f);
    EXPECT_EQ(FloatAt(next->GetData(), 0), 0.0f);
}

TEST(SystemUniformStorage, TextureReferenceIsATextureElement)
{
    std::unique_ptr<SystemUniformStorage> s(CreateSystemUniformStorage<GL140>(Desc(63, 48)));
    const uint32_t handle = 7;
    s->Set(&handle, 1, 5); // texture formats write from element 0
    const uint8_t expected[8] = {0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0};
    EXPECT_EQ(std::memcmp(s->GetData(), expected, 8), 0);
}

TEST(SystemUniformStorage, Matrix3PerLayout)
{
    float m[12];
    for (int i = 0; i < 12; ++i) {
        m[i] = static_cast<float>(i);
    }
    std::unique_ptr<SystemUniformStorage> gen(CreateSystemUniformStorage<Generic>(Desc(64, 26)));
    gen->Set(m, 1, 0);
    EXPECT_EQ(FloatAt(gen->GetData(), 12), 4.0f); // column 1 right behind column 0's z
    std::unique_ptr<SystemUniformStorage> gl(CreateSystemUniformStorage<GL140>(Desc(65, 26)));
    gl->Set(m, 1, 0);
    EXPECT_EQ(std::memcmp(gl->GetData(), m, 48), 0);
}

uint64_t gNow = 1000;
uint64_t TestClock()
{
    return gNow;
}

class SystemUniformRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gNow = 1000;
        SystemUniformRuntime::SetClock(&TestClock);
        SystemUniformRuntime::ResetSharedState();
        mRuntime = std::make_unique<SystemUniformRuntimeSpecific<Generic, true>>();
        SystemUniformRuntime::SetActive(mRuntime.get());
    }
    void TearDown() override
    {
        mRuntime.reset();
        SystemUniformRuntime::SetClock(nullptr);
    }
    std::unique_ptr<SystemUniformRuntime> mRuntime;
};

TEST_F(SystemUniformRuntimeTest, RegistrationStoragesAndPerDrawBit)
{
    EXPECT_FALSE(mRuntime->Register(Desc(147, 16)));
    EXPECT_FALSE(mRuntime->Register(Desc(-1, 16)));
    EXPECT_TRUE(mRuntime->Register(Desc(134, 31, 0, "ModelViewProjection")));
    EXPECT_TRUE(mRuntime->Register(Desc(133, 31, 0, "ViewProjection")));
    EXPECT_TRUE(mRuntime->Register(Desc(5, 40, 0, "Flag"))); // no storage serves bool
    EXPECT_NE(mRuntime->GetStorage(134)->GetDesc().mFlags & kSystemUniformPerDraw, 0u);
    EXPECT_EQ(mRuntime->GetStorage(133)->GetDesc().mFlags & kSystemUniformPerDraw, 0u);
    EXPECT_EQ(mRuntime->GetStorage(5), nullptr);
    auto found = FindSystemUniform("ViewProjection");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mId, 133);
    EXPECT_EQ(found->mpDesc->mShaderName, "sys_ViewProjection");
    EXPECT_FALSE(FindSystemUniform("Nope"));
    // A Special id stores nothing and, without its operation, yields nothing.
    const float m[16] = {};
    EXPECT_EQ(mRuntime->SetValue(133, m, 1, 0), 0u);
    SystemUniformQuery query;
    EXPECT_EQ(mRuntime->GetValue(query, 133), nullptr);
}

TEST_F(SystemUniformRuntimeTest, DrawCaptureQueriesCompareIndices)
{
    mRuntime->Register(Desc(0, 27, 75, "BonePalette"));
    std::vector<float> bones(75 * 12, 2.0f);
    mRuntime->BeginFrame();
    mRuntime->SetValue(0, bones.data(), 75, 0);
    mRuntime->EndFrame();
    mRuntime->BeginFrame();
    EXPECT_EQ(mRuntime->GetCurrentCaptureIndex(0), 0);
    SystemUniformState first;
    std::memcpy(first.mCaptureIndex, mRuntime->GetCurrentCaptureIndices(), sizeof(first.mCaptureIndex));
    SystemUniformQuery query;
    query.mpDrawTable = &first;
    query.mOnlyIfChanged = true;
    const void* value = mRuntime->GetValue(query, 0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(FloatAt(static_cast<const uint8_t*>(value), 0), 2.0f); // last frame's value as entry 0
    EXPECT_EQ(SystemUniformRuntime::GetValueDesc().mByteLength, 3600u);
    EXPECT_EQ(SystemUniformRuntime::GetValueDesc().mCount, 75u);
    mRuntime->SetPreviousDrawTable(&first);
    SystemUniformState second = first;
    query.mpDrawTable = &second;
    EXPECT_EQ(mRuntime->GetValue(query, 0), nullptr); // same index: no change
    query.mOnlyIfChanged = false;
    EXPECT_NE(mRuntime->GetValue(query, 0), nullptr);
    EXPECT_EQ(mRuntime->SetValue(0, bones.data(), 10, 0), 1u);
    second.mCaptureIndex[0] = mRuntime->GetCurrentCaptureIndex(0);
    query.mOnlyIfChanged = true;
    EXPECT_NE(mRuntime->GetValue(query, 0), nullptr);
}

TEST_F(SystemUniformRuntimeTest, SingleInstanceVersionsAndTheClock)
{
    mRuntime->Register(Desc(33, 16, 0, "Time"));
    mRuntime->Register(Desc(35, 19, 0, "LightColor"));
    SystemUniformQuery query;
    query.mOnlyIfChanged = true;
    const float colour[4] = {1, 1, 1, 1};
    mRuntime->SetValue(35, colour, 1, 0);
    EXPECT_NE(mRuntime->GetValue(query, 35), nullptr);
    EXPECT_EQ(mRuntime->GetValue(query, 35), nullptr);
    mRuntime->SetValue(35, colour, 1, 0); // same data, new version
    EXPECT_NE(mRuntime->GetValue(query, 35), nullptr);

    gNow = 3500;
    mRuntime->BeginFrame();
    EXPECT_EQ(FloatAt(mRuntime->GetStorage(33)->GetData(), 0), 2.5f);
    mRuntime->PauseTime();
    gNow = 4000;
    mRuntime->PauseTime(); // a second pause changes nothing
    EXPECT_TRUE(mRuntime->IsTimePaused());
    EXPECT_TRUE(RendererAPI::IsShaderTimePaused());
    gNow = 9000;
    mRuntime->BeginFrame(); // paused: time unchanged
    EXPECT_EQ(FloatAt(mRuntime->GetStorage(33)->GetData(), 0), 2.5f);
    RendererAPI::ResumeShaderTime();
    mRuntime->BeginFrame();
    EXPECT_EQ(FloatAt(mRuntime->GetStorage(33)->GetData(), 0), 2.5f); // resumes from the first pause
    gNow = 10000;
    mRuntime->BeginFrame();
    EXPECT_EQ(FloatAt(mRuntime->GetStorage(33)->GetData(), 0), 3.5f);
    RendererAPI::ResetShaderTime();
    mRuntime->BeginFrame();
    EXPECT_EQ(FloatAt(mRuntime->GetStorage(33)->GetData(), 0), 0.0f);
}

const void* PlainSpecial(const SystemUniformQuery&, int32_t)
{
    static const float value = 1.0f;
    return &value;
}

TEST_F(SystemUniformRuntimeTest, DepthOffsetSelectsTheTable)
{
    EXPECT_EQ(SystemUniformRuntime::SelectTable(0.0f), &SystemUniformRuntime::GetPlainTable());
    EXPECT_EQ(SystemUniformRuntime::SelectTable(0.5f), &SystemUniformRuntime::GetDepthOffsetTable());
    EXPECT_EQ(SystemUniformRuntime::SelectTable(-0.5f), &SystemUniformRuntime::GetDepthOffsetTable());
    SystemUniformRuntime::GetPlainTable()[131] = &PlainSpecial;
    SystemUniformRuntime::FillDepthOffsetTable();
    SystemUniformQuery query;
    query.mpTable = SystemUniformRuntime::SelectTable(0.5f);
    EXPECT_EQ(mRuntime->GetValue(query, 131), PlainSpecial(query, 131));
}

} // namespace
} // namespace zq::vireo
