// Tests of user defaults: typed round trip, registered defaults, conversions and the atomic write.
#include "foundation/UserDefaults.h"

#include "FoundationTestSupport.h"
#include "foundation/Folders.h"
#include "foundation/Log.h"

#include <filesystem>
#include <limits>

namespace host::foundation {
namespace {

TEST(UserDefaults, EveryTypeRoundTripsThroughTheFileExactly)
{
    test::TempFolder folder;
    std::string path = folder.Path() + "/app.defaults";
    {
        UserDefaults d(path);
        ASSERT_TRUE(d.Load(nullptr));
        d.Set("text", std::string("tab\there\nnew line \\ back\r"));
        d.Set("empty", std::string());
        d.Set("big", int64_t{std::numeric_limits<int64_t>::min()});
        d.Set("flag", true);
        d.Set("off", false);
        d.Set("third", 1.0 / 3.0);
        d.Set("key with\ttab", int64_t{7});
        d.RegisterDefaults({{"registered", std::string("only in memory")}});
        std::string error;
        ASSERT_TRUE(d.Synchronize(&error)) << error;
    }
    UserDefaults d(path);
    ASSERT_TRUE(d.Load(nullptr));
    EXPECT_EQ(d.GetString("text"), "tab\there\nnew line \\ back\r");
    EXPECT_TRUE(d.HasValue("empty"));
    EXPECT_EQ(d.GetInt("big"), std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(d.GetBool("flag"));
    EXPECT_FALSE(d.GetBool("off", true));
    EXPECT_EQ(d.GetDouble("third"), 1.0 / 3.0);
    EXPECT_EQ(d.GetInt("key with\ttab"), 7);
    EXPECT_FALSE(d.HasValue("registered"));
}

TEST(UserDefaults, StoredValuesWinOverRegisteredOnesAndReadsConvert)
{
    UserDefaults d("/unused");
    d.RegisterDefaults({{"version_key", std::string("1.0")}, {"volume", 0.5}});
    EXPECT_EQ(d.GetString("version_key"), "1.0");
    d.Set("version_key", std::string("2.0"));
    EXPECT_EQ(d.GetString("version_key"), "2.0");
    d.Remove("version_key");
    EXPECT_EQ(d.GetString("version_key"), "1.0");

    d.Set("yes", std::string("YES"));
    d.Set("number text", std::string("42"));
    d.Set("junk", std::string("abc"));
    d.Set("real", 2.75);
    EXPECT_TRUE(d.GetBool("yes"));
    EXPECT_EQ(d.GetInt("number text"), 42);
    EXPECT_EQ(d.GetInt("junk", -1), -1);
    EXPECT_EQ(d.GetInt("real"), 2);
    EXPECT_EQ(d.GetString("missing", "fallback"), "fallback");
    EXPECT_DOUBLE_EQ(d.GetDouble("volume"), 0.5);
}

TEST(UserDefaults, AFailedWriteKeepsTheOldFileWholeAndLeavesNoTemporary)
{
    test::TempFolder folder;
    std::string path = folder.Path() + "/app.defaults";
    UserDefaults d(path);
    d.Set("a", int64_t{1});
    ASSERT_TRUE(d.Synchronize(nullptr));
    std::string before;
    ASSERT_TRUE(ReadFile(path, &before, nullptr));

    // A folder where the temporary file would go makes the write fail before the rename.
    std::string temporary = path + ".tmp-" + std::to_string(getpid());
    std::filesystem::create_directory(temporary);
    std::filesystem::create_directory(temporary + "/inside");
    d.Set("a", int64_t{2});
    std::string error;
    EXPECT_FALSE(d.Synchronize(&error));
    EXPECT_FALSE(error.empty());
    std::string after;
    ASSERT_TRUE(ReadFile(path, &after, nullptr));
    EXPECT_EQ(after, before);
    std::filesystem::remove_all(temporary);

    ASSERT_TRUE(d.Synchronize(nullptr));
    EXPECT_FALSE(std::filesystem::exists(temporary));
    UserDefaults reread(path);
    ASSERT_TRUE(reread.Load(nullptr));
    EXPECT_EQ(reread.GetInt("a"), 2);
}

TEST(UserDefaults, ADamagedLineLosesOnlyItself)
{
    test::TempFolder folder;
    std::string path = folder.Path() + "/app.defaults";
    ASSERT_TRUE(WriteFileAtomically(path,
                                    "# header\n"
                                    "i\tgood\t5\n"
                                    "i\tbad number\tfive\n"
                                    "x\tunknown type\t1\n"
                                    "s\tbad escape\t\\q\n"
                                    "b\tflag\t1\n"
                                    "truncated line",
                                    nullptr));
    std::vector<std::string> logged;
    auto previous = SetLogSink([&](std::string_view line) { logged.emplace_back(line); });
    UserDefaults d(path);
    EXPECT_TRUE(d.Load(nullptr));
    SetLogSink(previous);
    EXPECT_EQ(d.GetInt("good"), 5);
    EXPECT_TRUE(d.GetBool("flag"));
    EXPECT_FALSE(d.HasValue("bad number"));
    EXPECT_FALSE(d.HasValue("bad escape"));
    EXPECT_EQ(logged.size(), 4u);
}

TEST(UserDefaults, AMissingFileIsAnEmptyStoreAndAnUnreadableOneAnError)
{
    test::TempFolder folder;
    UserDefaults missing(folder.Path() + "/none.defaults");
    EXPECT_TRUE(missing.Load(nullptr));
    UserDefaults folderAsFile(folder.Path());
    std::string error;
    EXPECT_FALSE(folderAsFile.Load(&error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace host::foundation
