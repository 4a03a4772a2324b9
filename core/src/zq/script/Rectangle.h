// zq::Rectangle and zq::FloatRectangle, the engine's rectangle values, and their script values.
#pragma once

#include "zq/reflect/Type.h"

#include <cstdint>

struct lua_State;

namespace zq {

struct FloatRectangle;

// Right = left + width, bottom = top + height; negative sizes are allowed.
struct Rectangle
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;

    Rectangle() = default;
    Rectangle(int32_t l, int32_t t, int32_t w, int32_t h) : left(l), top(t), width(w), height(h) {}
    // Each field truncated toward zero.
    explicit Rectangle(const FloatRectangle& other);
    bool operator==(const Rectangle&) const = default;

    using ReflectSelf = Rectangle;
    using ReflectBase = void;
    static reflect::Type* StaticType();
    static void RegisterFields(reflect::Type& type);
};

struct FloatRectangle
{
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;

    FloatRectangle() = default;
    FloatRectangle(float l, float t, float w, float h) : left(l), top(t), width(w), height(h) {}
    explicit FloatRectangle(const Rectangle& other)
        : left(static_cast<float>(other.left)), top(static_cast<float>(other.top)),
          width(static_cast<float>(other.width)), height(static_cast<float>(other.height))
    {}
    bool operator==(const FloatRectangle&) const = default;

    using ReflectSelf = FloatRectangle;
    using ReflectBase = void;
    static reflect::Type* StaticType();
    static void RegisterFields(reflect::Type& type);
};

} // namespace zq

namespace zq::script {

// Pushes a copy as a new script value ("zq.Rectangle" / "zq.FloatRectangle").
int PushRectangle(lua_State* state, const Rectangle& rectangle);
int PushFloatRectangle(lua_State* state, const FloatRectangle& rectangle);
// The rectangle of the argument at `index`; the argument error "Rectangle expected" (or
// "FloatRectangle expected") when it is not one.
Rectangle CheckRectangle(lua_State* state, int index);
FloatRectangle CheckFloatRectangle(lua_State* state, int index);

} // namespace zq::script
