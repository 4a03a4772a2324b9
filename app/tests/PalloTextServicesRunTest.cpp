// Runs the game binary with a published tree: cipher keys from configuration, the text manager and the language.
#include "core_plus/PublishedTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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
        std::vector<std::string> args = {PALLO_BINARY, "--host-headless", "--host-data=" + (mDir / "data").string(),
                                         "--host-published=" + (mDir / "published").string(), "--frames=2"};
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("PALLO_", 0) != 0 && text.rfind("LANGUAGE=", 0) != 0) {
                environment.push_back(text);
            }
        }
        std::vector<char*> argv, envp;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (mDir / "log.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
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
