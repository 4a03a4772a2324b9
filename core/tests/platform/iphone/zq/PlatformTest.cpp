// Tests of the platform object's singleton and its system-version comparison.
#include "zq/Platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Platform, CompareVersionsComponentByComponent)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"11.2.1", "11.2", 1},
        {"11.2", "11.2.0", -1},
        {"11.2", "11.2", 0},
        {"4.0", "10.3", -1},
        {"10.3", "4.0", 1},
        {"4.0", "4.0", 0},
        {"3.9.9", "4.0", -1},
        {"4", "4.0", -1},
        {"", "", 0},
        {"", "1", -1},
        {"1", "", 1},
        {"6.1.0-18-amd64", "4.0", 1},
        {"v4.1", "4.0", -1},
        {"abc", "0", 0},
        {"007", "7", 0},
        {nullptr, nullptr, 0},
        {"99999999999999999999999", "99999999999999999999998", 0}, // both saturate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zq::Platform::CompareVersions(c.a, c.b), c.expected)
            << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
}

TEST(Platform, GetReturnsOneRegisteredInstance)
{
    zq::Platform& platform = zq::Platform::Get();
    EXPECT_EQ(&platform, &zq::Platform::Get());
    EXPECT_TRUE(zq::Platform::IsCreated());
    EXPECT_TRUE(platform.IsRegistered());
    // The host's kernel release stands in for the system version.
    EXPECT_GE(platform.CompareSystemVersion("4.0"), 0) << platform.GetSystemVersion();

    const std::string saved = platform.GetSystemVersion();
    platform.SetSystemVersion("3.2");
    EXPECT_EQ(platform.CompareSystemVersion("4.0"), -1);
    EXPECT_STREQ(platform.GetSystemVersion(), "3.2");
    platform.SetSystemVersion(saved.c_str());
}

} // namespace
