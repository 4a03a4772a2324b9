// The engine's Lua VM beside Debian's liblua5.3 on the same script files (bench/lua/*.lua),
// both in this process: each script's printed output must match before it is timed, and the
// time ratio (ours over lua5.3) is printed per script.
//
// The peer exports the same C API names as our VM, so linking it at build time would bind its
// internal calls to our functions; it is loaded with dlopen(RTLD_DEEPBIND) instead, which keeps
// its calls inside itself.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "zq/lua/lauxlib.h"
#include "zq/lua/lua.h"
#include "zq/lua/lualib.h"

namespace {

const char* const kScripts[] = {"fib", "loops", "tables", "strings", "binarytrees", "nbody", "coroutines"};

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

// What 'print' writes, in either VM: each argument through luaL_tolstring, tab-separated.
std::string gOutput;

// ---- our VM ----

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

int OurPrint(lua_State* L)
{
    int n = lua_gettop(L);
    for (int i = 1; i <= n; i++) {
        size_t len;
        const char* s = luaL_tolstring(L, i, &len);
        if (i > 1)
            gOutput += '\t';
        gOutput.append(s, len);
        lua_settop(L, -2);
    }
    gOutput += '\n';
    return 0;
}

bool RunOurs(const std::string& file)
{
    gPacer = Pacer{};
    gOutput.clear();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "print", OurPrint);
    lua_setgcevent(L, Silent, nullptr);
    lua_sethook(L, Housekeeping, LUA_MASKCOUNT, 20000);
    bool ok = luaL_loadfilex(L, file.c_str(), "t") == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
    if (!ok)
        fprintf(stderr, "%s: %s\n", file.c_str(), lua_tostring(L, -1));
    lua_close(L);
    return ok;
}

// ---- lua5.3 ----

struct PeerState; // the peer's lua_State, opaque here
using PeerFunction = int (*)(PeerState*);

struct Peer
{
    PeerState* (*newstate)();
    void (*openlibs)(PeerState*);
    int (*loadfilex)(PeerState*, const char*, const char*);
    int (*pcallk)(PeerState*, int, int, int, intptr_t, void*);
    void (*close)(PeerState*);
    void (*pushcclosure)(PeerState*, PeerFunction, int);
    void (*setglobal)(PeerState*, const char*);
    const char* (*tolstring)(PeerState*, int, size_t*);
    const char* (*auxtolstring)(PeerState*, int, size_t*);
    int (*gettop)(PeerState*);
    void (*settop)(PeerState*, int);
};
Peer gPeer;

bool LoadPeer()
{
    void* lib = dlopen("liblua5.3.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (lib == nullptr)
        return false;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
        void* sym = dlsym(lib, name);
        ok = ok && sym != nullptr;
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(sym);
    };
    bind(gPeer.newstate, "luaL_newstate");
    bind(gPeer.openlibs, "luaL_openlibs");
    bind(gPeer.loadfilex, "luaL_loadfilex");
    bind(gPeer.pcallk, "lua_pcallk");
    bind(gPeer.close, "lua_close");
    bind(gPeer.pushcclosure, "lua_pushcclosure");
    bind(gPeer.setglobal, "lua_setglobal");
    bind(gPeer.tolstring, "lua_tolstring");
    bind(gPeer.auxtolstring, "luaL_tolstring");
    bind(gPeer.gettop, "lua_gettop");
    bind(gPeer.settop, "lua_settop");
    return ok;
}

int PeerPrint(PeerState* L)
{
    int n = gPeer.gettop(L);
    for (int i = 1; i <= n; i++) {
        size_t len;
        const char* s = gPeer.auxtolstring(L, i, &len);
        if (i > 1)
            gOutput += '\t';
        gOutput.append(s, len);
        gPeer.settop(L, -2);
    }
    gOutput += '\n';
    return 0;
}

bool RunPeer(const std::string& file)
{
    gOutput.clear();
    PeerState* L = gPeer.newstate();
    gPeer.openlibs(L);
    gPeer.pushcclosure(L, PeerPrint, 0);
    gPeer.setglobal(L, "print");
    bool ok = gPeer.loadfilex(L, file.c_str(), "t") == 0 && gPeer.pcallk(L, 0, 0, 0, 0, nullptr) == 0;
    if (!ok)
        fprintf(stderr, "%s (lua5.3): %s\n", file.c_str(), gPeer.tolstring(L, -1, nullptr));
    gPeer.close(L);
    return ok;
}

void BM_Ours(benchmark::State& state, std::string file, bool same)
{
    if (!same) {
        state.SkipWithError("output differs from lua5.3's");
        return;
    }
    for (auto _ : state) {
        if (!RunOurs(file)) {
            state.SkipWithError("script failed");
            break;
        }
    }
}

void BM_Lua53(benchmark::State& state, std::string file)
{
    for (auto _ : state) {
        if (!RunPeer(file)) {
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
            printf("%-14s %10.2fms %10.2fms %8.2f\n", s, a->second, b->second, a->second / b->second);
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
    bool peer = LoadPeer();
    if (!peer)
        fprintf(stderr, "bench_lua: liblua5.3.so.0 cannot be loaded; only our VM runs\n");
    for (const char* s : kScripts) {
        std::string file = (dir / (std::string(s) + ".lua")).string();
        bool same = true;
        if (peer) {
            std::string theirs = RunPeer(file) ? gOutput : "<failed>";
            std::string ours = RunOurs(file) ? gOutput : "<failed>";
            same = ours == theirs;
            if (!same)
                fprintf(stderr, "bench_lua: %s prints\n%s-- but lua5.3 prints\n%s", s, ours.c_str(), theirs.c_str());
        }
        benchmark::RegisterBenchmark((std::string("ours/") + s).c_str(), BM_Ours, file, same)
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
