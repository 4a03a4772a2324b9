// Reflected classes and enums shared by the reflection tests, and the registry fixture.
#pragma once

#include "zq/reflect/Reflect.h"

#include <gtest/gtest.h>

namespace zq::reflect::test {

Enum* GetShapeModeEnum();
Enum* GetShapeFlagsEnum();

// An embedded struct with an enum member, itself embedding another struct.
struct Extent : Value
{
    ZQ_REFLECT_CLASS(Extent, Value)
    float m_Min = 0.f;
    float m_Max = 0.f;
};

struct Bounds : Value
{
    ZQ_REFLECT_CLASS(Bounds, Value)
    int32_t m_Mode = 0;
    Extent m_X;
    Extent m_Y;
};

class Shape : public Object
{
public:
    ZQ_REFLECT_CLASS(Shape, Object)
    int32_t m_Width = 0;
    String m_Label;
    Bounds m_Bounds;
    Ref<Shape> m_Parent;
    uint32_t m_Flags = 0;
    Vector<String> m_TexturePath;
};

class Circle : public Shape
{
public:
    ZQ_REFLECT_CLASS(Circle, Shape)
    float m_Radius = 0.f;
};

// An abstract class gets no factory.
class AbstractShape : public Shape
{
public:
    ZQ_REFLECT_CLASS(AbstractShape, Shape)
    virtual void Draw() = 0;
};

// Stored in databases under another name.
class Sprite : public Object
{
public:
    ZQ_REFLECT_CLASS(Sprite, Object)
};

// Events: found by their handler names.
struct SwipeDoneEvent : Value
{
    ZQ_REFLECT_CLASS(SwipeDoneEvent, Value)
};

struct Event : Value
{
    ZQ_REFLECT_CLASS(Event, Value)
};

// Named like an event but without an event id, so not entered under "OnLayer".
class Layer : public Object
{
public:
    ZQ_REFLECT_CLASS(Layer, Object)
};

// Registers the built-in types and every static record once. The registry stays up between
// tests: asset-type indices are never reused, so rebuilding every type for each test would
// use up the 127 indices. Tests of start-up and shutdown leave it up again.
class ReflectTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureRegistry(); }

public:
    static void EnsureRegistry()
    {
        if (!TypeRegistry::IsInitialized()) {
            TypeRegistry::Init();
        }
        if (!sRecordsRun) {
            TypeRegistry::Init2();
            sRecordsRun = true;
        }
    }
    static void Shutdown()
    {
        TypeRegistry::Shutdown();
        sRecordsRun = false;
    }

private:
    static inline bool sRecordsRun = false;
};

} // namespace zq::reflect::test
