// The collector: nursery allocation and limits, remembered sets, minor collections, the
// incremental major collector, collector events, out-of-memory safety and stress runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LuaTestHelpers.h"
#include "zq/lua/lstate.h"

using zq::luatest::Script;

namespace {

// Allocator that can be told to fail, and that always moves a block it resizes (so stale
// addresses are caught by the address sanitizer).
struct TestAlloc
{
    long failAfter = -1; // allocations (growing requests) left before they fail; -1 never
    bool moveOnRealloc = false;
    long allocations = 0;

    static void* Fn(void* ud, void* ptr, size_t osize, size_t nsize)
    {
        auto* a = static_cast<TestAlloc*>(ud);
        if (nsize == 0) {
            free(ptr);
            return nullptr;
        }
        size_t old = ptr ? osize : 0;
        if (nsize > old) {
            a->allocations++;
            if (a->failAfter == 0)
                return nullptr;
            if (a->failAfter > 0)
                a->failAfter--;
        }
        if (a->moveOnRealloc && ptr != nullptr) {
            void* n = malloc(nsize);
            if (n == nullptr)
                return nullptr;
            memcpy(n, ptr, old < nsize ? old : nsize);
            free(ptr);
            return n;
        }
        return realloc(ptr, nsize);
    }
};

// A state on a test allocator with the base library; 'print' appends to Out.
struct State
{
    TestAlloc alloc;
    lua_State* L = nullptr;
    std::string out;

    State()
    {
        L = lua_newstate(&TestAlloc::Fn, &alloc);
        luaL_openlibs(L);
        lua_pushlightuserdata(L, &out);
        lua_pushcclosure(
            L,
            [](lua_State* L) {
                auto* o = static_cast<std::string*>(lua_touserdata(L, lua_upvalueindex(1)));
                for (int i = 1; i <= lua_gettop(L); i++) {
                    if (i > 1)
                        *o += '\t';
                    size_t len;
                    const char* s = luaL_tolstring(L, i, &len);
                    o->append(s, len);
                    lua_pop(L, 1);
                }
                *o += '\n';
                return 0;
            },
            1);
        lua_setglobal(L, "print");
    }
    ~State() { lua_close(L); }

    std::string Run(const std::string& code)
    {
        out.clear();
        int status = luaL_loadbufferx(L, code.data(), code.size(), "=test", "t");
        if (status == LUA_OK)
            status = lua_pcall(L, 0, 0, 0);
        if (status != LUA_OK) {
            const char* msg = lua_tostring(L, -1);
            out += std::string("error: ") + (msg ? msg : "?");
            lua_pop(L, 1);
        }
        return out;
    }
};

// Runs lua_gc inside a protected call, so an out-of-memory error comes back as a status.
int ProtectedGc(lua_State* L, int what, int data)
{
    lua_pushcfunction(L, [](lua_State* L) {
        lua_gc(L, (int)lua_tointeger(L, 1), (int)lua_tointeger(L, 2));
        return 0;
    });
    lua_pushinteger(L, what);
    lua_pushinteger(L, data);
    int status = lua_pcall(L, 2, 0, 0);
    if (status != LUA_OK)
        lua_pop(L, 1);
    return status;
}

struct Event
{
    int kind;
    int arg;
    bool operator==(const Event& o) const { return kind == o.kind && arg == o.arg; }
};

void RecordEvent(lua_State*, void* ud, int kind, int arg)
{
    static_cast<std::vector<Event>*>(ud)->push_back({kind, arg});
}

// Builds and drops large object graphs: binary trees, long chains between young and old
// objects, weak tables and finalizers, under every kind of collection.
const char* const kStress = R"(
local rounds = ...
local function tree(d) if d == 0 then return {} end return {tree(d - 1), tree(d - 1)} end
local function count(t) if t[1] == nil then return 1 end return 1 + count(t[1]) + count(t[2]) end
local old = {}
for i = 1, 500 do old[i] = {i} end
collectgarbage()
local finalized = 0
local weakk = setmetatable({}, {__mode = "k"})
local weakv = setmetatable({}, {__mode = "v"})
local upv = {}
local function setter(v) upv = v end
for round = 1, rounds do
  local t = tree(8)
  assert(count(t) == 511)
  local chain = nil
  for i = 1, 800 do
    chain = {next = chain, ref = old[i % 500 + 1], s = "a long string for chain link number " .. i .. " of the round"}
  end
  for i = 1, 500 do old[i].young = {i, chain, tostring(i)} end
  setter({chain})
  local n, c = 0, chain
  while c do n = n + 1 assert(c.ref[1] >= 1 and #c.s > 40) c = c.next end
  assert(n == 800)
  for i = 1, 50 do local k = {} weakk[k] = i weakv[i] = {i} end
  weakk[old[1]] = "kept"
  for i = 1, 20 do setmetatable({}, {__gc = function() finalized = finalized + 1 end}) end
  local sel = round % 4
  if sel == 0 then collectgarbage("collectnursery", 0)
  elseif sel == 1 then collectgarbage("step")
  elseif sel == 2 then collectgarbage("collectnursery", 1)
  else collectgarbage("step") collectgarbage("collectnursery", 0) end
  for i = 1, 500 do assert(old[i][1] == i and old[i].young[1] == i and old[i].young[3] == tostring(i)) end
  assert(upv[1] == chain and count(t) == 511)
end
collectgarbage() collectgarbage()
assert(weakk[old[1]] == "kept")
local left = 0 for _ in pairs(weakk) do left = left + 1 end
print(finalized == 20 * rounds, left)
)";

std::string RunStress(State& s, int rounds)
{
    s.out.clear();
    if (luaL_loadbufferx(s.L, kStress, strlen(kStress), "=stress", "t") != LUA_OK)
        return lua_tostring(s.L, -1);
    lua_pushinteger(s.L, rounds);
    if (lua_pcall(s.L, 1, 0, 0) != LUA_OK) {
        std::string msg = std::string("error: ") + lua_tostring(s.L, -1);
        lua_pop(s.L, 1);
        return msg;
    }
    return s.out;
}

} // namespace

TEST(LuaNursery, BlocksUpTo511BytesAreYoung)
{
    State s;
    global_State* g = G(s.L);
    void* b = luaM_nurseryrealloc(s.L, nullptr, 0, 511);
    EXPECT_TRUE(luaC_isyoung(g, b));
    char* top = g->gen[0].top;
    EXPECT_EQ(luaM_nurseryrealloc(s.L, b, 511, 0), nullptr) << "releasing a young block";
    EXPECT_EQ(g->gen[0].top, top) << "its space comes back only with a minor collection";

    void* big = luaM_nurseryrealloc(s.L, nullptr, 0, 512);
    EXPECT_FALSE(luaC_isyoung(g, big));
    luaM_nurseryrealloc(s.L, big, 512, 0);

    char* grow = static_cast<char*>(luaM_nurseryrealloc(s.L, nullptr, 0, 500));
    ASSERT_TRUE(luaC_isyoung(g, grow));
    memset(grow, 'x', 500);
    char* moved = static_cast<char*>(luaM_nurseryrealloc(s.L, grow, 500, 600));
    EXPECT_FALSE(luaC_isyoung(g, moved));
    EXPECT_EQ(std::string(moved, 500), std::string(500, 'x'));
    EXPECT_EQ(reinterpret_cast<YoungHeader*>(grow - sizeof(YoungHeader))->size, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grow) % 16, 0u) << "young blocks suit any type";
    luaM_nurseryrealloc(s.L, moved, 600, 0);
}

TEST(LuaNursery, SuppressionCounterAndCounts)
{
    State s;
    lua_State* L = s.L;
    lua_gc(L, LUA_GCNURSERYCOLLECT, 1);
    EXPECT_EQ(lua_gc(L, LUA_GCNURSERYCOUNT, 0), 0);
    lua_newtable(L);
    EXPECT_GT(lua_gc(L, LUA_GCNURSERYCOUNT, 0), 0);
    EXPECT_EQ(lua_gc(L, LUA_GCNURSERYCOUNT, 2), 0);
    EXPECT_EQ(lua_gc(L, LUA_GCNURSERYCOUNT, -1), 0);
    lua_pop(L, 1);

    struct Case
    {
        std::vector<int> flags;
        bool young;
    };
    for (const Case& c : {Case{{1, 1, 0}, false}, Case{{0}, false}, Case{{1, 0}, true}}) {
        State t;
        for (int f : c.flags)
            lua_gc(t.L, LUA_GCNURSERYPAUSE, f);
        lua_newtable(t.L);
        EXPECT_EQ(luaC_isyoung(G(t.L), lua_topointer(t.L, -1)), c.young);
    }
}

TEST(LuaNursery, MinorCollectionsPromoteSurvivorsAndKeepIdentity)
{
    State s;
    lua_State* L = s.L;
    s.Run("keep = {} for i = 1, 100 do keep[i] = {i, 'a long string value, longer than forty bytes: ' .. i} end");
    lua_getglobal(L, "keep");
    size_t id = lua_toobjectid(L, -1);
    const void* before = lua_topointer(L, -1);
    EXPECT_TRUE(luaC_isyoung(G(L), before));
    lua_pop(L, 1);

    lua_gc(L, LUA_GCNURSERYCOLLECT, 0);
    global_State* g = G(L);
    EXPECT_EQ(g->gen[0].top, g->gen[0].base);
    lua_getglobal(L, "keep");
    EXPECT_EQ(lua_toobjectid(L, -1), id);
    EXPECT_EQ(luaC_genindex(g, lua_topointer(L, -1)), 1);
    lua_pop(L, 1);

    lua_gc(L, LUA_GCNURSERYCOLLECT, 7); // clamped: both generations
    EXPECT_EQ(g->gen[1].top, g->gen[1].base);
    lua_getglobal(L, "keep");
    EXPECT_FALSE(luaC_isyoung(g, lua_topointer(L, -1)));
    EXPECT_EQ(lua_toobjectid(L, -1), id);
    lua_pop(L, 1);
    EXPECT_EQ(s.Run("local n = 0 for i = 1, 100 do if keep[i][1] == i and #keep[i][2] > 40 then n = n + 1 end end "
                    "print(n)"),
              "100\n");
}

TEST(LuaNursery, SuppressedNurseryPromotesEverySurvivorToTheOldHeap)
{
    State s;
    lua_State* L = s.L;
    s.Run("keep = {} for i = 1, 50 do keep[i] = {i} end");
    lua_gc(L, LUA_GCNURSERYPAUSE, 1);
    lua_gc(L, LUA_GCNURSERYCOLLECT, 0);
    lua_gc(L, LUA_GCNURSERYPAUSE, 0);
    global_State* g = G(L);
    EXPECT_EQ(lua_gc(L, LUA_GCNURSERYCOUNT, 0), 0);
    EXPECT_EQ(lua_gc(L, LUA_GCNURSERYCOUNT, 1), 0);
    lua_getglobal(L, "keep");
    lua_rawgeti(L, -1, 50);
    const void* p = lua_topointer(L, -1);
    EXPECT_FALSE(luaC_isyoung(g, p));
    bool onlist = false;
    for (GCObject* o = g->allgc; o && !onlist; o = o->next)
        onlist = o == p;
    EXPECT_TRUE(onlist);
    lua_pop(L, 2);
}

TEST(LuaNursery, RememberedUpvalueHoldsOneCount)
{
    State s;
    lua_State* L = s.L;
    s.Run("local up function set(v) up = v end function get() return up end collectgarbage()");
    lua_getglobal(L, "get");
    auto* uv = static_cast<UpVal*>(lua_upvalueid(L, -1, 1));
    lua_pop(L, 1);
    ASSERT_NE(uv, nullptr);
    lu_mem base = uv->refcount;
    s.Run("set({v = 'young'})");
    EXPECT_EQ(uv->refcount, base + 1) << "listed in generation 0";
    lua_gc(L, LUA_GCNURSERYCOLLECT, 0);
    EXPECT_EQ(uv->refcount, base + 1) << "carried into generation 1";
    EXPECT_EQ(s.Run("print(get().v)"), "young\n");
    lua_gc(L, LUA_GCNURSERYCOLLECT, 1);
    EXPECT_EQ(uv->refcount, base) << "no longer listed once the value is old";
    EXPECT_EQ(s.Run("print(get().v)"), "young\n");
}

TEST(LuaNursery, StringCacheEntriesFollowMovesOrForgetDeadStrings)
{
    State s;
    lua_State* L = s.L;
    global_State* g = G(L);
    const char* text = "a string long enough to be made young by lua_pushstring, cached by address";
    lua_pushstring(L, text);
    lua_setglobal(L, "kept");
    lua_pushstring(L, "another long string that nothing keeps once it is popped from the stack");
    lua_pop(L, 1);
    lua_gc(L, LUA_GCNURSERYCOLLECT, 1);
    for (TString* ts : g->strcache)
        EXPECT_FALSE(luaC_isyoung(g, ts));
    lua_pushstring(L, text);
    EXPECT_STREQ(lua_tostring(L, -1), text);
    lua_getglobal(L, "kept");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
}

TEST(LuaNursery, RememberedReferencesSurviveMinorCollections)
{
    State s;
    // Old containers (globals, upvalues, metatables, handles, weak tables) refer to young objects.
    s.Run("holder = {} weak = setmetatable({}, {__mode = 'v'}) local up = 0 "
          "function getup() return up end function setup(v) up = v end collectgarbage()");
    s.Run("holder.t = {1, 2, 3} setup({x = 'up'}) weak[1] = {w = 1} "
          "setmetatable(holder, {__index = {fromindex = 'yes'}}) holder[1000] = {n = 1000}");
    lua_State* L = s.L;
    lua_newtable(L);
    lua_pushstring(L, "handled");
    lua_setfield(L, -2, "h");
    lua_Handle* h = lua_newhandle(L, reinterpret_cast<void*>(~uintptr_t(0))); // weak: still kept while young
    for (int gen : {0, 0, 1}) {
        lua_gc(L, LUA_GCNURSERYCOLLECT, gen);
        EXPECT_EQ(s.Run("print(holder.t[3], getup().x, weak[1].w, holder.fromindex, holder[1000].n)"),
                  "3\tup\t1\tyes\t1000\n");
        lua_pushhandle(L, h);
        lua_getfield(L, -1, "h");
        EXPECT_STREQ(lua_tostring(L, -1), "handled");
        lua_pop(L, 2);
    }
    lua_releasehandle(L, h);
    // Weakness takes effect once the value is old.
    EXPECT_EQ(s.Run("collectgarbage() print(weak[1])"), "nil\n");
}

TEST(LuaNursery, YoungFinalizersRunOnceAndErrorsDoNotStopTheCollection)
{
    State s;
    EXPECT_EQ(s.Run("n = 0 for i = 1, 10 do setmetatable({}, {__gc = function() n = n + 1 "
                    "if i == 3 then error('boom') end end}) end "
                    "collectgarbage('collectnursery', 0) print(n) collectgarbage() print(n)"),
              "10\n10\n");
    // A finalizer may keep its object: it must stay valid after the nursery is reused.
    EXPECT_EQ(s.Run("saved = nil setmetatable({v = 'alive'}, {__gc = function(o) saved = o end}) "
                    "collectgarbage('collectnursery', 0) for i = 1, 1000 do local x = {i} end "
                    "collectgarbage('collectnursery', 1) print(saved.v)"),
              "alive\n");
}

// C functions that call back into Lua keep reading their young arguments (gsub's subject,
// format's template) while the callback collects and allocates.
TEST(LuaNursery, CollectionsInsideCallbacksKeepTheCallersStrings)
{
    State s;
    EXPECT_EQ(s.Run("local subject = string.rep('abc ', 30)\n"
                    "local r = subject:gsub('%w+', function(w) collectgarbage('collectnursery', 1)\n"
                    "  for i = 1, 200 do local t = {i, ('x'):rep(60) .. i} end return w:upper() end)\n"
                    "print(r == string.rep('ABC ', 30))\n"
                    "local fmt = '%s and a template string long enough to be young: %d'\n"
                    "print(string.format(fmt, setmetatable({}, {__tostring = function() collectgarbage()\n"
                    "  for i = 1, 200 do local t = {('y'):rep(60)} end return 'obj' end}), 7))"),
              "true\nobj and a template string long enough to be young: 7\n");
    // Once no such caller is active, the space is reused again.
    lua_gc(s.L, LUA_GCNURSERYCOLLECT, 1);
    EXPECT_EQ(lua_gc(s.L, LUA_GCNURSERYCOUNT, 0), 0);
}

TEST(LuaNursery, RememberedSetDoublesAtHalfFull)
{
    std::vector<Event> events; // outlives the state, which reports its last collection
    State s;
    lua_setgcevent(s.L, RecordEvent, &events);
    global_State* g = G(s.L);
    RememberedSet* set = &g->gen[0].rset[RSET_OBJ];
    ASSERT_EQ(set->size, 1024);
    lua_State* L = s.L;
    lua_gc(L, LUA_GCNURSERYCOLLECT, 1);
    lua_gc(L, LUA_GCNURSERYPAUSE, 1);
    std::vector<GCObject*> olds;
    ASSERT_TRUE(lua_checkstack(L, 600));
    for (int i = 0; i < 513; i++) {
        lua_newtable(L);
        olds.push_back(static_cast<GCObject*>(const_cast<void*>(lua_topointer(L, -1))));
    }
    events.clear();
    for (int i = 0; i < 512; i++)
        luaC_rememberobj(L, &g->gen[0], olds[i]);
    EXPECT_EQ(set->count, 512);
    EXPECT_TRUE(events.empty());
    luaC_rememberobj(L, &g->gen[0], olds[0]); // already present, still doubles
    EXPECT_EQ(set->size, 2048);
    EXPECT_EQ(set->count, 512);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE((events[0] == Event{LUA_GCEVBARRIER, 0}));
    lua_gc(L, LUA_GCNURSERYPAUSE, 0);
    lua_settop(L, 0);
}

TEST(LuaGcEvents, ReportMinorAndMajorCollectionsAndOverflow)
{
    std::vector<Event> events; // outlives the state, which reports its last collection
    State s;
    lua_setgcevent(s.L, RecordEvent, &events);
    lua_gc(s.L, LUA_GCNURSERYCOLLECT, 0);
    lua_gc(s.L, LUA_GCNURSERYCOLLECT, 1);
    lua_gc(s.L, LUA_GCNURSERYCOLLECT, -3);
    EXPECT_EQ(events, (std::vector<Event>{{LUA_GCEVGEN, 0}, {LUA_GCEVGEN, 1}, {LUA_GCEVGEN, 0}}));

    events.clear();
    lua_gc(s.L, LUA_GCCOLLECT, 0);
    // A full collection starts a cycle, and every cycle starts by emptying the nursery.
    EXPECT_EQ(events, (std::vector<Event>{{LUA_GCEVFULL, 0}, {LUA_GCEVGEN, 1}, {LUA_GCEVGEN, 1}}));

    events.clear();
    s.Run("for i = 1, 40000 do local t = {i} end");
    int overflows = 0;
    for (const Event& e : events)
        overflows += e == Event{LUA_GCEVOVERFLOW, 0};
    EXPECT_EQ(overflows, 1) << "once until the next minor collection";
    lua_gc(s.L, LUA_GCNURSERYCOLLECT, 0);
    s.Run("for i = 1, 40000 do local t = {i} end");
    overflows = 0;
    for (const Event& e : events)
        overflows += e == Event{LUA_GCEVOVERFLOW, 0};
    EXPECT_EQ(overflows, 2);
}

// An old object that only a young object refers to when the cycle ends must survive it. The
// marker never looks inside young objects, so the collector must not judge the cycle while
// such references can hide in the nursery.
TEST(LuaIncrementalCollector, OldObjectsReachableOnlyThroughYoungOnesSurvive)
{
    int tried = 0;
    for (int steps = 1; steps < 60; steps++) {
        State s;
        lua_State* L = s.L;
        s.Run("holder = {} collected = false "
              "victim = setmetatable({v = 42}, {__gc = function() collected = true end}) "
              "chain = {} local c = chain for i = 1, 3000 do c.next = {} c = c.next end c.victim = victim last = c "
              "victim = nil collectgarbage()");
        lua_gc(L, LUA_GCSETSTEPMUL, 40);
        bool finished = false;
        for (int i = 0; i < steps && !finished; i++)
            finished = lua_gc(L, LUA_GCSTEP, 0) == 1 && i > 0;
        if (finished)
            break;
        tried++;
        // In the middle of the cycle: the victim moves behind a young table held by an old one.
        s.Run("local y = {o = last.victim} holder.y = y last.victim = nil");
        while (lua_gc(L, LUA_GCSTEP, 0) == 0) {
        }
        EXPECT_EQ(s.Run("print(collected, holder.y.o.v)"), "false\t42\n") << "after " << steps << " steps";
        EXPECT_EQ(s.Run("collectgarbage() print(collected, holder.y.o.v)"), "false\t42\n");
    }
    EXPECT_GT(tried, 3) << "the cycle must span several steps for the test to mean anything";
}

TEST(LuaIncrementalCollector, StepsFinishCyclesAndKeepEverythingReachable)
{
    State s;
    lua_State* L = s.L;
    s.Run("t = {} for i = 1, 5000 do t[i] = {i} end collectgarbage()");
    lua_gc(L, LUA_GCSETSTEPMUL, 40);
    int steps = 0;
    do {
        // The program keeps changing the graph between steps.
        s.Run("for i = 1, 50 do t[#t + 1] = {#t + 1} t[i] = {i} end");
        steps++;
    } while (lua_gc(L, LUA_GCSTEP, 0) == 0 && steps < 10000);
    EXPECT_GT(steps, 1);
    EXPECT_EQ(s.Run("local ok = true for i = 1, #t do ok = ok and t[i][1] == i end print(ok, #t > 5000)"),
              "true\ttrue\n");
}

// Running out of memory while survivors are copied out of the nursery leaves the heap as it was.
TEST(LuaMinorOutOfMemory, FailedCopyLeavesTheHeapUsable)
{
    int failures = 0;
    for (long n = 0; n < 400; n += 7) {
        State s;
        s.Run("keep = {} for i = 1, 300 do keep[i] = {i, {tostring(i)}, 'long string number ' .. i .. ' of the test "
              "run'} end");
        s.alloc.failAfter = n;
        int status = ProtectedGc(s.L, LUA_GCNURSERYCOLLECT, 1);
        s.alloc.failAfter = -1;
        if (status == LUA_OK)
            break;
        EXPECT_EQ(status, LUA_ERRMEM);
        failures++;
        const char* check = "local ok = true for i = 1, 300 do local k = keep[i] "
                            "ok = ok and k[1] == i and k[2][1] == tostring(i) and #k[3] > 20 end print(ok)";
        EXPECT_EQ(s.Run(check), "true\n");
        EXPECT_EQ(ProtectedGc(s.L, LUA_GCNURSERYCOLLECT, 1), LUA_OK);
        EXPECT_EQ(G(s.L)->collectgen, nullptr);
        EXPECT_EQ(s.Run(check), "true\n");
        EXPECT_EQ(s.Run("collectgarbage()") + s.Run(check), "true\n");
    }
    EXPECT_GT(failures, 0);
}

TEST(LuaGcStress, LargeGraphsUnderEveryKindOfCollection)
{
    State s;
    EXPECT_EQ(RunStress(s, 30), "true\t1\n");
}

// Collections at every instruction: every point where the interpreter may allocate is
// followed by a minor collection or a major step.
TEST(LuaGcStressEveryInstruction, LargeGraphs)
{
    State s;
    lua_sethook(
        s.L,
        [](lua_State* L, lua_Debug*) {
            static unsigned n = 0;
            n++;
            if (n % 3 == 0)
                lua_gc(L, LUA_GCSTEP, 0);
            else
                lua_gc(L, LUA_GCNURSERYCOLLECT, (int)(n % 2));
        },
        LUA_MASKCOUNT, 1);
    EXPECT_EQ(RunStress(s, 2), "true\t1\n");
}

// Every stack reallocation moves the stack, and the hook reallocates it at every instruction.
TEST(LuaGcStressMovingStack, LargeGraphs)
{
    State s;
    s.alloc.moveOnRealloc = true;
    lua_sethook(
        s.L,
        [](lua_State* L, lua_Debug*) {
            static unsigned n = 0;
            if (++n % 64 == 0)
                lua_gc(L, LUA_GCNURSERYCOLLECT, 0);
            luaD_reallocstack(L, L->stacksize);
        },
        LUA_MASKCOUNT, 1);
    EXPECT_EQ(RunStress(s, 3), "true\t1\n");
}

// Allocation fails at many different points: every run ends cleanly, with the result or with
// a memory error, and the state can still be closed.
TEST(LuaGcStressFailingAllocator, LargeGraphs)
{
    int failed = 0, passed = 0;
    for (long n = 50; n < 60000; n = n * 5 / 4 + 7) {
        State s;
        s.alloc.failAfter = n;
        std::string r = RunStress(s, 4);
        s.alloc.failAfter = -1;
        if (r == "true\t1\n")
            passed++;
        else {
            EXPECT_NE(r.find("not enough memory"), std::string::npos) << r;
            failed++;
        }
        EXPECT_EQ(s.Run("collectgarbage() collectgarbage('collectnursery', 1) print('ok')"), "ok\n");
    }
    EXPECT_GT(failed, 0);
}
