// Script classes, inheritance, event-handler binding and dispatch, and engine-side references.
#include "zq/script/ScriptClass.h"

#include "zq/Path.h"
#include "zq/VFS.h"
#include "zq/lua/lauxlib.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/LuaBinding.h"

#include <cstring>

namespace zq::script {

String ClassNamespacePrefix;

namespace {
ScriptEngine* gEngine = nullptr;
bool gShutDown = false;
} // namespace

bool IsScriptingEnabled()
{
    return gEngine != nullptr;
}

lua_State* GetGlobalState()
{
    return gEngine && gEngine->mpContext ? gEngine->mpContext->GetState() : nullptr;
}

bool IsShutDown()
{
    return gShutDown && gEngine == nullptr;
}

ScriptEngine* ScriptEngine::Create(ScriptContext* context, const char* scriptRootPath)
{
    if (!gEngine) {
        gEngine = new ScriptEngine();
        gEngine->mpContext = context;
        gEngine->mScriptRootPath = scriptRootPath ? scriptRootPath : "";
        gShutDown = false;
    }
    return gEngine;
}

void ScriptEngine::Shutdown()
{
    if (!gEngine) {
        return;
    }
    for (auto& [path, scriptClass] : gEngine->mClassCache) {
        delete scriptClass;
    }
    delete gEngine;
    gEngine = nullptr;
    gShutDown = true;
}

ScriptEngine* ScriptEngine::Get()
{
    return gEngine;
}

void ScriptEngine::Tick()
{
    if (gEngine && gEngine->mpContext) {
        gEngine->mpContext->Tick(gEngine->mThreadPolicy, gEngine->mGCPolicy);
    }
}

// --- ScriptRef -------------------------------------------------------------

void ScriptRef::ReleaseHandle()
{
    if (mpHandle && !IsShutDown()) {
        lua_releasehandle(mpState, mpHandle);
    }
    mpHandle = nullptr;
}

ScriptRef::~ScriptRef()
{
    ReleaseHandle();
}

void ScriptRef::Set(lua_State* state)
{
    ReleaseHandle();
    mpState = state;
    mpHandle = lua_newhandle(state, nullptr);
}

void ScriptRef::Push(lua_State* state) const
{
    if (mpHandle) {
        lua_pushhandle(state, mpHandle);
    } else {
        lua_pushnil(state);
    }
}

ScriptRef& ScriptRef::operator=(const ScriptRef& other)
{
    if (this == &other || (mpHandle && mpHandle == other.mpHandle)) {
        return *this;
    }
    if (!other.mpState) {
        ReleaseHandle();
        return *this;
    }
    other.Push(other.mpState);
    Set(other.mpState);
    return *this;
}

// --- ScriptObjectRef ---------------------------------------------------------

lua_Handle* ScriptObjectRef::Attach(ScriptClass* scriptClass)
{
    Reset();
    mpClass = scriptClass;
    lua_State* state = scriptClass->GetContext()->GetState();
    lua_createtable(state, scriptClass->GetArrayPreAllocationSize(), scriptClass->GetNonArrayPreAllocationSize());
    scriptClass->PushInstanceMetatable();
    lua_setmetatable(state, -2);
    mpInstance = lua_newhandle(state, nullptr);
    return mpInstance;
}

void ScriptObjectRef::Reset()
{
    if (mpClass && mpInstance && !IsShutDown()) {
        lua_releasehandle(mpClass->GetContext()->GetState(), mpInstance);
    }
    mpInstance = nullptr;
}

int ScriptObjectRef::PushResult(lua_State* state) const
{
    if (mpInstance) {
        lua_pushhandle(state, mpInstance);
    } else {
        lua_pushnil(state);
    }
    return 1;
}

// --- ScriptClass -------------------------------------------------------------

ScriptClassHandle::~ScriptClassHandle()
{
    if (mpHandle && !IsShutDown()) {
        lua_releasehandle(mpContext->GetState(), mpHandle);
    }
}

ScriptClass::~ScriptClass()
{
    ClearHandlers();
}

void ScriptClass::ClearHandlers()
{
    for (auto& [id, handler] : mHandlers) {
        lua_releasehandle(mpContext->GetState(), handler.mpFunction);
    }
    mHandlers.clear();
}

int ScriptClass::PushClassTable()
{
    lua_State* state = mpContext->GetState();
    if (mClassTable.IsEmpty()) {
        lua_newtable(state);
        mpContext->PushClassBaseMetatable();
        lua_setmetatable(state, -2);
        lua_pushvalue(state, -1);
        mClassTable.Set(state);
        return 1;
    }
    mClassTable.Push(state);
    return 1;
}

int ScriptClass::PushInstanceMetatable()
{
    lua_State* state = mpContext->GetState();
    if (!mInstanceMetatable.IsEmpty()) {
        mInstanceMetatable.Push(state);
        return 1;
    }
    lua_newtable(state);
    PushClassTable();
    lua_setfield(state, -2, "__index");
    lua_pushvalue(state, -1);
    mInstanceMetatable.Set(state);
    return 1;
}

ScriptClassHandle ScriptClass::GetMember(const char* name)
{
    lua_State* state = mpContext->GetState();
    PushClassTable();
    // Ordinary indexing reaches bases and globals through metatables, whose "__index"
    // functions could raise: look up under protection.
    lua_pushcfunction(state, [](lua_State* L) -> int {
        lua_gettable(L, 1);
        return 1;
    });
    lua_insert(state, -2);
    lua_pushstring(state, name);
    if (!ProtectedCall(state, 2, 1)) {
        return {mpContext, nullptr};
    }
    return {mpContext, lua_newhandle(state, nullptr)};
}

bool ScriptClass::LoadFile(const char* path)
{
    VFS* vfs = VFS::Get();
    if (!vfs) {
        return false;
    }
    Ref<MemoryMap> map = vfs->MapFile(path, 0, 0);
    if (!map || (map->IsEmpty() && map->GetLength() != 0) || map->GetLength() > UINT32_MAX) {
        return false;
    }
    const String chunkName = String("@") + path;
    const char* data = map->IsEmpty() ? "" : static_cast<const char*>(map->GetData());
    return ClassSystem::Load(this, data, static_cast<uint32_t>(map->GetLength()), path, chunkName.c_str());
}

// --- ClassSystem -------------------------------------------------------------

bool ClassSystem::Load(ScriptClass* scriptClass, const char* data, uint32_t size, const char* classPath,
                       const char* chunkName)
{
    if (scriptClass->mLoading) {
        return false;
    }
    scriptClass->mLoading = true;
    ScriptContext* context = scriptClass->mpContext;
    lua_State* state = context->GetState();
    const int top = lua_gettop(state);
    scriptClass->PushClassTable();
    // Raw sets: a class table given a metatable by an earlier load runs no script code here.
    lua_pushstring(state, "__CLASS__");
    lua_pushstring(state, classPath);
    lua_rawset(state, -3);
    lua_pushstring(state, "inherits");
    lua_pushvalue(state, -2);
    lua_pushcclosure(state, &ClassSystem::Super, 1);
    lua_rawset(state, -3);

    bool result = context->DoBuffer(data, size, chunkName, -1, 0, 0);
    if (!result && lua_gettop(state) > top + 1) {
        // A load error leaves its message: report it like a run-time failure.
        const char* message = lua_tostring(state, -1);
        ReportScriptError(state, message ? message : "(no error message)", 1);
        lua_settop(state, top + 1);
    }
    scriptClass->mLoading = false;

    struct SizeHook
    {
        const char* mName;
        int32_t* mpSize;
    };
    for (const SizeHook& hook : {SizeHook{"GetArrayPreAllocationSize", &scriptClass->mArraySize},
                                 SizeHook{"GetNonArrayPreAllocationSize", &scriptClass->mNonArraySize}}) {
        ScriptClassHandle member = scriptClass->GetMember(hook.mName);
        if (member.IsEmpty()) {
            continue;
        }
        lua_pushhandle(state, member.Get());
        lua_pushvalue(state, top + 1);
        if (context->Call(1, 1)) {
            int isInteger = 0;
            const lua_Integer value = lua_tointegerx(state, -1, &isInteger);
            if (isInteger && value >= 0) {
                *hook.mpSize = static_cast<int32_t>(value);
            } else {
                ReportScriptError(state, "pre-allocation size must be a non-negative integer", 1);
            }
            lua_pop(state, 1);
        }
    }

    const String baseName = PathGetBaseName(PathGetFileName(classPath));
    const String globalName = baseName.empty() ? PathGetFileName(classPath) : baseName;
    // The globals may carry a "__newindex" of the scripts' own (a strict mode): assign under
    // protection so that its error is reported instead of ending the program.
    lua_pushcfunction(state, [](lua_State* L) -> int {
        lua_setglobal(L, lua_tostring(L, 1));
        return 0;
    });
    lua_pushstring(state, globalName.c_str());
    lua_pushvalue(state, top + 1);
    ProtectedCall(state, 2, 0);
    lua_settop(state, top + 1);
    BindEventHandlers(scriptClass);
    lua_settop(state, top);
    return result;
}

int ClassSystem::Super(lua_State* state)
{
    const int classTable = lua_upvalueindex(1);
    lua_getfield(state, classTable, "__CLASS__");
    const String directory = PathGetDirectory(lua_tostring(state, -1) ? lua_tostring(state, -1) : "");
    lua_pop(state, 1);
    const char* relative = luaL_checklstring(state, 1, nullptr);
    const String basePath = PathNormalize(PathJoin(directory, relative));
    ScriptClass* base = ScriptObject::Create(basePath.c_str());
    if (!base) {
        return luaL_error(state, "no script engine to load base class %s", basePath.c_str());
    }
    lua_newtable(state); // M
    base->PushClassTable();
    // A base that already derives from this class would loop every lookup through the two.
    lua_pushvalue(state, -1);
    for (int depth = 0; lua_istable(state, -1) && depth < 256; ++depth) {
        if (lua_rawequal(state, -1, classTable)) {
            return luaL_error(state, "inheritance cycle through %s", basePath.c_str());
        }
        lua_getfield(state, -1, "super");
        lua_remove(state, -2);
    }
    lua_pop(state, 1);
    lua_pushvalue(state, -1);
    lua_setfield(state, classTable, "super");
    lua_setfield(state, -2, "__index");
    lua_setmetatable(state, classTable);
    return 0;
}

void ClassSystem::BindEventHandlers(ScriptClass* scriptClass)
{
    scriptClass->ClearHandlers();
    lua_State* state = scriptClass->mpContext->GetState();
    scriptClass->PushClassTable();
    // Derived first, so its handlers win; each level is one table, visited with lua_next.
    for (int depth = 0; lua_istable(state, -1) && depth < 64; ++depth) {
        lua_pushnil(state);
        while (lua_next(state, -2)) {
            if (lua_type(state, -2) == LUA_TSTRING && lua_isfunction(state, -1)) {
                const char* key = lua_tostring(state, -2);
                if (std::strncmp(key, "On", 2) == 0) {
                    const bool async = std::strncmp(key, "OnAsync", 7) == 0;
                    const std::string handlerName = async ? std::string("On") + (key + 7) : std::string(key);
                    reflect::Type* eventType = reflect::TypeRegistry::FindTypeByEventName(handlerName);
                    if (eventType && eventType->GetEventTypeId() != 0 &&
                        !scriptClass->mHandlers.contains(eventType->GetEventTypeId())) {
                        lua_pushvalue(state, -1);
                        scriptClass->mHandlers[eventType->GetEventTypeId()] = {lua_newhandle(state, nullptr), async};
                    }
                }
            }
            lua_pop(state, 1);
        }
        if (!lua_getmetatable(state, -1)) {
            break;
        }
        // Raw, so a metatable with a metatable of its own runs no script code here.
        lua_pushstring(state, "__index");
        lua_rawget(state, -2);
        lua_remove(state, -2); // metatable
        lua_remove(state, -2); // previous level
    }
    lua_pop(state, 1);
}

// --- Dispatch ----------------------------------------------------------------

bool EventHandlerTable::Dispatch(ScriptClass* scriptClass, reflect::Object* object, const void* event,
                                 const reflect::Type* eventType)
{
    if (!scriptClass || !event || !eventType) {
        return false;
    }
    auto found = scriptClass->mHandlers.find(eventType->GetEventTypeId());
    if (found == scriptClass->mHandlers.end()) {
        return false;
    }
    ScriptContext* context = scriptClass->mpContext;
    if (found->second.mAsync) {
        ScriptCoroutine* coroutine = context->CreateCoroutine();
        coroutine->SetAutoDelete(true);
        lua_State* thread = coroutine->GetThread();
        lua_pushhandle(thread, found->second.mpFunction);
        PushValue(thread, object);
        PushObjectPointer(thread, event, eventType);
        context->ResumeWithArguments(coroutine, 2);
        return true;
    }
    lua_State* state = context->GetState();
    lua_pushhandle(state, found->second.mpFunction);
    PushValue(state, object);
    PushObjectPointer(state, event, eventType);
    if (!context->Call(2, 1)) {
        return false;
    }
    bool handled = false;
    switch (lua_type(state, -1)) {
    case LUA_TNIL:
        break;
    case LUA_TBOOLEAN:
        handled = lua_toboolean(state, -1) != 0;
        break;
    default:
        ReportScriptError(state, "expected bool", 1);
        break;
    }
    lua_pop(state, 1);
    return handled;
}

// --- ScriptObject --------------------------------------------------------------

ScriptClass* ScriptObject::Create(const char* path)
{
    if (!gEngine || !gEngine->mpContext || !path) {
        return nullptr;
    }
    String resolved = path;
    if (!resolved.empty() && resolved[0] != '/' && resolved[0] != '@') {
        resolved = PathJoin(gEngine->mScriptRootPath, resolved);
    }
    auto found = gEngine->mClassCache.find(std::string(resolved.c_str()));
    if (found != gEngine->mClassCache.end()) {
        return found->second;
    }
    auto* scriptClass = new ScriptClass(gEngine->mpContext);
    gEngine->mClassCache.emplace(std::string(resolved.c_str()), scriptClass);
    if (!ClassNamespacePrefix.empty()) {
        const String prefixed = ClassNamespacePrefix + "." + PathGetBaseName(PathGetFileName(path));
        EnsureNamespaceTables(gEngine->mpContext->GetState(), prefixed.c_str());
    }
    scriptClass->LoadFile(resolved.c_str());
    return scriptClass;
}

} // namespace zq::script
