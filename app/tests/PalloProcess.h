// Starting the game binary from a test: its arguments, environment and a log file for its output.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace pallo_test {

// This process's environment, without the entries whose text starts with one of `dropped`.
inline std::vector<std::string> InheritedEnvironment(const std::vector<std::string>& dropped)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool keep = true;
        for (const std::string& prefix : dropped)
            keep = keep && text.rfind(prefix, 0) != 0;
        if (keep)
            environment.push_back(text);
    }
    return environment;
}

// Spawns the binary at args[0] with `environment`; its standard output and error go to `log`.
// -1 when it could not be started.
inline pid_t SpawnWithLog(std::vector<std::string> args, std::vector<std::string> environment,
                          const std::filesystem::path& log)
{
    std::vector<char*> argv, envp;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -signal when a signal ended it; -1000 when it could not be reaped.
inline int WaitForExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace pallo_test
