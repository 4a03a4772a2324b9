// Runs the game binary headless: the start-up order in its log, the PNG of a presented frame, SIGTERM.
#include <gtest/gtest.h>

#include <png.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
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

TEST_F(PalloRun, RejectsBadRunOptions)
{
    for (const char* bad : {"--frames=0", "--frames=ten", "--seconds=-1", "--screenshot="}) {
        const pid_t pid = Start({bad});
        EXPECT_EQ(Wait(pid), 2) << bad;
        EXPECT_NE(Log().find("pallo: --"), std::string::npos) << bad << ": " << Log();
    }
}

// pallo with its output on a pipe, read as it comes, so a test acts on a logged phase itself.
class PalloProcess
{
public:
    explicit PalloProcess(const fs::path& dir, std::vector<std::string> args)
    {
        args.insert(args.begin(), {PALLO_BINARY, "--host-headless", "--host-data=" + (dir / "data").string()});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        mOut = out[0];
    }
    ~PalloProcess()
    {
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        if (mOut >= 0)
            close(mOut);
    }

    bool Started() const { return mPid > 0 && mOut >= 0; }
    pid_t Pid() const { return mPid; }
    const std::string& Log() const { return mLog; }

    // Reads until text has been logged (true) or the output ended or the bound passed (false).
    bool ReadUntil(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (mLog.find(text) == std::string::npos) {
            if (!ReadSome(deadline))
                return mLog.find(text) != std::string::npos;
        }
        return true;
    }

    // Reads to the end of the output, then reaps the process: its exit status, or -signal. A
    // process still running at the bound is killed and reported as -1000.
    int Finish(std::chrono::seconds bound = std::chrono::seconds(60))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (ReadSome(deadline)) {
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
            return -1000;
        }
        int status = 0;
        const pid_t reaped = waitpid(mPid, &status, 0);
        mPid = -1;
        if (reaped <= 0)
            return -1001;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    // False once the output has ended or the deadline passed.
    bool ReadSome(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{mOut, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0)
            return errno == EINTR;
        if (ready == 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(mOut, buffer, sizeof buffer);
        if (n < 0)
            return errno == EINTR;
        if (n == 0)
            return false;
        mLog.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t mPid = -1;
    int mOut = -1;
    std::string mLog;
};

// The end of every termination, whenever it came: the phone's order, the engine's shutdown, status 0.
const std::vector<std::string> kTerminationOrder = {
    "termination signal",         "life cycle: will-resign-active", "life cycle: did-enter-background",
    "life cycle: will-terminate", "shutdown: shutdown items",       "exit after"};

struct TerminationCase
{
    const char* name;
    const char* phase; // SIGTERM as soon as this is logged; null: run with --frames
    int frames;        // with --frames: the frame count after which pallo asks to terminate
};

void PrintTo(const TerminationCase& c, std::ostream* out)
{
    *out << c.name;
}

class PalloTermination : public PalloRun, public ::testing::WithParamInterface<TerminationCase>
{
};

TEST_P(PalloTermination, EndsInOrderWithStatusZero)
{
    const TerminationCase& c = GetParam();
    std::vector<std::string> args;
    if (c.phase == nullptr)
        args = {"--frames", std::to_string(c.frames)};
    PalloProcess pallo(mDir, args);
    ASSERT_TRUE(pallo.Started());
    std::vector<std::string> order = kTerminationOrder;
    if (c.phase != nullptr) {
        ASSERT_TRUE(pallo.ReadUntil(c.phase)) << "never logged \"" << c.phase << "\":\n" << pallo.Log();
        ASSERT_EQ(kill(pallo.Pid(), SIGTERM), 0);
    } else {
        order.insert(order.begin(), "stopping after " + std::to_string(c.frames) + " frames");
    }
    EXPECT_EQ(pallo.Finish(), 0) << pallo.Log();
    ExpectInOrder(pallo.Log(), order);
}

// Every phase start-up logs, in order, then the first frames.
const TerminationCase kTerminationCases[] = {
    {"CreateGameContainer", "[createGameContainer]", 0},
    {"VideoDriver", "video driver:", 0},
    {"Launch", "life cycle: launch", 0},
    {"StartApp1", "startApp 1:", 0},
    {"StartApp2", "startApp 2:", 0},
    {"StartApp3", "startApp 3:", 0},
    {"StartApp4", "startApp 4:", 0},
    {"InitOpenFileLimit", "init: open-file limit", 0},
    {"InitPreInitialisation", "init: platform pre-initialisation", 0},
    {"InitDebugMenu", "init: debug menu", 0},
    {"InitTypeRegistry", "init: type registry", 0},
    {"InitStaticTypes", "init: static type registrations", 0},
    {"InitDebugBridge", "init: debug bridge", 0},
    {"InitBridgeConnections", "init: bridge connection handlers", 0},
    {"InitAssetDatabaseHandler", "init: asset database bridge handler", 0},
    {"InitReflectionHandlers", "init: bridge reflection handlers", 0},
    {"InitSetVariableHandler", "init: set-variable bridge handler", 0},
    {"InitDataNodes", "init: data-node registry", 0},
    {"InitFileSystem", "init: virtual file system", 0},
    {"InitKeyboardView", "init: keyboard view", 0},
    {"InitDebugGraph", "init: debug graph", 0},
    {"InitRendererState", "init: renderer state", 0},
    {"StartApp5", "startApp 5:", 0},
    {"StartApp6", "startApp 6:", 0},
    {"StartApp7", "startApp 7:", 0},
    {"StartApp8", "startApp 8:", 0},
    {"StartApp9", "startApp 9:", 0},
    {"StartApp10", "startApp 10:", 0},
    {"LaunchForwarding", "launch: forwarding", 0},
    {"DidBecomeActive", "life cycle: did-become-active", 0},
    {"Frame1", nullptr, 1},
    {"Frame2", nullptr, 2},
    {"Frame3", nullptr, 3},
    {"Frame4", nullptr, 4},
    {"Frame5", nullptr, 5},
};

INSTANTIATE_TEST_SUITE_P(AtEachPhase, PalloTermination, ::testing::ValuesIn(kTerminationCases),
                         [](const ::testing::TestParamInfo<TerminationCase>& info) { return info.param.name; });

} // namespace
