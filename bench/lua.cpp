// The engine's Lua VM beside Debian's lua5.3 on the same script files (bench/lua/*.lua):
// each script runs in-process on our VM and as a lua5.3 subprocess; the time ratio is printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lua.h"
#include "zq/lua/lualib.h"

namespace {

const char* const kScripts[] = {"fib", "loops", "tables", "strings", "binarytrees", "nbody"};
const char* const kPeer = "/usr/bin/lua5.3";

std::filesystem::path ScriptDir()
{
    std::vector<std::filesystem::path> candidates;
    if (const char* env = getenv("ZQ_LUA_BENCH_DIR"))
        candidates.emplace_back(env);
    candidates.push_back(std::filesystem::path(__FILE__).parent_path() / "lua");
    candidates.emplace_back("bench/lua");
    candidates.emplace_back("../../bench/lua");
    for (const auto& c : candidates) {
        std::error_code ec;
        if (std::filesystem::exists(c / "fib.lua", ec))
            return c;
    }
    return {};
}

void Silent(lua_State*, void*, int, int) {}

// The host's housekeeping: the VM never collects by itself, so the runner empties the
// nursery often and paces the major collector the way lua5.3 paces its own with the
// default pause: a cycle starts once the heap has doubled since the last one ended and
// then advances a step at a time. Both sides thus collect the old heap as it grows, and
// a script that allocates little pays for little collection on either.
struct Pacer
{
    int thresholdKb = 0;
    bool cycle = false;
};
Pacer gPacer;

void Housekeeping(lua_State* L, lua_Debug*)
{
    lua_gc(L, LUA_GCNURSERYCOLLECT, 0);
    if (!gPacer.cycle && lua_gc(L, LUA_GCCOUNT, 0) >= gPacer.thresholdKb)
        gPacer.cycle = true;
    if (gPacer.cycle && lua_gc(L, LUA_GCSTEP, 0) != 0) {
        gPacer.cycle = false;
        gPacer.thresholdKb = 2 * lua_gc(L, LUA_GCCOUNT, 0);
    }
}

int Discard(lua_State*)
{
    return 0;
}

bool RunOurs(const std::string& file)
{
    gPacer = Pacer{};
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "print", Discard);
    lua_setgcevent(L, Silent, nullptr);
    lua_sethook(L, Housekeeping, LUA_MASKCOUNT, 20000);
    bool ok = luaL_loadfilex(L, file.c_str(), "t") == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
    if (!ok)
        fprintf(stderr, "%s: %s\n", file.c_str(), lua_tostring(L, -1));
    lua_close(L);
    return ok;
}

void BM_Ours(benchmark::State& state, std::string file)
{
    for (auto _ : state) {
        if (!RunOurs(file)) {
            state.SkipWithError("script failed");
            break;
        }
    }
}

void BM_Lua53(benchmark::State& state, std::string file)
{
    std::string cmd = std::string(kPeer) + " '" + file + "' > /dev/null";
    for (auto _ : state) {
        if (system(cmd.c_str()) != 0) {
            state.SkipWithError("lua5.3 failed");
            break;
        }
    }
}

// Prints the usual table, then our time over lua5.3's for each script (run with
// --benchmark_repetitions=N to take the best of N).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The best of the repetitions: the machine's other load only ever adds time.
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            auto [it, fresh] = mTimes.emplace(r.run_name.function_name, r.GetAdjustedRealTime());
            if (!fresh && r.GetAdjustedRealTime() < it->second)
                it->second = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printf("\n%-14s %12s %12s %8s\n", "script", "ours", "lua5.3", "ratio");
        for (const char* s : kScripts) {
            auto a = mTimes.find(std::string("ours/") + s);
            auto b = mTimes.find(std::string("lua5.3/") + s);
            if (a == mTimes.end() || b == mTimes.end())
                continue;
            printf("%-14s %10.1fms %10.1fms %8.2f\n", s, a->second, b->second, a->second / b->second);
        }
    }

private:
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path dir = ScriptDir();
    if (dir.empty()) {
        fprintf(stderr, "bench_lua: cannot find the scripts (set ZQ_LUA_BENCH_DIR to bench/lua)\n");
        return 1;
    }
    bool peer = std::filesystem::exists(kPeer);
    if (!peer)
        fprintf(stderr, "bench_lua: %s is not installed; only our VM runs\n", kPeer);
    for (const char* s : kScripts) {
        std::string file = (dir / (std::string(s) + ".lua")).string();
        benchmark::RegisterBenchmark((std::string("ours/") + s).c_str(), BM_Ours, file)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        if (peer)
            benchmark::RegisterBenchmark((std::string("lua5.3/") + s).c_str(), BM_Lua53, file)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
