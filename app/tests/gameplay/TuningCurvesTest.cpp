// Land-clear steps and object curves, including the clamped count and the scaled end points.
#include "TuningFiles.h"

#include <gtest/gtest.h>

namespace {

using namespace pallo_test;
using namespace Pallo::Schema;
using Pallo::TuningCategory;
using FBB = flatbuffers::FlatBufferBuilder;
using Records = std::vector<flatbuffers::Offset<flatbuffers::Table>>;
using TuningCurvesTest = TuningTest;

TEST_F(TuningCurvesTest, LandClearStepIsClampedToTheCurve)
{
    WriteRecords(TuningCategory::LandClearCurveData, [](FBB& b) {
        const auto steps =
            b.CreateVector(std::vector{CreateLandClearCurveStep(b, 10, 1), CreateLandClearCurveStep(b, 20, 2),
                                       CreateLandClearCurveStep(b, 30, 3)});
        return Records{AsTable(CreateLandClearCurveData(b, Id(1), 4, steps)),
                       AsTable(CreateLandClearCurveData(b, Id(2), 5))};
    });
    const auto& manager = Load();
    const struct
    {
        int32_t count;
        uint32_t field0;
    } cases[] = {{-3, 10}, {0, 10}, {1, 10}, {2, 20}, {3, 30}, {4, 30}, {1000, 30}};
    for (const auto& c : cases) {
        const auto* step = manager.GetLandClearCurveStep(4, c.count);
        ASSERT_NE(step, nullptr) << c.count;
        EXPECT_EQ(step->field0(), c.field0) << c.count;
    }
    EXPECT_EQ(manager.GetLandClearCurveStep(5, 1), nullptr); // no steps
    EXPECT_EQ(manager.GetLandClearCurveStep(6, 1), nullptr); // no curve
}

TEST_F(TuningCurvesTest, ObjectCurveInPercent)
{
    WriteTuning("DoviObjectGlobalData/DoviObjectGlobalData.bin", SingleFile([](FBB& b) {
                    const auto curves = b.CreateVector(std::vector{
                        CreateObjectCurve(b, 0, 1, b.CreateVector(std::vector<float>{0, 50, 100}),
                                          b.CreateVector(std::vector<float>{100, 60, 20})),
                        CreateObjectCurve(b, 0, 1, b.CreateVector(std::vector<float>{300, 300, 400}),
                                          b.CreateVector(std::vector<float>{5, 70, 90})),
                        CreateObjectCurve(b, 0, 2),
                        CreateObjectCurve(b, 0, 3, b.CreateVector(std::vector<float>{0, 10}),
                                          b.CreateVector(std::vector<float>{1})),
                    });
                    return CreateDoviObjectGlobalData(b, curves);
                }));
    const auto& manager = Load();
    const struct
    {
        uint32_t kind;
        float x;
        float value;
    } cases[] = {
        {1, 75, 0.4f},   {1, 25, 0.8f},   {1, -10, 1.0f}, {1, 0, 1.0f},   // first point scaled like the rest
        {1, 250, 0.05f}, {1, 300, 0.05f}, {1, 350, 0.8f}, {1, 500, 0.0f}, // next curve of the kind; past all
        {2, 10, 0.0f},   {3, 5, 0.0f},    {9, 1, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(manager.GetObjectCurveValue(c.kind, c.x), c.value) << c.kind << " " << c.x;
    }
}

} // namespace
