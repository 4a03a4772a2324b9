// Tests of the device record, the iOS model table and the display metrics with their safe rectangle.
#include "zq/AppConfig.h"
#include "zq/Device.h"
#include "zq/Display.h"
#include "zq/Platform.h"

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace {

// Restores the process-wide device record after a test changes it.
class DeviceState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mSaved = zq::Device::Get();
        mLandscape = zq::GetAppConfig()->mLandscapeOnly;
    }
    void TearDown() override
    {
        zq::Device::GetMutable() = mSaved;
        zq::GetAppConfig()->mLandscapeOnly = mLandscape;
    }

    static void SetDevice(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        zq::Device& device = zq::Device::GetMutable();
        device.screenWidth = width;
        device.screenHeight = height;
        zq::Device::SetInsets(left, top, right, bottom);
    }

    zq::Device mSaved;
    bool mLandscape = false;
};

using DisplayMetricsTest = DeviceState;

zq::DisplayMetrics Metrics(int32_t width, int32_t height, float scale)
{
    zq::DisplayMetrics metrics;
    metrics.width = width;
    metrics.height = height;
    metrics.contentScale = scale;
    return metrics;
}

TEST_F(DisplayMetricsTest, SafeRectangleComesFromTheDeviceInsets)
{
    SetDevice(2436, 1125, 132, 0, 132, 63);
    zq::Display::SetMetrics(Metrics(812, 375, 3.0f));
    EXPECT_EQ(zq::Display::GetMetrics().safeArea, (zq::Rectangle{44, 0, 724, 354}));
    EXPECT_EQ(zq::Display::GetWidth(), 812);
    EXPECT_EQ(zq::Display::GetContentScale(), 3.0f);

    // A given rectangle is used as it is; the flag itself is never stored.
    zq::DisplayMetrics given = Metrics(812, 375, 3.0f);
    given.safeAreaSet = true;
    given.safeArea = {1, 2, 3, 4};
    zq::Display::SetMetrics(given);
    EXPECT_EQ(zq::Display::GetMetrics().safeArea, (zq::Rectangle{1, 2, 3, 4}));
    EXPECT_FALSE(zq::Display::GetMetrics().safeAreaSet);

    // A given rectangle of width 0 is derived as if none was given.
    given.safeArea = {1, 2, 0, 4};
    zq::Display::SetMetrics(given);
    EXPECT_EQ(zq::Display::GetMetrics().safeArea, (zq::Rectangle{44, 0, 724, 354}));
}

TEST_F(DisplayMetricsTest, ZeroLogicalSizeGivesAnEmptySafeAxisWithoutFault)
{
    SetDevice(2436, 1125, 132, 10, 132, 63);
    zq::Display::SetMetrics(Metrics(0, 375, 3.0f));
    EXPECT_EQ(zq::Display::GetMetrics().safeArea, (zq::Rectangle{0, 3, 0, 351}));
    SetDevice(0, 0, 132, 10, 132, 63); // no usable ratio at all
    zq::Display::SetMetrics(Metrics(812, 375, 3.0f));
    EXPECT_EQ(zq::Display::GetMetrics().safeArea, (zq::Rectangle{0, 0, 812, 375}));
}

TEST_F(DisplayMetricsTest, AnnouncesOnlyRealChanges)
{
    SetDevice(1334, 750, 0, 0, 0, 0);
    zq::Display::SetMetrics(Metrics(667, 375, 2.0f));
    std::vector<zq::DisplayMetrics> seen;
    zq::thalo::EventBinder binding;
    zq::Display::MetricsChanged().Bind(
        binding, [&](zq::DisplayMetrics m) { seen.push_back(m); }, zq::thalo::kThreadAny);

    zq::Display::SetMetrics(zq::Display::GetMetrics()); // a copy of the current record
    EXPECT_TRUE(seen.empty());

    zq::DisplayMetrics flagOnly = zq::Display::GetMetrics();
    flagOnly.safeAreaSet = true; // same rectangle given explicitly: no change
    zq::Display::SetMetrics(flagOnly);
    EXPECT_TRUE(seen.empty());

    zq::DisplayMetrics frameBuffer = zq::Display::GetMetrics();
    frameBuffer.frameBufferWidth = 1000;
    zq::Display::SetMetrics(frameBuffer);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].frameBufferWidth, 1000);
    EXPECT_EQ(seen[0].safeArea, (zq::Rectangle{0, 0, 667, 375}));

    zq::DisplayMetrics notANumber = zq::Display::GetMetrics();
    notANumber.contentScale = std::numeric_limits<float>::quiet_NaN();
    zq::Display::SetMetrics(notANumber);
    zq::Display::SetMetrics(notANumber); // never equal to itself
    EXPECT_EQ(seen.size(), 3u);

    binding.Unbind();
    zq::Display::SetMetrics(Metrics(667, 375, 2.0f));
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(DisplayMetricsTest, AspectAndFrameBufferSize)
{
    struct Case
    {
        int32_t width, height;
        bool is4x3;
    };
    for (const Case& c : {Case{1024, 768, true}, Case{2048, 1536, true}, Case{1334, 750, false}}) {
        zq::Display::SetMetrics(Metrics(c.width, c.height, 1.0f));
        EXPECT_EQ(zq::Display::IsAspect4x3(), c.is4x3) << c.width;
        quarrostl::string name = "layout";
        zq::Display::AppendAspectSuffix(name);
        EXPECT_STREQ(name.c_str(), c.is4x3 ? "layout_4x3" : "layout");
    }
    EXPECT_EQ(Metrics(414, 896, 3.0f).GetFrameBufferPixelWidth(), 1242);
    EXPECT_EQ(Metrics(375, 667, 2.35f).GetFrameBufferPixelWidth(), 882); // 881.25 rounds to 881, made even
    zq::DisplayMetrics explicitSize = Metrics(375, 667, 2.0f);
    explicitSize.frameBufferHeight = 999;
    EXPECT_EQ(explicitSize.GetFrameBufferPixelHeight(), 999);
}

TEST_F(DisplayMetricsTest, DefaultMetricsFromTheDevice)
{
    zq::Device device;
    device.screenWidth = 1334;
    device.screenHeight = 750;
    device.contentScale = 2.0f;
    zq::DisplayMetrics current = Metrics(1, 1, 1.0f);
    current.frameBufferWidth = 77;
    current.safeArea = {1, 1, 1, 1};
    zq::DisplayMetrics metrics = zq::Display::ComputeDefaultMetrics(current, device);
    EXPECT_EQ(metrics.width, 667);
    EXPECT_EQ(metrics.height, 375);
    EXPECT_EQ(metrics.contentScale, 2.0f);
    EXPECT_EQ(metrics.frameBufferWidth, 77); // carried over
    EXPECT_EQ(metrics.safeArea, zq::Rectangle{});

    device.contentScale = -1.0f;
    device.dpi = 200.0f;
    EXPECT_EQ(zq::Display::ComputeDefaultMetrics(current, device).contentScale, 1.0f);
    device.dpi = 326.0f;
    EXPECT_EQ(zq::Display::ComputeDefaultMetrics(current, device).contentScale, 2.0f);
}

TEST(DeviceGeneration, LooksModelIdentifiersUp)
{
    using G = zq::iOSDeviceGeneration;
    struct Case
    {
        const char* id;
        G generation;
        const char* description;
    };
    const Case cases[] = {
        {"iPhone10,3", G::iPhoneX, "iPhone X"},
        {"iPhone10,6", G::iPhoneX, "iPhone X"},
        {"iPhone10,7", G::iPhoneUnknown, "iPhone"},
        {"iPhone11,2", G::iPhoneUnknown, "iPhone"},
        {"iPhone9", G::iPhoneUnknown, "iPhone"}, // minor 0
        {"iPhone9,3", G::iPhone7, "iPhone 7"},
        {"iPhone7,1", G::iPhone6Plus, "iPhone 6 Plus"},
        {"iPhone3,9", G::iPhone4, "iPhone 4"},
        {"iPad2,4", G::iPad2, "iPad mini"},
        {"iPad2,2", G::iPad2, "iPad 2"},
        {"iPad4,8", G::iPadAir, "iPad mini 3"},
        {"iPad6,11", G::iPad5, "iPad (5th gen)"},
        {"iPad5,7", G::iPadUnknown, "iPad"},
        {"iPod7,1", G::iPodGen6, "iPod touch (6th gen)"},
        {"iPod6,1", G::iPodUnknown, "iPod touch"},
        {"iPod1,1", G::iPodUnknown, "iPod touch"},
        {"iPhone 9,1", G::iPhone7, "iPhone 7"},                // the decimal conversion skips leading white space
        {"iPhonex,1", G::iPhoneUnknown, "iPhone"},             // unparsable major counts as 0
        {"iPhone1234567890123,1", G::iPhoneUnknown, "iPhone"}, // over 12 characters
        {"x86_64", G::Unknown, nullptr},
        {"iphone10,3", G::Unknown, nullptr},
    };
    for (const Case& c : cases) {
        const char* description = "unset";
        const G generation = zq::LookupIOSDeviceGeneration(c.id, &description);
        EXPECT_EQ(generation, c.generation) << c.id;
        if (c.description == nullptr) {
            EXPECT_EQ(description, nullptr) << c.id;
        } else {
            EXPECT_STREQ(description, c.description) << c.id;
        }
    }
    EXPECT_STREQ(zq::GetIOSDeviceDescription("iPhone8,4"), "iPhone SE");
}

TEST_F(DeviceState, NativeSizeFollowsTheConfiguredOrientation)
{
    zq::GetAppConfig()->mLandscapeOnly = true;
    zq::Device::SetNativeScreenSize(1125, 2436);
    EXPECT_EQ(zq::Device::Get().screenWidth, 2436);
    EXPECT_EQ(zq::Device::Get().screenHeight, 1125);
    zq::GetAppConfig()->mLandscapeOnly = false;
    zq::Device::SetNativeScreenSize(2436, 1125);
    EXPECT_EQ(zq::Device::Get().screenWidth, 1125);
    EXPECT_EQ(zq::Device::Get().screenHeight, 2436);
}

TEST_F(DeviceState, OverrideAndRestoreTheScreenSize)
{
    SetDevice(2436, 1125, 0, 0, 0, 0);
    int changes = 0;
    zq::thalo::EventBinder binding;
    zq::Device::Changed().Bind(
        binding,
        [&](const zq::Device* device) {
            EXPECT_EQ(device, &zq::Device::Get());
            ++changes;
        },
        zq::thalo::kThreadAny);
    EXPECT_FALSE(zq::Device::IsScreenSizeOverridden());
    zq::Device::RestoreScreenSize(); // nothing saved: nothing raised
    EXPECT_EQ(changes, 0);
    zq::Device::OverrideScreenSize(1024, 768);
    zq::Device::OverrideScreenSize(1024, 768);
    EXPECT_TRUE(zq::Device::IsScreenSizeOverridden());
    EXPECT_EQ(zq::Device::Get().screenWidth, 1024);
    zq::Device::RestoreScreenSize();
    EXPECT_FALSE(zq::Device::IsScreenSizeOverridden());
    EXPECT_EQ(zq::Device::Get().screenWidth, 2436);
    EXPECT_EQ(zq::Device::Get().screenHeight, 1125);
    EXPECT_EQ(changes, 3);
    binding.Unbind();
}

// The device record is restored afterwards as well.
class HostEnvironment : public zq::test::HostFixture
{
protected:
    void SetUp() override
    {
        mSaved = zq::Device::Get();
        mLandscape = zq::GetAppConfig()->mLandscapeOnly;
    }
    void TearDown() override
    {
        zq::test::HostFixture::TearDown();
        zq::Device::GetMutable() = mSaved;
        zq::GetAppConfig()->mLandscapeOnly = mLandscape;
    }
    void Start(std::vector<std::pair<std::string, std::string>> profile) { StartHost(std::move(profile)); }

    zq::Device mSaved;
    bool mLandscape = false;
};

TEST_F(HostEnvironment, DeviceInfoFromTheProfile)
{
    zq::GetAppConfig()->mLandscapeOnly = true;
    Start({{"machine", "iPhone10,3"},
           {"width", "375"},
           {"height", "812"},
           {"scale", "3"},
           {"native_scale", "3"},
           {"safe_top", "44"},
           {"safe_bottom", "34"},
           {"system_version", "12.4"}});
    zq::Platform::Get().InitDeviceInfo();
    const zq::Device& device = zq::Device::Get();
    EXPECT_STREQ(device.manufacturer.c_str(), "Apple");
    EXPECT_STREQ(device.hardwareID.c_str(), "iPhone10,3");
    EXPECT_STREQ(device.hardwareDescription.c_str(), "iPhone X");
    EXPECT_EQ(device.family, zq::DeviceFamily::iOS);
    EXPECT_EQ(device.formFactor, zq::DeviceFormFactor::Phone);
    EXPECT_EQ(device.screenWidth, 2436);
    EXPECT_EQ(device.screenHeight, 1125);
    EXPECT_EQ(device.contentScale, 3.0f);
    EXPECT_EQ(device.insetTop, 132);
    EXPECT_EQ(device.insetBottom, 102);
    EXPECT_EQ(device.assetScale, -1);

    // The application's default metrics then give the logical landscape size and safe rectangle.
    zq::Display::SetMetrics(zq::Display::ComputeDefaultMetrics(zq::Display::GetMetrics(), device));
    EXPECT_EQ(zq::Display::GetWidth(), 812);
    EXPECT_EQ(zq::Display::GetHeight(), 375);
    EXPECT_EQ(zq::Display::GetMetrics().safeArea, (zq::Rectangle{0, 44, 812, 297}));
}

TEST_F(HostEnvironment, OlderSystemsAndTabletsHaveNoInsets)
{
    Start({{"machine", "iPad6,11"},
           {"idiom", "pad"},
           {"system_version", "10.3"},
           {"width", "768"},
           {"height", "1024"},
           {"scale", "2"},
           {"native_scale", "2"}});
    zq::Platform::Get().InitDeviceInfo();
    const zq::Device& device = zq::Device::Get();
    EXPECT_EQ(device.formFactor, zq::DeviceFormFactor::Tablet);
    EXPECT_STREQ(device.hardwareDescription.c_str(), "iPad (5th gen)");
    EXPECT_EQ(device.screenWidth, 1536);
    EXPECT_EQ(device.screenHeight, 2048);
    EXPECT_EQ(device.insetTop, 0);
    EXPECT_EQ(device.insetBottom, 0);
}

} // namespace
