// Tests of the device and process facts against the system's own tools and files.
#include "foundation/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <unistd.h>

namespace host::foundation {
namespace {

std::string Shell(const char* command)
{
    std::string out;
    if (std::FILE* pipe = popen(command, "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe)) {
            out += buffer;
        }
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

TEST(ProcessInfo, TheMachineIsTheProfilesModelElseWhatUnameSays)
{
    DeviceProfile profile;
    EXPECT_EQ(GetMachine(profile), Shell("uname -m"));
    profile.machine = "iPhone10,3";
    EXPECT_EQ(GetMachine(profile), "iPhone10,3");
    EXPECT_EQ(GetDeviceName(profile), Shell("uname -n"));
}

TEST(ProcessInfo, MemoryAndBootTimeAreSane)
{
    uint64_t total = GetPhysicalMemory();
    EXPECT_GT(total, 0u);
    auto resident = GetResidentBytes();
    ASSERT_TRUE(resident.has_value());
    EXPECT_GT(*resident, 0);
    EXPECT_LT(static_cast<uint64_t>(*resident), total);

    auto boot = GetBootTimeSeconds();
    ASSERT_TRUE(boot.has_value());
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    // Boot time plus uptime is now, give or take the rounding of btime.
    EXPECT_NEAR(static_cast<double>(*boot) + uptime, static_cast<double>(std::time(nullptr)), 5.0);
}

TEST(ProcessInfo, UUIDsAreVersionFourAndDistinct)
{
    std::string a = MakeUUID(), b = MakeUUID();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[8], '-');
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos);
}

TEST(ProcessInfo, FoundationVersionSeparatesSystemNineFromTen)
{
    EXPECT_LE(GetFoundationVersionNumber("9.3.5"), 1299.0);
    EXPECT_GT(GetFoundationVersionNumber("10.0"), 1299.0);
    EXPECT_LT(GetFoundationVersionNumber("11.4"), GetFoundationVersionNumber("12.4"));
}

TEST(ProcessInfo, TheProcessIsNotTracedAndKnowsItsArguments)
{
    EXPECT_FALSE(IsBeingTraced());
    auto arguments = GetProcessArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments[0].find("host_foundation_tests"), std::string::npos);
    uint64_t a = GetMachineTicks();
    uint64_t b = GetMachineTicks();
    EXPECT_LE(a, b);
}

} // namespace
} // namespace host::foundation
