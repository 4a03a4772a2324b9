// Runs the game binary headless: the start-up order in its log, the PNG of a presented frame, SIGTERM.
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

class PalloRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pallo-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
    }
    void TearDown() override { fs::remove_all(mDir); }

    // Starts pallo headless with its data under the test folder; output goes to log.txt.
    pid_t Start(std::vector<std::string> args)
    {
        args.insert(args.begin(), {PALLO_BINARY, "--host-headless", "--host-data=" + (mDir / "data").string()});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (mDir / "log.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(error, 0);
        return pid;
    }

    // The exit status, or -signal when a signal ended it.
    static int Wait(pid_t pid)
    {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1000;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    std::string Log() const
    {
        std::ifstream in(mDir / "log.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Each text appears in the log after the one before it.
    static void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts)
    {
        size_t at = 0;
        for (const std::string& text : texts) {
            const size_t found = log.find(text, at);
            ASSERT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << log;
            at = found + text.size();
        }
    }

    fs::path mDir;
};

// Decodes an RGBA or RGB PNG with libpng; false when it is not one.
bool ReadPng(const fs::path& path, int* width, int* height, std::vector<uint8_t>* rgba)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr))
        return false;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

TEST_F(PalloRun, StartsInOrderAndWritesThePresentedFrame)
{
    const fs::path shot = mDir / "shot.png";
    const pid_t pid = Start({"--frames", "40", "--screenshot", shot.string()});
    ASSERT_EQ(Wait(pid), 0) << Log();
    const std::string log = Log();
    ExpectInOrder(log,
                  {"[createGameContainer]", "startApp 1:", "startApp 4: zq::SystemInit", "init: virtual file system",
                   "startApp 5:", "startApp 6:", "startApp 7:", "startApp 8: application factory",
                   "startApp 9:", "startApp 10:", "life cycle: did-become-active", "screenshot",
                   "life cycle: will-terminate", "shutdown: shutdown items", "exit after"});

    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPng(shot, &width, &height, &rgba)) << "not a PNG libpng can read";
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // The boot layer clears the whole frame to the game's orange.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{width / 2, height / 2}, std::pair{width - 1, height - 1}}) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        EXPECT_NEAR(p[0], 250, 2) << x << "," << y;
        EXPECT_NEAR(p[1], 158, 2) << x << "," << y;
        EXPECT_NEAR(p[2], 61, 2) << x << "," << y;
    }
}

TEST_F(PalloRun, TerminatesInOrderOnSigterm)
{
    const pid_t pid = Start({});
    // Wait until frames run, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Log().find("did-become-active") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(Wait(pid), 0) << Log();
    ExpectInOrder(Log(), {"termination signal", "life cycle: will-resign-active", "life cycle: did-enter-background",
                          "life cycle: will-terminate", "shutdown: shutdown items", "exit after"});
}

TEST_F(PalloRun, RejectsBadRunOptions)
{
    for (const char* bad : {"--frames=0", "--frames=ten", "--seconds=-1", "--screenshot="}) {
        const pid_t pid = Start({bad});
        EXPECT_EQ(Wait(pid), 2) << bad;
        EXPECT_NE(Log().find("pallo: --"), std::string::npos) << bad << ": " << Log();
    }
}

} // namespace
