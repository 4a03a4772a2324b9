// Script classes loaded from files, their event handlers, the engine-side value references and
// the global script engine record.
//
// A class file runs once with a fresh class table as _ENV; its "On..." functions become the
// handlers of the events whose reflected event names match ("OnAsync..." ones run as
// coroutines). Everything here runs on the owner thread of the engine's script context.
#pragma once

#include "zq/reflect/Object.h"
#include "zq/script/ScriptContext.h"
#include "zq/script/ScriptObjectRef.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace zq::script {

// Engine-side owner of one Lua value.
class ScriptRef
{
public:
    ScriptRef() = default;
    ~ScriptRef();
    ScriptRef(const ScriptRef&) = delete;
    // Shares the other's value through a new handle.
    ScriptRef& operator=(const ScriptRef& other);

    // Takes the value on top of the state's stack (popped); nil leaves the reference empty.
    void Set(lua_State* state);
    // Pushes the value, nil when empty.
    void Push(lua_State* state) const;
    int PushResult(lua_State* state) const
    {
        Push(state);
        return 1;
    }
    int PushOrNilResult(lua_State* state) const { return PushResult(state); }
    bool IsEmpty() const { return mpHandle == nullptr; }

private:
    void ReleaseHandle();

    lua_State* mpState = nullptr;
    lua_Handle* mpHandle = nullptr;
};

class ScriptClass;

// A value of a class table looked up by name; releases its handle when destroyed.
class ScriptClassHandle
{
public:
    ScriptClassHandle(ScriptContext* context, lua_Handle* handle) : mpContext(context), mpHandle(handle) {}
    ~ScriptClassHandle();
    ScriptClassHandle(const ScriptClassHandle&) = delete;
    ScriptClassHandle& operator=(const ScriptClassHandle&) = delete;
    ScriptClassHandle(ScriptClassHandle&& other) noexcept
        : mpContext(other.mpContext), mpHandle(std::exchange(other.mpHandle, nullptr))
    {}

    bool IsEmpty() const { return mpHandle == nullptr; }
    lua_Handle* Get() const { return mpHandle; }

private:
    ScriptContext* mpContext;
    lua_Handle* mpHandle;
};

struct EventHandler
{
    lua_Handle* mpFunction = nullptr;
    bool mAsync = false;
};

class ScriptClass
{
public:
    explicit ScriptClass(ScriptContext* context) : mpContext(context) {}
    ~ScriptClass();
    ScriptClass(const ScriptClass&) = delete;
    ScriptClass& operator=(const ScriptClass&) = delete;

    // Maps the file and runs it as the class; false when it cannot be mapped or fails.
    bool LoadFile(const char* path);
    // Pushes the class table, making it on first use.
    int PushClassTable();
    int PushInstanceMetatable();
    // class-table[name] with ordinary indexing; empty for nil.
    ScriptClassHandle GetMember(const char* name);

    ScriptContext* GetContext() const { return mpContext; }
    const std::unordered_map<uint32_t, EventHandler>& GetHandlers() const { return mHandlers; }
    int32_t GetArrayPreAllocationSize() const { return mArraySize; }
    int32_t GetNonArrayPreAllocationSize() const { return mNonArraySize; }

private:
    friend class ClassSystem;
    friend class EventHandlerTable;

    void ClearHandlers();

    ScriptContext* mpContext;
    ScriptRef mInstanceMetatable;
    ScriptRef mClassTable;
    std::unordered_map<uint32_t, EventHandler> mHandlers;
    bool mLoading = false;
    int32_t mArraySize = 0;
    int32_t mNonArraySize = 0;
};

class ClassSystem
{
public:
    // Runs a class file with the class table as its environment, reads the size hooks, names
    // the class globally by its base name and binds its handlers. False on a re-entrant
    // load or when the file fails (reported).
    static bool Load(ScriptClass* scriptClass, const char* data, uint32_t size, const char* classPath,
                     const char* chunkName);
    // The "inherits" closure (upvalue: the class table).
    static int Super(lua_State* state);
    static void BindEventHandlers(ScriptClass* scriptClass);
};

class EventHandlerTable
{
public:
    // Calls the class's handler for the event (borrowed for the call). A synchronous
    // handler's failure, or a result other than nil or a boolean, is a reported script error
    // and counts as not handled. Asynchronous handlers start as coroutines and count as handled.
    // Engine events that are not reflected values name their registered type (found by id).
    static bool Dispatch(ScriptClass* scriptClass, reflect::Object* object, const void* event,
                         const reflect::Type* eventType);
    // The same for an event that is a reflected value (its dynamic type is the event type).
    static bool Dispatch(ScriptClass* scriptClass, reflect::Object* object, reflect::Value* event)
    {
        return event && Dispatch(scriptClass, object, event, event->GetType());
    }
};

class ScriptObject
{
public:
    // The class for `path` (relative paths join the engine's script root), loaded once.
    static ScriptClass* Create(const char* path);
};

// The global script engine record. Nothing in the engine creates it; hosts and tests that want
// scripting do, on the owner thread.
struct ScriptEngine
{
    ScriptContext* mpContext = nullptr;
    String mScriptRootPath;
    std::unordered_map<std::string, ScriptClass*> mClassCache;
    ScriptEngineGCPolicy mGCPolicy = ScriptEngineGCPolicy::Step;
    ScriptEngineThreadPolicy mThreadPolicy = ScriptEngineThreadPolicy::ResumeAll;

    // Makes the record around `context` (not owned). Replaces nothing: an existing record
    // stays and is returned.
    static ScriptEngine* Create(ScriptContext* context, const char* scriptRootPath);
    // Destroys the record and its classes and sets the shutdown flag.
    static void Shutdown();
    static ScriptEngine* Get();
    // The per-frame work of the global context (nothing without a record).
    static void Tick();
};

extern String ClassNamespacePrefix;

bool IsScriptingEnabled();
lua_State* GetGlobalState();
bool IsShutDown();

} // namespace zq::script
