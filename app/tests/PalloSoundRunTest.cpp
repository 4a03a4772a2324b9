// Runs the game binary headless and reads the sound manager's start and stop in its log, after a
// normal end and after SIGTERM: started once the game's own start-up has mounted its files,
// stopped with the application during the engine's shutdown items.
#include "PalloProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class PalloSoundRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pallo-sound-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
    }
    void TearDown() override
    {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        fs::remove_all(mDir);
    }

    // Headless, so the sound engine plays into SDL's "dummy" driver; output goes to log.txt.
    void Start(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {PALLO_BINARY, "--host-headless", "--host-data=" + (mDir / "data").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> environment = pallo_test::InheritedEnvironment({"SDL_AUDIODRIVER="});
        environment.push_back("SDL_AUDIODRIVER=dummy");
        mPid = pallo_test::SpawnWithLog(argv, environment, mDir / "log.txt");
        ASSERT_GT(mPid, 0);
    }

    int Wait()
    {
        const int status = pallo_test::WaitForExit(mPid);
        mPid = -1;
        return status;
    }

    std::string Log() const { return pallo_test::ReadText(mDir / "log.txt"); }

    // Polls the log until text shows (true) or the process ended or a minute passed (false).
    bool WaitForLog(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || waitpid(mPid, nullptr, WNOHANG) != 0)
                return Log().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Each text appears in the log after the one before it, and the sound lines once each.
    void ExpectInOrder(const std::vector<std::string>& texts) const
    {
        const std::string log = Log();
        size_t at = 0;
        for (const std::string& text : texts) {
            const size_t found = log.find(text, at);
            ASSERT_NE(found, std::string::npos) << "\"" << text << "\" missing or out of order in:\n" << log;
            at = found + text.size();
        }
        for (const char* once : {"pallo: sound: started", "pallo: sound: stopped"}) {
            const size_t first = log.find(once);
            EXPECT_EQ(log.find(once, first + 1), std::string::npos) << once << " twice in:\n" << log;
        }
    }

    fs::path mDir;
    pid_t mPid = -1;
};

TEST_F(PalloSoundRun, SoundStartsAfterTheEngineAndStopsBeforeTheExit)
{
    Start({"--frames", "10"});
    ASSERT_EQ(Wait(), 0) << Log();
    ExpectInOrder({"init: virtual file system", "startApp 8: application factory", "life cycle: did-become-active",
                   "localization:", "pallo: sound: started\n", "life cycle: will-terminate", "shutdown: shutdown items",
                   "pallo: sound: stopped", "exit after"});
}

TEST_F(PalloSoundRun, TerminationBySigtermStillStopsSoundInOrder)
{
    Start({});
    ASSERT_TRUE(WaitForLog("pallo: sound: started\n")) << Log();
    ASSERT_EQ(kill(mPid, SIGTERM), 0);
    ASSERT_EQ(Wait(), 0) << Log();
    ExpectInOrder({"pallo: sound: started\n", "termination signal", "life cycle: will-terminate",
                   "shutdown: shutdown items", "pallo: sound: stopped", "exit after"});
}

} // namespace
