// Runs the game binary with a published tree: cipher keys from configuration, the text manager and the language.
#include "PalloProcess.h"
#include "core_plus/PublishedTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class PalloTextServicesRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pallo-text-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        fs::create_directories(mDir / "published/flatbuffers/StringTable");
    }
    void TearDown() override { fs::remove_all(mDir); }

    void WriteTable(const std::string& name, const pallo_test::Bytes& bytes)
    {
        std::ofstream(mDir / "published/flatbuffers/StringTable" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // Runs pallo for a few frames with extra environment entries; returns its log.
    std::string Run(std::vector<std::string> environment)
    {
        for (std::string& entry : pallo_test::InheritedEnvironment({"PALLO_", "LANGUAGE="}))
            environment.push_back(std::move(entry));
        const fs::path log = mDir / "log.txt";
        const pid_t pid =
            pallo_test::SpawnWithLog({PALLO_BINARY, "--host-headless", "--host-data=" + (mDir / "data").string(),
                                      "--host-published=" + (mDir / "published").string(), "--frames=2"},
                                     environment, log);
        EXPECT_GT(pid, 0);
        EXPECT_EQ(pallo_test::WaitForExit(pid), 0);
        return pallo_test::ReadText(log);
    }

    fs::path mDir;
};

std::string HexKey()
{
    std::string hex;
    char byte[3];
    for (uint8_t b : pallo_test::TestKey()) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        hex += byte;
    }
    return hex;
}

TEST_F(PalloTextServicesRun, LoadsTheDeviceLanguageFromEncipheredTables)
{
    WriteTable("BASE_GAME_FRE_FR_COMMON.bin", pallo_test::Container(pallo_test::StringTable({{"hello", "bonjour"}})));
    WriteTable("SYSTEM_FRE_FR_COMMON.bin", pallo_test::StringTable({{"hello", "salut"}}));
    WriteTable("BASE_GAME_ENG_US_COMMON.bin", pallo_test::StringTable({{"hello", "hello"}}));
    const std::string log = Run({"LANGUAGE=fr_FR", "PALLO_PUBLISHED_KEY=" + HexKey()});
    EXPECT_NE(log.find("localization: language fr-fr, 2 tables: SYSTEM_FRE_FR_COMMON.bin, "
                       "BASE_GAME_FRE_FR_COMMON.bin"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find(HexKey()), std::string::npos) << "the key must never be logged";
}

TEST_F(PalloTextServicesRun, WithoutAKeyEncipheredTablesFailWithOneClearLine)
{
    WriteTable("BASE_GAME_ENG_US_COMMON.bin", pallo_test::Container(pallo_test::StringTable({{"hello", "hello"}})));
    const std::string log = Run({"LANGUAGE=en_US"});
    EXPECT_NE(log.find("PALLO_PUBLISHED_KEY"), std::string::npos) << log;
    EXPECT_NE(log.find("localization: language en-us, 0 tables"), std::string::npos) << log;
}

} // namespace
