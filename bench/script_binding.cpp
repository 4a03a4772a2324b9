// Reaching engine objects from Lua through the binding beside the plain Lua forms of the same
// work, in one run: a bound method call beside a plain lua_CFunction call, and a bound property
// read beside a raw table field read. Each iteration runs a Lua loop of 1000 accesses.
#include <benchmark/benchmark.h>

#include "zq/lua/lauxlib.h"
#include "zq/reflect/Reflect.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/script/LuaBinding.h"
#include "zq/script/ScriptContext.h"

#include <string>

namespace {

class BenchShape : public zq::reflect::Object
{
public:
    ZQ_REFLECT_CLASS(BenchShape, zq::reflect::Object)
    int32_t mSize = 3;
};

int GetSize(lua_State* state)
{
    auto* shape = static_cast<BenchShape*>(zq::script::CheckTypedValue(state, 1, BenchShape::StaticType()));
    lua_pushinteger(state, shape->mSize);
    return 1;
}

int Area(lua_State* state)
{
    auto* shape = static_cast<BenchShape*>(zq::script::CheckTypedValue(state, 1, BenchShape::StaticType()));
    lua_pushinteger(state, shape->mSize * shape->mSize);
    return 1;
}

int PlainArea(lua_State* state)
{
    const lua_Integer size = luaL_checkinteger(state, 1);
    lua_pushinteger(state, size * size);
    return 1;
}

} // namespace

ZQ_REFLECT_DEFINE(BenchShape, "BenchShape")
{
    type.AddProperty(new zq::reflect::Property("size", &GetSize, nullptr));
    type.AddMethod(new zq::reflect::Method("Area", &Area, 0));
    type.mMetatableBuilder = &zq::script::ObjectMetatable<BenchShape>;
}

namespace {

// A content context with a shape, a plain function and a table, and the loop `body` compiled
// as the global function "run".
class Fixture
{
public:
    explicit Fixture(const char* body)
    {
        lua_State* state = mContext.GetState();
        zq::script::PushValue(state, mShape.Get());
        lua_setglobal(state, "shape");
        lua_register(state, "area", &PlainArea);
        const std::string code = std::string("local t = {size = 3} function run() local s = 0 for i = 1, 1000 do ") +
                                 body + " end return s end";
        mContext.DoBuffer(code.data(), static_cast<uint32_t>(code.size()), "=bench");
    }
    lua_Integer Run()
    {
        lua_State* state = mContext.GetState();
        lua_getglobal(state, "run");
        if (!mContext.Call(0, 1)) {
            return 0;
        }
        const lua_Integer result = lua_tointeger(state, -1);
        lua_pop(state, 1);
        return result;
    }

private:
    // The types register before the context binds them.
    bool mRegistered = [] {
        zq::reflect::TypeRegistry::Init();
        zq::reflect::TypeRegistry::Init2();
        return true;
    }();
    zq::Ref<BenchShape> mShape{new BenchShape()};
    zq::script::ScriptContext mContext;
};

void Loop(benchmark::State& state, const char* body)
{
    Fixture fixture(body);
    if (fixture.Run() == 0) {
        state.SkipWithError("the loop computed nothing");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.Run());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BoundMethodCall(benchmark::State& state)
{
    Loop(state, "s = s + shape:Area()");
}
void PlainCFunctionCall(benchmark::State& state)
{
    Loop(state, "s = s + area(3)");
}
void BoundPropertyRead(benchmark::State& state)
{
    Loop(state, "s = s + shape.size");
}
void RawTableRead(benchmark::State& state)
{
    Loop(state, "s = s + t.size");
}

BENCHMARK(BoundMethodCall);
BENCHMARK(PlainCFunctionCall);
BENCHMARK(BoundPropertyRead);
BENCHMARK(RawTableRead);

} // namespace

BENCHMARK_MAIN();
