// Tests of the accelerometer: the bounded history, time deltas, frequency and the orientation rotation.
#include "zq/Accelerometer.h"

#include "HostFixture.h"

#include "uikit/MotionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Leaves the singleton stopped with an empty history of capacity 0.
class Accelerometer : public zq::test::HostFixture
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        Reset();
        zq::test::HostFixture::TearDown();
    }
    void Reset()
    {
        mAccelerometer.SetUpdateFrequency(0.0f);
        mAccelerometer.SetHistorySize(0);
    }
    std::vector<zq::AccelerometerSample> Read(uint32_t count)
    {
        std::vector<zq::AccelerometerSample> samples(count);
        samples.resize(mAccelerometer.ReadSamples(count, samples.data()));
        return samples;
    }
    static bool Inject(double t, double x, double y = 0.0, double z = 0.0)
    {
        return host::uikit::MotionManager::Shared().InjectAccelerometerData({t, x, y, z});
    }

    zq::AccelerometerIPhone& mAccelerometer = zq::AccelerometerIPhone::GetInstance();
};

TEST_F(Accelerometer, GetReturnsTheOneInstance)
{
    EXPECT_EQ(zq::IAccelerometer::Get(), &mAccelerometer);
}

TEST_F(Accelerometer, NothingIsKeptWithoutAHistory)
{
    mAccelerometer.SetUpdateFrequency(60.0f);
    EXPECT_TRUE(Inject(1.0, 0.1));
    EXPECT_TRUE(Inject(1.1, 0.2));
    EXPECT_TRUE(Read(10).empty());
}

TEST_F(Accelerometer, HistoryKeepsTheNewestSamplesOldestFirst)
{
    mAccelerometer.SetHistorySize(3);
    mAccelerometer.SetUpdateFrequency(60.0f);
    for (int i = 1; i <= 5; ++i) {
        Inject(10.0 + i, i);
    }
    const auto samples = Read(10);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].acceleration[0], 3.0f);
    EXPECT_EQ(samples[2].acceleration[0], 5.0f);
    EXPECT_EQ(samples[2].acceleration[3], 1.0f);
    EXPECT_TRUE(Read(10).empty());

    // Shrinking keeps the newest.
    mAccelerometer.SetHistorySize(5);
    for (int i = 1; i <= 5; ++i) {
        Inject(20.0 + i, i);
    }
    mAccelerometer.SetHistorySize(2);
    const auto kept = Read(10);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].acceleration[0], 4.0f);
    EXPECT_EQ(kept[1].acceleration[0], 5.0f);

    // Growing keeps everything, and a partial read leaves the rest.
    for (int i = 1; i <= 2; ++i) {
        Inject(30.0 + i, i);
    }
    mAccelerometer.SetHistorySize(8);
    EXPECT_EQ(Read(1).size(), 1u);
    EXPECT_EQ(Read(10).size(), 1u);
}

TEST_F(Accelerometer, TimeDeltasSurviveAStopAndIgnoreErrors)
{
    mAccelerometer.SetHistorySize(8);
    mAccelerometer.SetUpdateFrequency(30.0f);
    Inject(100.0, 0.0);
    Inject(100.125, 0.0);
    Inject(100.5, 0.0);
    EXPECT_TRUE(host::uikit::MotionManager::Shared().InjectAccelerometerError("sensor"));
    mAccelerometer.SetUpdateFrequency(0.0f);
    EXPECT_FALSE(Inject(101.0, 0.0)); // stopped: nothing delivered
    mAccelerometer.SetUpdateFrequency(30.0f);
    Inject(101.0, 0.0);
    Inject(100.9, 0.0); // earlier than the previous reading
    const auto samples = Read(10);
    ASSERT_EQ(samples.size(), 5u);
    EXPECT_EQ(samples[1].timeDeltaMs, 125);
    EXPECT_EQ(samples[2].timeDeltaMs, 375);
    EXPECT_EQ(samples[3].timeDeltaMs, 500); // counted from the last reading before the stop
    EXPECT_EQ(samples[4].timeDeltaMs, 0);
}

TEST_F(Accelerometer, FrequencyFollowsTheInterval)
{
    mAccelerometer.SetUpdateFrequency(60.0f);
    EXPECT_FLOAT_EQ(mAccelerometer.GetUpdateFrequency(), 60.0f);
    EXPECT_DOUBLE_EQ(host::uikit::MotionManager::Shared().GetAccelerometerUpdateInterval(), 1.0 / 60.0);
    mAccelerometer.SetUpdateFrequency(0.0f);
    EXPECT_EQ(mAccelerometer.GetUpdateFrequency(), 0.0f);
    EXPECT_FALSE(host::uikit::MotionManager::Shared().IsAccelerometerActive());
}

TEST_F(Accelerometer, SamplesAreRotatedToTheInterfaceOrientation)
{
    StartHost({});
    StartApplication();
    mAccelerometer.SetHistorySize(4);
    mAccelerometer.SetUpdateFrequency(60.0f);
    struct Case
    {
        host::foundation::InterfaceOrientation orientation;
        float x, y;
    };
    using O = host::foundation::InterfaceOrientation;
    const Case cases[] = {{O::Portrait, 0.5f, -0.25f},
                          {O::PortraitUpsideDown, -0.5f, 0.25f},
                          {O::LandscapeRight, 0.25f, 0.5f},
                          {O::LandscapeLeft, -0.25f, -0.5f}};
    for (const Case& c : cases) {
        app->GetMainScreen().SetInterfaceOrientation(c.orientation);
        mAccelerometer.UpdateOrientation();
        EXPECT_EQ(mAccelerometer.GetInterfaceOrientation(), static_cast<int>(c.orientation));
        Inject(1.0, 0.5, -0.25, -1.0);
        const auto samples = Read(1);
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_EQ(samples[0].acceleration[0], c.x) << static_cast<int>(c.orientation);
        EXPECT_EQ(samples[0].acceleration[1], c.y) << static_cast<int>(c.orientation);
        EXPECT_EQ(samples[0].acceleration[2], -1.0f);
        EXPECT_EQ(samples[0].acceleration[3], 1.0f);
    }
}

TEST_F(Accelerometer, ReadingsFromAnotherThreadConcurrency)
{
    mAccelerometer.SetHistorySize(16);
    mAccelerometer.SetUpdateFrequency(100.0f);
    std::atomic<bool> done{false};
    // z carries the sequence number: the orientation rotation leaves it alone.
    std::thread producer([&done] {
        for (int i = 0; i < 2000; ++i) {
            host::uikit::MotionManager::Shared().InjectAccelerometerData({1.0 + i * 0.01, 0.0, 0.0, double(i)});
        }
        done.store(true);
    });
    uint32_t total = 0;
    float last = -1.0f;
    std::vector<zq::AccelerometerSample> buffer(8);
    for (;;) {
        const bool finished = done.load();
        const uint32_t n = mAccelerometer.ReadSamples(8, buffer.data());
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_GT(buffer[i].acceleration[2], last); // oldest first, never repeated
            last = buffer[i].acceleration[2];
        }
        total += n;
        if (finished && n == 0) {
            break;
        }
    }
    producer.join();
    EXPECT_GE(total, 16u);
    EXPECT_EQ(last, 1999.0f);
}

} // namespace
