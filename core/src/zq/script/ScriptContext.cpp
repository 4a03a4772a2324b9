// The script context: state creation, chunk loading, protected calls, error reports and collector work.
#include "zq/script/ScriptContext.h"

#include "zq/Alloc.h"
#include "zq/Assert.h"
#include "zq/AtomicLock.h"
#include "zq/IThread.h"
#include "zq/Symbol.h"
#include "zq/VFS.h"
#include "zq/log/Channel.h"
#include "zq/lua/lauxlib.h"
#include "zq/lua/lualib.h"
#include "zq/script/ContentLibraries.h"
#include "zq/script/LuaBinding.h"

#include <atomic>
#include <cstring>

namespace zq::script {

namespace {

log::Channel gScriptChannel(Symbol("script"), log::LogLevel::Warn);

std::atomic<ScriptErrorCallbackFunction> gErrorCallback{nullptr};

// The statistics word of every context (one lock for the five counters).
AtomicLock gStatsLock;
ScriptAllocationStats gStats;

void* CurrentThreadIdentity()
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(IThread::GetCurrentThreadId()));
}

// An error no protected call caught: log it with where it came from, then assert; the VM
// aborts when this returns.
int Panic(lua_State* state)
{
    const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : "(no error message)";
    luaL_traceback(state, state, message, 1);
    ZQ_LOG(gScriptChannel, log::LogLevel::Error, "unprotected script error: %s", lua_tostring(state, -1));
    ZQ_ASSERT(!"unprotected script error");
    return 0;
}

struct BufferReader
{
    const char* mpData;
    size_t mSize;
};

const char* ReadWhole(lua_State*, void* user, size_t* size)
{
    auto* reader = static_cast<BufferReader*>(user);
    *size = reader->mSize;
    reader->mSize = 0;
    return *size ? reader->mpData : nullptr;
}

// Names the generation argument of a nursery collection; no script table is made for it.
ZQ_REFLECT_ENUM(GetNurseryGenerationsEnum, "NurseryGenerations")
{
    e.AddValue("GenDefault", -1);
    e.AddValue("GenZero", 0);
    e.AddValue("GenOne", 1);
    e.AddValue("Max", 2);
}

} // namespace

void UpdateLuaMemoryGraph(ScriptContext* context)
{
    // The debug graph's sample operation is empty here; the samples are still taken.
    lua_State* state = context->GetState();
    const float gen0 = static_cast<float>(lua_gc(state, LUA_GCNURSERYCOUNT, 0));
    const float gen1 = static_cast<float>(lua_gc(state, LUA_GCNURSERYCOUNT, 1));
    const float total = static_cast<float>(lua_gc(state, LUA_GCCOUNT, 0)) * 1024.0f +
                        static_cast<float>(lua_gc(state, LUA_GCCOUNTB, 0));
    (void)gen0;
    (void)gen1;
    (void)total;
}

ScriptAllocationStats GetScriptAllocationStats()
{
    gStatsLock.Lock();
    const ScriptAllocationStats copy = gStats;
    gStatsLock.Unlock();
    return copy;
}

void SetScriptErrorCallback(ScriptErrorCallbackFunction callback)
{
    gErrorCallback.store(callback);
}

void ReportScriptError(lua_State* state, const char* message, int flag)
{
    if (ScriptErrorCallbackFunction callback = gErrorCallback.load()) {
        callback(state, message, flag);
    }
}

int ErrorHandler(lua_State* state)
{
    if (const char* message = lua_tostring(state, 1)) {
        luaL_traceback(state, state, message, 1);
        return 1;
    }
    if (lua_isnil(state, 1)) {
        return 1;
    }
    if (luaL_callmeta(state, 1, "__tostring")) {
        return 1;
    }
    lua_pushstring(state, "(no error message)");
    return 1;
}

bool ProtectedCall(lua_State* state, int nargs, int nresults)
{
    const int handler = lua_gettop(state) - nargs;
    lua_pushcfunction(state, &ErrorHandler);
    lua_insert(state, handler);
    if (lua_pcall(state, nargs, nresults, handler) != LUA_OK) {
        // A nil or non-string error value still reports, with a text of its own.
        const char* message = lua_tostring(state, -1);
        ReportScriptError(state, message ? message : "(no error message)", 1);
        lua_pop(state, 1);
        lua_remove(state, handler);
        return false;
    }
    lua_remove(state, handler);
    return true;
}

const char* GCEventMarker(int kind, int generation)
{
    switch (kind) {
    case LUA_GCEVFULL:
        return "Lua-Full-Collect";
    case LUA_GCEVGEN:
        return generation == 0 ? "Lua-Gen0-Collect" : generation == 1 ? "Lua-Gen1-Collect" : nullptr;
    case LUA_GCEVOVERFLOW:
        return generation == 0 ? "Lua-Gen0-Overflow" : generation == 1 ? "Lua-Gen1-Overflow" : nullptr;
    case LUA_GCEVBARRIER:
        return generation == 0 ? "Lua-Gen0-BarrierOverflow" : generation == 1 ? "Lua-Gen1-BarrierOverflow" : nullptr;
    default:
        return nullptr;
    }
}

void ScriptContext::OnLuaGCEvent(lua_State*, void*, int kind, int generation)
{
    // The memory graph's markers are empty operations here; the label is still interned.
    if (const char* marker = GCEventMarker(kind, generation)) {
        (void)Symbol(marker);
    }
}

void* ScriptContext::Allocate(void*, void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0) {
        if (!block) {
            return nullptr;
        }
        gStatsLock.Lock();
        gStats.mBytesInUse -= static_cast<int64_t>(oldSize);
        gStats.mFrees++;
        gStatsLock.Unlock();
        Free(block);
        return nullptr;
    }
    gStatsLock.Lock();
    gStats.mTotalBytes += static_cast<int64_t>(newSize);
    gStats.mAllocations++;
    if (block) {
        gStats.mFrees++;
        gStats.mBytesInUse += static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize);
    } else {
        // Without a block the old size is Lua's type tag, not a size.
        gStats.mBytesInUse += static_cast<int64_t>(newSize);
    }
    if (gStats.mBytesInUse > gStats.mPeakBytes) {
        gStats.mPeakBytes = gStats.mBytesInUse;
    }
    gStatsLock.Unlock();
    return block ? Realloc(block, newSize) : zq::Alloc(newSize, "script", "script", __FILE__, __LINE__, 0);
}

ScriptContext::ScriptContext(LibraryAccess access)
{
    mpState = lua_newstate(&ScriptContext::Allocate, this);
    lua_setowner(mpState, CurrentThreadIdentity());
    lua_atpanic(mpState, &Panic);
    lua_gc(mpState, LUA_GCSTOP, 0);
    luaL_openlibs(mpState);
    if (access == LibraryAccess::Content) {
        RestrictToContent(mpState);
    }
    lua_gc(mpState, LUA_GCRESTART, 0);
    lua_setgcevent(mpState, &ScriptContext::OnLuaGCEvent, this);
    RegisterAllTypes(mpState);
}

ScriptContext::~ScriptContext()
{
    Lock();
    auto inAnyList = [this](ScriptCoroutine* c) {
        return IsListed(mFinished, c) || IsListed(mPendingDeletion, c) || IsWaiting(c);
    };
    // A record may sit in both queues; destroy each once.
    std::vector<ScriptCoroutine*> queued;
    for (auto* queue : {&mReady, &mNext}) {
        for (ScriptCoroutine* c : *queue) {
            if (!inAnyList(c) && std::find(queued.begin(), queued.end(), c) == queued.end()) {
                queued.push_back(c);
            }
        }
        queue->clear();
    }
    for (ScriptCoroutine* c : queued) {
        delete c;
    }
    while (!mWaiting.empty()) {
        ScriptCoroutine* c = mWaiting.back().second;
        mWaiting.pop_back();
        if (!IsListed(mPendingDeletion, c) && !IsListed(mFinished, c)) {
            delete c;
        }
    }
    while (!mFinished.empty()) {
        ScriptCoroutine* c = mFinished.back();
        mFinished.pop_back();
        if (!IsListed(mPendingDeletion, c)) {
            delete c;
        }
    }
    while (!mPendingDeletion.empty()) {
        delete mPendingDeletion.back();
        mPendingDeletion.pop_back();
    }
    lua_releasehandle(mpState, mpClassBaseMetatable);
    mpClassBaseMetatable = nullptr;
    Unlock();
    lua_gc(mpState, LUA_GCCOLLECT, 0);
    lua_close(mpState);
}

bool ScriptContext::DoBuffer(const char* data, uint32_t size, const char* chunkName, int environment, int nargs,
                             int nresults, const char* mode)
{
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        size -= 3;
    }
    BufferReader reader{data, size};
    if (lua_load(mpState, &ReadWhole, &reader, chunkName, mode) != LUA_OK) {
        return false;
    }
    if (environment != 0) {
        lua_pushvalue(mpState, environment < 0 && environment > LUA_REGISTRYINDEX ? environment - 1 : environment);
        if (!lua_setupvalue(mpState, -2, 1)) {
            lua_pop(mpState, 1);
        }
    }
    if (nargs > 0) {
        // The arguments were pushed before the chunk; put the chunk below them.
        lua_insert(mpState, -(nargs + 1));
    }
    return ProtectedCall(mpState, nargs, nresults);
}

bool ScriptContext::LoadFile(const char* path, int environment, int nargs, int nresults)
{
    VFS* vfs = VFS::Get();
    if (!vfs || !path) {
        return false;
    }
    Ref<MemoryMap> map = vfs->MapFile(path, 0, 0);
    if (!map || (map->IsEmpty() && map->GetLength() != 0)) {
        return false;
    }
    const String chunkName = String("@") + path;
    if (map->GetLength() > UINT32_MAX) {
        lua_pushstring(mpState, "script file too large");
        return false;
    }
    const char* data = map->IsEmpty() ? "" : static_cast<const char*>(map->GetData());
    return DoBuffer(data, static_cast<uint32_t>(map->GetLength()), chunkName.c_str(), environment, nargs, nresults);
}

void ScriptContext::Lock()
{
    mMutex.lock();
    mpSavedOwner = lua_getowner(mpState);
    lua_setowner(mpState, CurrentThreadIdentity());
}

void ScriptContext::Unlock()
{
    lua_setowner(mpState, mpSavedOwner);
    mpSavedOwner = nullptr;
    mMutex.unlock();
}

bool ScriptContext::IsOwnedByCurrentThread() const
{
    return lua_getowner(mpState) == CurrentThreadIdentity();
}

void ScriptContext::FullCollect()
{
    lua_gc(mpState, LUA_GCCOLLECT, 0);
}

void ScriptContext::CollectGeneration(int generation)
{
    lua_gc(mpState, LUA_GCNURSERYCOLLECT, generation);
}

void ScriptContext::StepCollect()
{
    lua_gc(mpState, LUA_GCSTEP, 1);
}

int ScriptContext::PushClassBaseMetatable()
{
    if (!mpClassBaseMetatable) {
        lua_newtable(mpState);
        lua_getglobal(mpState, "_G");
        lua_setfield(mpState, -2, "__index");
        lua_pushvalue(mpState, -1);
        mpClassBaseMetatable = lua_newhandle(mpState, nullptr);
        return 1;
    }
    lua_pushhandle(mpState, mpClassBaseMetatable);
    return 1;
}

void ScriptContext::Tick(ScriptEngineThreadPolicy threadPolicy, ScriptEngineGCPolicy gcPolicy)
{
    if (!IsOwnedByCurrentThread()) {
        return;
    }
    Lock();
    if (threadPolicy == ScriptEngineThreadPolicy::ResumeAll) {
        WakeWaiters();
        RunCoroutines();
    } else if (threadPolicy == ScriptEngineThreadPolicy::ResumeOne) {
        WakeWaiters();
        ResumeOne();
    }
    UpdateLuaMemoryGraph(this);
    switch (gcPolicy) {
    case ScriptEngineGCPolicy::Full:
        FullCollect();
        break;
    case ScriptEngineGCPolicy::Generation:
        CollectGeneration(-1);
        break;
    case ScriptEngineGCPolicy::Step:
        StepCollect();
        break;
    case ScriptEngineGCPolicy::None:
        break;
    }
    Unlock();
}

} // namespace zq::script
