// Tests of the host's start-up options.
#include "foundation/HostOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace host::foundation {
namespace {

bool Parse(std::vector<const char*> argv, HostOptions* out, std::string* error = nullptr)
{
    return ParseHostOptions(static_cast<int>(argv.size()), argv.data(), out, error);
}

TEST(HostOptions, HostOptionsAreConsumedAndTheProgramsArgumentsKeptInOrder)
{
    HostOptions options;
    ASSERT_TRUE(Parse({"/bin/pallo", "/frames:10", "--host-data=/tmp/d", "--host-headless", "--host-unpaced",
                       "--host-set=scale=2", "--host-info=CFBundleVersion=2.5", "--host-published=/p", "word"},
                      &options));
    EXPECT_EQ(options.arguments, (std::vector<std::string>{"/bin/pallo", "/frames:10", "word"}));
    EXPECT_EQ(options.dataRoot, "/tmp/d");
    EXPECT_EQ(options.publishedPath, "/p");
    EXPECT_TRUE(options.headless);
    EXPECT_TRUE(options.unpaced);
    ASSERT_EQ(options.profileSettings.size(), 1u);
    EXPECT_EQ(options.profileSettings[0], (std::pair<std::string, std::string>{"scale", "2"}));
    ASSERT_EQ(options.infoSettings.size(), 1u);
    EXPECT_EQ(options.infoSettings[0].second, "2.5");
}

TEST(HostOptions, LaunchCausesAreTakenFromTheCommandLine)
{
    HostOptions options;
    ASSERT_TRUE(Parse({"pallo", "--host-launch-url=pallo://gift?id=7", "--host-launch-source=com.example.mail",
                       "--host-launch-remote-notification=/tmp/push.plist", "--host-launch-local-notification=farm"},
                      &options));
    EXPECT_EQ(options.launchURL, "pallo://gift?id=7");
    EXPECT_EQ(options.launchSourceApplication, "com.example.mail");
    EXPECT_EQ(options.launchRemoteNotificationPath, "/tmp/push.plist");
    EXPECT_EQ(options.launchLocalNotificationName, "farm");
    EXPECT_EQ(options.arguments, (std::vector<std::string>{"pallo"}));
}

TEST(HostOptions, MistakesAreErrorsNamingTheOption)
{
    struct Case
    {
        const char* arg;
        const char* mentions;
    };
    for (const Case& c :
         {Case{"--host-bogus=1", "unknown option --host-bogus"}, Case{"--host-bogus", "unknown option --host-bogus"},
          Case{"--host-data", "--host-data"}, Case{"--host-set=\x1b]0;title\x07", "got \"\\x1b]0;title\\x07\""},
          Case{"--host-data=", "--host-data"}, Case{"--host-set=novalue", "KEY=VALUE"},
          Case{"--host-headless=yes", "no value"}}) {
        HostOptions options;
        std::string error;
        EXPECT_FALSE(Parse({"pallo", c.arg}, &options, &error)) << c.arg;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(HostOptions, EnvironmentFillsWhatTheCommandLineLeavesUnset)
{
    setenv("ZQ_HOST_DATA", "/from/env", 1);
    setenv("ZQ_HEADLESS", "1", 1);
    HostOptions options;
    ASSERT_TRUE(Parse({"pallo"}, &options));
    EXPECT_EQ(options.dataRoot, "/from/env");
    EXPECT_TRUE(options.headless);
    ASSERT_TRUE(Parse({"pallo", "--host-data=/cli"}, &options));
    EXPECT_EQ(options.dataRoot, "/cli");
    setenv("ZQ_HEADLESS", "0", 1);
    ASSERT_TRUE(Parse({"pallo"}, &options));
    EXPECT_FALSE(options.headless);
    unsetenv("ZQ_HOST_DATA");
    unsetenv("ZQ_HEADLESS");
}

} // namespace
} // namespace host::foundation
