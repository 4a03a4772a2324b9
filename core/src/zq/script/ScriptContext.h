// zq::script::ScriptContext: one Lua state with its allocator, libraries, error reporting,
// collector stepping and coroutine scheduler.
//
// Invariants:
// - Every entry from engine code into Lua goes through ProtectedCall (or lua_resume), so a
//   script error never reaches the panic function; the panic function only logs and asserts.
// - Scheduler records: a record is in at most one of finished / pending deletion, and at most
//   once in each; the ready and next queues may still name a record that is finished,
//   pending deletion or waiting, and the scheduler skips such entries. Each record is
//   destroyed exactly once, by RunCoroutines or the destructor.
// - The state, the queues and the lists belong to the thread named by the state's owner
//   slot; Lock/Unlock hand them to another thread.
#pragma once

#include "zq/future/FutureQueue.h"
#include "zq/lua/lua.h"
#include "zq/reflect/Reflect.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace zq {

// The future standing for two futures: finished when both are.
class FutureUnion : public FutureBase
{
public:
    ZQ_REFLECT_CLASS(FutureUnion, FutureBase)

    FutureUnion() = default;
    FutureUnion(IFuture* first, IFuture* second) : mFirst(first), mSecond(second) {}

    FutureResult GetFutureResult() const override;
    bool IsFinished() const override;
    bool HasCallback() const override { return false; }
    void RunCallback() override {}

private:
    Ref<IFuture> mFirst;
    Ref<IFuture> mSecond;
};

// The result and finished state of any engine future (an IFuture that is not a FutureBase
// never finishes).
FutureResult GetResultOf(const IFuture* future);
bool IsFutureFinished(const IFuture* future);

} // namespace zq

namespace zq::script {

class ScriptContext;

enum class ScriptEngineGCPolicy : int32_t
{
    None = 0,
    Step = 1,
    Generation = 2,
    Full = 3,
};

enum class ScriptEngineThreadPolicy : int32_t
{
    None = 0,
    ResumeOne = 1,
    ResumeAll = 2,
};

// Which host access the standard io and os libraries give the context's scripts.
enum class LibraryAccess
{
    // io reads files through the virtual file system only; os keeps time and clock functions
    // (no exit, getenv, remove, rename, execute, tmpname or setlocale).
    Content,
    // The complete libraries, for tools that ask for them.
    Full,
};

// A script coroutine: a Lua thread run across frames by the context's scheduler.
class ScriptCoroutine
{
public:
    explicit ScriptCoroutine(ScriptContext* context);
    ~ScriptCoroutine();
    ScriptCoroutine(const ScriptCoroutine&) = delete;
    ScriptCoroutine& operator=(const ScriptCoroutine&) = delete;

    void SetAutoDelete(bool value) { mAutoDelete = value; }
    bool IsAutoDelete() const { return mAutoDelete; }
    bool HasFailed() const { return mFailed; }
    void SetFailed() { mFailed = true; }
    // Marks the coroutine's future succeeded.
    void Complete();
    void ScheduleDelete();

    lua_State* GetThread() const { return mpThread; }
    EmptyFuture* GetFuture() const { return mFuture.Get(); }
    ScriptContext* GetContext() const { return mpContext; }

private:
    Ref<EmptyFuture> mFuture;
    ScriptContext* mpContext = nullptr;
    lua_State* mpThread = nullptr;
    lua_Handle* mpThreadHandle = nullptr;
    bool mAutoDelete = false;
    bool mFailed = false;
};

// Process-wide allocation statistics of every context.
struct ScriptAllocationStats
{
    int64_t mBytesInUse = 0;
    int64_t mTotalBytes = 0;
    int64_t mAllocations = 0;
    int64_t mFrees = 0;
    int64_t mPeakBytes = 0;
};
ScriptAllocationStats GetScriptAllocationStats();

using ScriptErrorCallbackFunction = void (*)(lua_State* state, const char* message, int flag);
// Receives every reported script error; null (the default) leaves failures silent apart
// from their results. Set while no script runs.
void SetScriptErrorCallback(ScriptErrorCallbackFunction callback);
void ReportScriptError(lua_State* state, const char* message, int flag);

// Calls the function below its `nargs` arguments with the traceback handler; on failure
// reports the error (flag 1), pops it and returns false. nresults must not be LUA_MULTRET.
bool ProtectedCall(lua_State* state, int nargs, int nresults);
// The Lua message handler: message + traceback, "__tostring" text or "(no error message)".
int ErrorHandler(lua_State* state);

class ScriptContext
{
public:
    // Owner thread: the constructing thread.
    explicit ScriptContext(LibraryAccess access = LibraryAccess::Content);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    lua_State* GetState() const { return mpState; }

    // Reads a script file through the virtual file system and runs it as text. False when
    // the file is missing (stack untouched), when it does not load (the message stays on
    // the stack) or when it fails (reported, message popped). `environment` is a stack
    // index of a table made the chunk's _ENV, 0 for the globals.
    bool LoadFile(const char* path, int environment = 0, int nargs = 0, int nresults = 0);
    // The same for a chunk in memory (a leading UTF-8 byte-order mark is skipped). Text only
    // unless `mode` names binary ("b" or "bt") explicitly.
    bool DoBuffer(const char* data, uint32_t size, const char* chunkName, int environment = 0, int nargs = 0,
                  int nresults = 0, const char* mode = "t");
    bool Call(int nargs, int nresults) { return ProtectedCall(mpState, nargs, nresults); }

    void Lock();
    void Unlock();
    bool IsOwnedByCurrentThread() const;

    void FullCollect();
    void CollectGeneration(int generation);
    void StepCollect();

    // Pushes {"__index" = _G}, made on first use.
    int PushClassBaseMetatable();

    // Per-frame work of this context under the given policies; returns at once on a thread
    // that does not own the state.
    void Tick(ScriptEngineThreadPolicy threadPolicy, ScriptEngineGCPolicy gcPolicy);

    // --- scheduler -----------------------------------------------------------
    enum class ResumeOutcome
    {
        Finished,
        Requeue,
        Wait,
    };
    // A new coroutine at the back of the ready queue; the context owns it.
    ScriptCoroutine* CreateCoroutine();
    ResumeOutcome ResumeCoroutine(lua_State* from, ScriptCoroutine* coroutine, int nargs, Ref<IFuture>& waitOn);
    void ResumeWithArguments(ScriptCoroutine* coroutine, int nargs);
    void ResumeOne();
    void RunCoroutines();
    void ResumeAllReady();
    void WakeWaiters();
    void WaitOnFuture(ScriptCoroutine* coroutine, IFuture* future);
    void OnCoroutineFinished(ScriptCoroutine* coroutine);
    void ScheduleDelete(ScriptCoroutine* coroutine);

    size_t GetReadyCount() const { return mReady.size(); }
    size_t GetWaitingCount() const { return mWaiting.size(); }
    const std::vector<ScriptCoroutine*>& GetFinished() const { return mFinished; }
    const std::vector<ScriptCoroutine*>& GetPendingDeletion() const { return mPendingDeletion; }

    static void* Allocate(void* user, void* block, size_t oldSize, size_t newSize);

private:
    // Resumes once and files a finished or waiting coroutine; true when it yielded plainly
    // and the caller requeues it.
    bool ResumeAndFile(ScriptCoroutine* coroutine, int nargs);
    bool IsListed(const std::vector<ScriptCoroutine*>& list, ScriptCoroutine* coroutine) const;
    bool IsWaiting(ScriptCoroutine* coroutine) const;
    static void OnLuaGCEvent(lua_State* state, void* user, int kind, int generation);

    lua_State* mpState = nullptr;
    void* mpSavedOwner = nullptr;
    std::recursive_mutex mMutex;
    lua_Handle* mpClassBaseMetatable = nullptr;
    std::deque<ScriptCoroutine*> mReady;
    std::deque<ScriptCoroutine*> mNext;
    std::vector<ScriptCoroutine*> mFinished;
    std::vector<ScriptCoroutine*> mPendingDeletion;
    std::vector<std::pair<Ref<IFuture>, ScriptCoroutine*>> mWaiting;
};

// Samples the context's nursery generations and total Lua memory for the "Lua Memory" graph.
void UpdateLuaMemoryGraph(ScriptContext* context);

// The label the "Lua Memory" graph gets for a collector event; null for none.
const char* GCEventMarker(int kind, int generation);

} // namespace zq::script
