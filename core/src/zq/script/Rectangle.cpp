// Script values of the integer and float rectangle types: properties, edits, set operations, construction.
#include "zq/script/Rectangle.h"

#include "zq/lua/lauxlib.h"
#include "zq/reflect/Reflect.h"
#include "zq/script/LuaBinding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zq {

Rectangle::Rectangle(const FloatRectangle& other)
    : left(static_cast<int32_t>(other.left)), top(static_cast<int32_t>(other.top)),
      width(static_cast<int32_t>(other.width)), height(static_cast<int32_t>(other.height))
{}

} // namespace zq

namespace zq::script {

namespace {

// Integer arithmetic wraps like script integers do, instead of overflowing.
int32_t Add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t Sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
float Add(float a, float b)
{
    return a + b;
}
float Sub(float a, float b)
{
    return a - b;
}
int32_t Half(int32_t v)
{
    return v / 2;
}
float Half(float v)
{
    return v * 0.5f;
}

template <class R>
struct Traits;

template <>
struct Traits<Rectangle>
{
    using Scalar = int32_t;
    static constexpr const char* kExpected = "Rectangle expected";
    static Scalar Check(lua_State* state, int index) { return static_cast<Scalar>(luaL_checkinteger(state, index)); }
    static void Push(lua_State* state, Scalar v) { lua_pushinteger(state, v); }
    static Scalar CenterRead(Scalar left, Scalar size) { return Add(left, Half(size)); }
    static Scalar CenterWrite(Scalar v, Scalar size) { return Sub(v, Half(size)); }
};

template <>
struct Traits<FloatRectangle>
{
    using Scalar = float;
    static constexpr const char* kExpected = "FloatRectangle expected";
    static Scalar Check(lua_State* state, int index) { return static_cast<Scalar>(luaL_checknumber(state, index)); }
    static void Push(lua_State* state, Scalar v) { lua_pushnumber(state, v); }
    static Scalar CenterRead(Scalar left, Scalar size) { return std::fma(size, 0.5f, left); }
    static Scalar CenterWrite(Scalar v, Scalar size) { return std::fma(size, -0.5f, v); }
};

// The rectangle stored in the value at `index`, or null when it is not one of type R.
template <class R>
R* ToRect(lua_State* state, int index)
{
    if (lua_type(state, index) != LUA_TUSERDATA || !lua_getmetatable(state, index)) {
        return nullptr;
    }
    const bool isA = MetatableIsA(state, R::StaticType());
    lua_pop(state, 1);
    return isA ? static_cast<R*>(lua_touserdata(state, index)) : nullptr;
}

template <class R>
R* CheckRect(lua_State* state, int index)
{
    R* rect = ToRect<R>(state, index);
    if (!rect) {
        luaL_argerror(state, index, Traits<R>::kExpected);
    }
    return rect;
}

template <class R>
int PushRect(lua_State* state, const R& rect)
{
    *static_cast<R*>(PushNewObject(state, sizeof(R), R::StaticType())) = rect;
    return 1;
}

// --- properties: getter(rect) -> value, setter(rect, value) ------------------

template <class R, auto Member>
int GetField(lua_State* state)
{
    Traits<R>::Push(state, CheckRect<R>(state, 1)->*Member);
    return 1;
}

template <class R, auto Member>
int SetField(lua_State* state)
{
    R* rect = CheckRect<R>(state, 1);
    rect->*Member = Traits<R>::Check(state, 2);
    return 0;
}

template <class R, auto Start, auto Size>
int GetEnd(lua_State* state)
{
    const R* rect = CheckRect<R>(state, 1);
    Traits<R>::Push(state, Add(rect->*Start, rect->*Size));
    return 1;
}

template <class R, auto Start, auto Size>
int SetEnd(lua_State* state)
{
    R* rect = CheckRect<R>(state, 1);
    rect->*Size = Sub(Traits<R>::Check(state, 2), rect->*Start);
    return 0;
}

template <class R, auto Start, auto Size>
int GetCenter(lua_State* state)
{
    const R* rect = CheckRect<R>(state, 1);
    Traits<R>::Push(state, Traits<R>::CenterRead(rect->*Start, rect->*Size));
    return 1;
}

template <class R, auto Start, auto Size>
int SetCenter(lua_State* state)
{
    R* rect = CheckRect<R>(state, 1);
    rect->*Start = Traits<R>::CenterWrite(Traits<R>::Check(state, 2), rect->*Size);
    return 0;
}

// --- methods ----------------------------------------------------------------

template <class R>
typename Traits<R>::Scalar CheckAmount(lua_State* state)
{
    return static_cast<typename Traits<R>::Scalar>(luaL_checkinteger(state, 2));
}

template <class R, auto Start, auto Size>
int MoveStartSide(lua_State* state)
{
    R* rect = CheckRect<R>(state, 1);
    const auto n = CheckAmount<R>(state);
    rect->*Start = Add(rect->*Start, n);
    rect->*Size = Sub(rect->*Size, n);
    return 0;
}

template <class R, auto Size>
int MoveEndSide(lua_State* state)
{
    R* rect = CheckRect<R>(state, 1);
    rect->*Size = Add(rect->*Size, CheckAmount<R>(state));
    return 0;
}

template <class R>
int ContainsPoint(lua_State* state)
{
    const R* rect = CheckRect<R>(state, 1);
    const auto x = Traits<R>::Check(state, 2);
    const auto y = Traits<R>::Check(state, 3);
    // Differences in 64 bits (or float) so that far-away points cannot wrap inside.
    using Wide = std::conditional_t<std::is_integral_v<decltype(x)>, int64_t, float>;
    const Wide dx = static_cast<Wide>(x) - static_cast<Wide>(rect->left);
    const Wide dy = static_cast<Wide>(y) - static_cast<Wide>(rect->top);
    lua_pushboolean(state,
                    dx >= 0 && dy >= 0 && dx < static_cast<Wide>(rect->width) && dy < static_cast<Wide>(rect->height));
    return 1;
}

template <class R>
R Normalized(R rect)
{
    if (rect.width < 0) {
        rect.left = Add(rect.left, rect.width);
        rect.width = Sub(decltype(rect.width){}, rect.width);
    }
    if (rect.height < 0) {
        rect.top = Add(rect.top, rect.height);
        rect.height = Sub(decltype(rect.height){}, rect.height);
    }
    return rect;
}

template <class R>
int GetNormalized(lua_State* state)
{
    return PushRect(state, Normalized(*CheckRect<R>(state, 1)));
}

template <class R>
R FromCorners(typename Traits<R>::Scalar left, typename Traits<R>::Scalar top, typename Traits<R>::Scalar right,
              typename Traits<R>::Scalar bottom)
{
    return R(left, top, Sub(right, left), Sub(bottom, top));
}

template <class R>
int GetUnion(lua_State* state)
{
    const R a = *CheckRect<R>(state, 1);
    const R b = *CheckRect<R>(state, 2);
    return PushRect(state, FromCorners<R>(std::min(a.left, b.left), std::min(a.top, b.top),
                                          std::max(Add(a.left, a.width), Add(b.left, b.width)),
                                          std::max(Add(a.top, a.height), Add(b.top, b.height))));
}

template <class R>
int GetIntersection(lua_State* state)
{
    const R a = *CheckRect<R>(state, 1);
    const R b = *CheckRect<R>(state, 2);
    const auto aRight = Add(a.left, a.width), bRight = Add(b.left, b.width);
    const auto aBottom = Add(a.top, a.height), bBottom = Add(b.top, b.height);
    if (aRight < b.left || bRight < a.left || aBottom < b.top || bBottom < a.top) {
        return PushRect(state, R());
    }
    return PushRect(state, FromCorners<R>(std::max(a.left, b.left), std::max(a.top, b.top), std::min(aRight, bRight),
                                          std::min(aBottom, bBottom)));
}

template <class R>
int Equal(lua_State* state)
{
    const R* a = ToRect<R>(state, 1);
    const R* b = ToRect<R>(state, 2);
    lua_pushboolean(state, a && b && *a == *b);
    return 1;
}

// Called as Class(...): the class table is argument 1.
template <class R>
int Construct(lua_State* state)
{
    switch (lua_gettop(state)) {
    case 1:
        return PushRect(state, R());
    case 2:
        return PushRect(state, *CheckRect<R>(state, 2));
    case 5:
        return PushRect(state, R(Traits<R>::Check(state, 2), Traits<R>::Check(state, 3), Traits<R>::Check(state, 4),
                                 Traits<R>::Check(state, 5)));
    default:
        return luaL_argerror(state, 2, "Invalid number of arguments for Rectangle constructor");
    }
}

template <class R>
void RegisterRectangle(reflect::Type& type, const char* scriptName)
{
    using reflect::Method;
    using reflect::Property;
    type.SetScriptName(scriptName);
    type.SetByValue(true);
    type.AddProperty(new Property("left", &GetField<R, &R::left>, &SetField<R, &R::left>));
    type.AddProperty(new Property("top", &GetField<R, &R::top>, &SetField<R, &R::top>));
    type.AddProperty(new Property("width", &GetField<R, &R::width>, &SetField<R, &R::width>));
    type.AddProperty(new Property("height", &GetField<R, &R::height>, &SetField<R, &R::height>));
    type.AddProperty(new Property("right", &GetEnd<R, &R::left, &R::width>, &SetEnd<R, &R::left, &R::width>));
    type.AddProperty(new Property("bottom", &GetEnd<R, &R::top, &R::height>, &SetEnd<R, &R::top, &R::height>));
    type.AddProperty(new Property("centerX", &GetCenter<R, &R::left, &R::width>, &SetCenter<R, &R::left, &R::width>));
    type.AddProperty(new Property("centerY", &GetCenter<R, &R::top, &R::height>, &SetCenter<R, &R::top, &R::height>));
    type.AddProperty(new Property("minX", &GetField<R, &R::left>, nullptr));
    type.AddProperty(new Property("maxX", &GetEnd<R, &R::left, &R::width>, nullptr));
    type.AddProperty(new Property("minY", &GetField<R, &R::top>, nullptr));
    type.AddProperty(new Property("maxY", &GetEnd<R, &R::top, &R::height>, nullptr));
    type.AddMethod(new Method("MoveLeftSide", &MoveStartSide<R, &R::left, &R::width>, 0));
    type.AddMethod(new Method("MoveRightSide", &MoveEndSide<R, &R::width>, 0));
    type.AddMethod(new Method("MoveTopSide", &MoveStartSide<R, &R::top, &R::height>, 0));
    type.AddMethod(new Method("MoveBottomSide", &MoveEndSide<R, &R::height>, 0));
    type.AddMethod(new Method("ContainsPoint", &ContainsPoint<R>, 0));
    type.AddMethod(new Method("GetNormalized", &GetNormalized<R>, 0));
    type.AddMethod(new Method("GetUnion", &GetUnion<R>, 0));
    type.AddMethod(new Method("GetIntersection", &GetIntersection<R>, 0));
    type.AddMethod(new Method("__call", &Construct<R>, Method::kStatic));
    type.mMetatableBuilder = [](lua_State* state) {
        static const luaL_Reg kEquality[] = {{"__eq", &Equal<R>}, {nullptr, nullptr}};
        CreateTypeMetatable(state, R::StaticType(), kEquality);
    };
}

} // namespace

int PushRectangle(lua_State* state, const Rectangle& rectangle)
{
    return PushRect(state, rectangle);
}

int PushFloatRectangle(lua_State* state, const FloatRectangle& rectangle)
{
    return PushRect(state, rectangle);
}

Rectangle CheckRectangle(lua_State* state, int index)
{
    return *CheckRect<Rectangle>(state, index);
}

FloatRectangle CheckFloatRectangle(lua_State* state, int index)
{
    return *CheckRect<FloatRectangle>(state, index);
}

} // namespace zq::script

namespace zq {

ZQ_REFLECT_DEFINE_WITH_FACTORY(Rectangle, "Rectangle", nullptr)
{
    script::RegisterRectangle<Rectangle>(type, "zq.Rectangle");
}

ZQ_REFLECT_DEFINE_WITH_FACTORY(FloatRectangle, "FloatRectangle", nullptr)
{
    script::RegisterRectangle<FloatRectangle>(type, "zq.FloatRectangle");
}

} // namespace zq
