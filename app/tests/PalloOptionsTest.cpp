// Runs the game binary with mistaken or hostile command lines: bounded option files, printable messages, the
// debug bridge's port, unknown options and the data folder's lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Bytes a terminal would act on: anything below a space but the line feed, and DEL.
bool HasControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7F;
    });
}

// A listening socket on a loopback port chosen by the system, so the bridge cannot have that port.
class TakenPort
{
public:
    TakenPort()
    {
        mFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        EXPECT_EQ(bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(mFd, 1), 0);
        EXPECT_EQ(getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        mPort = ntohs(address.sin_port);
    }
    ~TakenPort() { close(mFd); }
    int Port() const { return mPort; }

private:
    int mFd = -1;
    int mPort = 0;
};

class PalloOptions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pallo-options-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
    }
    void TearDown() override { fs::remove_all(mDir); }

    // Starts pallo headless on the data folder mDir/data; standard output and error go to the given
    // files (one file for both when they are the same).
    pid_t Start(const std::string& data, std::vector<std::string> args, const fs::path& out, const fs::path& err)
    {
        args.insert(args.begin(), {PALLO_BINARY, "--host-headless", "--host-data=" + (mDir / data).string()});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err == out)
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The exit status, -signal when a signal ended it, or -1000 when it had to be killed: a read
    // without end must fail the case, not hang the suite.
    static int Wait(pid_t pid)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // A pallo on `data` once its application is active (so it holds the folder).
    pid_t StartHolder(const std::string& data, std::vector<std::string> args)
    {
        const fs::path log = mDir / (data + ".log");
        const pid_t pid = Start(data, std::move(args), log, log);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (ReadText(log).find("did-become-active") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_NE(ReadText(log).find("did-become-active"), std::string::npos) << ReadText(log);
        return pid;
    }

    fs::path mDir;
};

TEST_F(PalloOptions, MistakesAreRefusedOrSaidOncePrintablyAndTheFolderHasOneOwner)
{
    const std::string dir = mDir.string();
    fs::create_directory(mDir / "folder");
    WriteText(mDir / "damaged.profile", "# device\nwidth = 3\x1b[31mred\x07\n");
    // Regular files just over the limit (sparse: nothing is written).
    for (const char* name : {"big.profile", "big.plist"}) {
        WriteText(mDir / name, "");
        fs::resize_file(mDir / name, (1u << 20) + 1);
    }
    const std::string oddName = "push\x1b]0;owned\x07.plist";
    WriteText(mDir / oddName, "<plist><string>not a dictionary</string></plist>");
    const TakenPort taken;
    const std::string takenPort = std::to_string(taken.Port());

    // The holder ends by itself: 150 frames at 30 Hz leave it running for the case that meets its
    // lock, the first in the table; a signal during its start-up is not what this test is about.
    const pid_t holder = StartHolder("held", {"--frames=150"});
    const pid_t crashed = StartHolder("crashed", {});
    ASSERT_EQ(kill(crashed, SIGKILL), 0);
    ASSERT_EQ(Wait(crashed), -SIGKILL);

    struct Case
    {
        const char* what;
        std::string data; // the data folder under the test folder
        std::vector<std::string> args;
        int status;
        std::vector<std::string> errorHas; // each once on standard error
    };
    const std::string usage = "usage: pallo [options]";
    const std::vector<Case> cases = {
        {"data folder in use",
         "held",
         {"--frames=2"},
         1,
         {dir + "/held is in use by another process (pid " + std::to_string(holder) + ")"}},
        {"profile is a device",
         "d1",
         {"--host-profile=/dev/zero"},
         1,
         {"device profile /dev/zero: not a regular file"}},
        {"profile is a folder",
         "d1",
         {"--host-profile=" + dir + "/folder"},
         1,
         {"device profile " + dir + "/folder: is a folder, not a file"}},
        {"profile over 1 MiB", "d1", {"--host-profile=" + dir + "/big.profile"}, 1, {"larger than 1 MiB"}},
        {"payload is a device",
         "d1",
         {"--host-launch-remote-notification=/dev/zero"},
         2,
         {"--host-launch-remote-notification: /dev/zero: not a regular file"}},
        {"payload over 1 MiB",
         "d1",
         {"--host-launch-remote-notification=" + dir + "/big.plist"},
         2,
         {"big.plist: larger than 1 MiB"}},
        {"damaged profile",
         "d1",
         {"--host-profile=" + dir + "/damaged.profile"},
         1,
         {"line 2: bad number for \"width\": \"3\\x1b[31mred\\x07\""}},
        {"payload path with control bytes",
         "d1",
         {"--host-launch-remote-notification=" + dir + "/" + oddName},
         2,
         {"push\\x1b]0;owned\\x07.plist: the payload must be a dictionary"}},
        {"unknown option", "d1", {"--bogus", "--frames=1"}, 2, {"pallo: unknown option --bogus\n", usage}},
        {"unknown option with a value", "d1", {"--frame=1"}, 2, {"pallo: unknown option --frame\n", usage}},
        {"unknown option with control bytes",
         "d1",
         {"--b\x1b[2Jogus"},
         2,
         {"pallo: unknown option --b\\x1b[2Jogus\n", usage}},
        {"unknown host option", "d1", {"--host-bogus"}, 2, {"pallo: unknown option --host-bogus\n", usage}},
        {"launch arguments are the game's", "d2", {"--frames=2", "/Level:farm", "word"}, 0, {}},
        {"bridge port not a number",
         "d2",
         {"--frames=2", "/BridgePort:abc"},
         0,
         {"Bridge: the launch option /BridgePort needs a port number from 0 to 65535; running without the bridge"}},
        {"bridge port out of range",
         "d2",
         {"--frames=2", "/BridgePort:99999"},
         0,
         {"/BridgePort needs a port number", "running without the bridge"}},
        {"bridge port taken",
         "d2",
         {"--frames=2", "/BridgePort:" + takenPort},
         0,
         {"Bridge: cannot listen on 127.0.0.1:" + takenPort + " (", "running without the bridge"}},
        {"data folder of a killed process", "crashed", {"--frames=2"}, 0, {}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path out = mDir / ("out-" + std::to_string(i));
        const fs::path err = mDir / ("err-" + std::to_string(i));
        EXPECT_EQ(Wait(Start(c.data, c.args, out, err)), c.status) << ReadText(err);
        const std::string error = ReadText(err);
        for (const std::string& text : c.errorHas)
            EXPECT_EQ(Count(error, text), 1u) << "\"" << text << "\" not once in:\n" << error;
        EXPECT_FALSE(HasControlBytes(error)) << error;
        EXPECT_FALSE(HasControlBytes(ReadText(out)));
        const bool ran = ReadText(out).find("exit after") != std::string::npos;
        EXPECT_EQ(ran, c.status == 0) << (ran ? "ran although refused" : "did not run");
    }

    // The lock goes with an orderly exit too.
    ASSERT_EQ(Wait(holder), 0) << ReadText(mDir / "held.log");
    EXPECT_EQ(Wait(Start("held", {"--frames=2"}, mDir / "out-after", mDir / "err-after")), 0)
        << ReadText(mDir / "err-after");
}

} // namespace
