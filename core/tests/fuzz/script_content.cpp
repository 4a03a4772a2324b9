// Fuzzes arbitrary script text in a content context with the bound engine types open: no
// crash, no leak, and every pushed engine reference returned when the context closes.
#include "FuzzCheck.h"

#include "zq/lua/lauxlib.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/LuaBinding.h"
#include "zq/script/PropertyList.h"
#include "zq/script/ScriptContext.h"

#include <cstddef>
#include <cstdint>

namespace {

// Counts lists alive so the check below sees a reference the context failed to drop.
class CountedList : public zq::PropertyList
{
public:
    CountedList() { sLive++; }
    ~CountedList() override { sLive--; }
    static inline int sLive = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool sInitialized = [] {
        zq::reflect::TypeRegistry::Init();
        zq::reflect::TypeRegistry::Init2();
        return true;
    }();
    (void)sInitialized;
    {
        zq::script::ScriptContext context;
        lua_State* state = context.GetState();
        // Output would only slow the run down.
        lua_pushcfunction(state, [](lua_State*) { return 0; });
        lua_setglobal(state, "print");
        lua_sethook(
            state, [](lua_State* L, lua_Debug*) { luaL_error(L, "budget"); }, LUA_MASKCOUNT, 20000);
        zq::Ref<CountedList> list(new CountedList());
        list->SetCString("name", "fuzz");
        zq::script::PushValue(state, list.Get());
        lua_setglobal(state, "props");
        list = nullptr;
        context.DoBuffer(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "=fuzz");
        lua_settop(state, 0);
        context.Tick(zq::script::ScriptEngineThreadPolicy::ResumeAll, zq::script::ScriptEngineGCPolicy::Step);
    }
    zq::fuzz::Check(CountedList::sLive == 0);
    return 0;
}
