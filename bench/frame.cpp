// The cost of a frame of the game run headless and unpaced: the whole process's CPU time per frame
// and the engine's own share (update, recording and replay, as the game reports them), on a small
// 320 x 480 surface and on the default device profile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Frames of a measured run, and of the short run whose cost (start-up and shut-down) is taken off.
constexpr int kFrames = 600;
constexpr int kBaseFrames = 60;

struct RunResult
{
    bool ok = false;
    long long frames = 0;
    double cpuSeconds = 0.0; // user + system of the whole process
    double updateMs = 0.0;   // per frame, as the game reports them
    double recordingMs = 0.0;
    double replayMs = 0.0;
};

double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// Runs the game for frames frames with extra options; its output goes to a file read back after.
// With screenshot, the game keeps a copy of every presented frame for a screenshot at the end.
RunResult RunGame(int frames, const std::vector<std::string>& extra, bool screenshot)
{
    RunResult result;
    char pattern[] = "/tmp/bench-frame-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return result;
    }
    const fs::path dir = pattern;
    std::vector<std::string> args = {PALLO_BINARY,     "--host-headless",
                                     "--host-unpaced", "--host-data=" + (dir / "data").string(),
                                     "--frames",       std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    if (screenshot) {
        args.insert(args.end(), {"--screenshot", (dir / "shot.png").string()});
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    const std::string log = (dir / "log.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (error == 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        std::ifstream in(log);
        std::string line;
        bool phases = false;
        while (std::getline(in, line)) {
            phases |=
                std::sscanf(line.c_str(), "pallo: engine CPU per frame: update %lf ms, recording %lf ms, replay %lf ms",
                            &result.updateMs, &result.recordingMs, &result.replayMs) == 3;
            std::sscanf(line.c_str(), "pallo: exit after %lld frames", &result.frames);
        }
        result.ok = phases && result.frames > 0;
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return result;
}

struct Sample
{
    double processMs;
    double engineMs;
    double updateMs;
    double recordingMs;
    double replayMs;
};

std::map<std::string, std::vector<Sample>>& Samples()
{
    static std::map<std::string, std::vector<Sample>> samples;
    return samples;
}

// One iteration: a long and a short run; the process's CPU per frame is the difference over the
// difference in frames, so start-up and shut-down fall out.
void BM_Frame(benchmark::State& state, const std::string& name, const std::vector<std::string>& extra, bool screenshot)
{
    for (auto _ : state) {
        const RunResult base = RunGame(kBaseFrames, extra, screenshot);
        const RunResult run = RunGame(kFrames, extra, screenshot);
        if (!base.ok || !run.ok || run.frames <= base.frames) {
            state.SkipWithError("the game did not run to its frame limit");
            return;
        }
        Sample sample;
        sample.processMs = (run.cpuSeconds - base.cpuSeconds) * 1e3 / double(run.frames - base.frames);
        sample.updateMs = run.updateMs;
        sample.recordingMs = run.recordingMs;
        sample.replayMs = run.replayMs;
        sample.engineMs = run.updateMs + run.recordingMs + run.replayMs;
        Samples()[name].push_back(sample);
        state.SetIterationTime(sample.processMs * 1e-3);
        state.counters["engine_us"] = sample.engineMs * 1e3;
    }
}

const std::vector<std::string> kSmallSurface = {"--host-set=width=320", "--host-set=height=480", "--host-set=scale=1",
                                                "--host-set=native_scale=1"};

BENCHMARK_CAPTURE(BM_Frame, small_320x480, std::string("small 320x480"), kSmallSurface, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Frame, default_profile, std::string("default profile"), std::vector<std::string>{}, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// What a screenshot run pays for reading every presented frame back.
BENCHMARK_CAPTURE(BM_Frame, default_profile_screenshot, std::string("default profile, screenshot run"),
                  std::vector<std::string>{}, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double MedianOf(const std::vector<Sample>& samples, double Sample::*field)
{
    std::vector<double> values;
    for (const Sample& s : samples) {
        values.push_back(s.*field);
    }
    return Median(values);
}

// The goals the figures are held to: a frame's whole-process CPU on the small surface, and the
// engine's own share on the default profile.
constexpr double kSmallProcessGoalMs = 3.0;
constexpr double kDefaultEngineGoalMs = 2.0;

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n");
    for (const auto& [name, samples] : Samples()) {
        std::printf("%s: process CPU %.3f ms per frame; engine %.3f ms (update %.3f, recording %.3f, replay %.3f)\n",
                    name.c_str(), MedianOf(samples, &Sample::processMs), MedianOf(samples, &Sample::engineMs),
                    MedianOf(samples, &Sample::updateMs), MedianOf(samples, &Sample::recordingMs),
                    MedianOf(samples, &Sample::replayMs));
    }
    if (auto small = Samples().find("small 320x480"); small != Samples().end()) {
        std::printf("ratio process CPU per frame small 320x480 / goal %.0f ms: %.2f\n", kSmallProcessGoalMs,
                    MedianOf(small->second, &Sample::processMs) / kSmallProcessGoalMs);
    }
    if (auto full = Samples().find("default profile"); full != Samples().end()) {
        std::printf("ratio engine CPU per frame default profile / goal %.0f ms: %.2f\n", kDefaultEngineGoalMs,
                    MedianOf(full->second, &Sample::engineMs) / kDefaultEngineGoalMs);
    }
    std::fflush(stdout);
    return 0;
}
