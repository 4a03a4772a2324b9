// Runs the game binary on the seeded sample tuning tree: the full manager is created and
// every category reports as many records as the sample's JSON holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PalloTuningRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pallo-tuning-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
    }
    void TearDown() override { fs::remove_all(mDir); }

    int Shell(const std::string& command) { return std::system(command.c_str()); }

    fs::path mDir;
};

TEST_F(PalloTuningRun, FullManagerOnTheSampleTree)
{
    const fs::path generator = fs::path(PALLO_SOURCE_DIR) / "tools/sample-tuning/make-sample-tuning";
    ASSERT_EQ(Shell(generator.string() + " --seed 11 --out " + (mDir / "published").string() + " > /dev/null"), 0);
    const fs::path log = mDir / "log.txt";
    ASSERT_EQ(Shell(std::string(PALLO_BINARY) + " --host-headless --host-data=" + (mDir / "data").string() +
                    " --host-published=" + (mDir / "published").string() + " --frames=2 > " + log.string() + " 2>&1"),
              0)
        << ReadText(log);
    const std::string text = ReadText(log);

    // Every category line, against the records of that folder's JSON.
    const std::regex line("pallo: tuning: (\\w+) (\\d+)\n");
    int categories = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        const std::string folder = (*it)[1];
        size_t expected = 0;
        for (const auto& file : fs::directory_iterator(mDir / "published/json" / folder)) {
            const std::string json = ReadText(file.path());
            for (size_t at = json.find("\"id\":"); at != std::string::npos; at = json.find("\"id\":", at + 1)) {
                ++expected;
            }
        }
        EXPECT_EQ(std::stoul((*it)[2]), expected) << folder;
        ++categories;
    }
    EXPECT_EQ(categories, 99);
    EXPECT_NE(text.find("categories, 32 of 32 single files"), std::string::npos) << text;
    EXPECT_EQ(text.find("malformed"), std::string::npos) << text;
}

} // namespace
