// Registrations of the reflection tests' classes and enums.
#include "ReflectTestTypes.h"

#include "zq/reflect/Attribute.h"

namespace zq::reflect::test {

namespace {
int ScriptNoop(lua_State*)
{
    return 0;
}
} // namespace

ZQ_REFLECT_ENUM(GetShapeModeEnum, "ShapeMode")
{
    e.SetScriptName("ShapeMode");
    e.AddValue("Fill", 0);
    e.AddValue("Outline", 1);
    e.AddValue("Both", 2);
}

ZQ_REFLECT_ENUM(GetShapeFlagsEnum, "ShapeFlags")
{
    e.AddFlagValue("Hidden", 1u << 0);
    e.AddFlagValue("Lit", 1u << 1);
    e.AddFlagValue("Shadow", 1u << 6);
}

ZQ_REFLECT_DEFINE(Extent, "Extent")
{
    ZQ_FIELD(m_Min, "min");
    ZQ_FIELD(m_Max, "max");
}

ZQ_REFLECT_DEFINE(Bounds, "Bounds")
{
    ZQ_ENUM_FIELD(m_Mode, "mode", GetShapeModeEnum);
    ZQ_FIELD(m_X, "x");
    ZQ_FIELD(m_Y, "y");
}

ZQ_REFLECT_DEFINE(Shape, "Shape")
{
    ZQ_FIELD(m_Width, "Width");
    ZQ_FIELD(m_Label, "Label");
    ZQ_FIELD(m_Bounds, "Bounds");
    ZQ_FIELD(m_Parent, "Parent");
    ZQ_FLAGS_FIELD(m_Flags, "Flags", GetShapeFlagsEnum);
    ZQ_FIELD(m_TexturePath, "texturePaths");
    type.AddProperty(new Property("Area", &ScriptNoop, nullptr));
    type.AddMethod(new Method("Grow", &ScriptNoop, 0));
    type.AddMethod(new Method("Create", &ScriptNoop, Method::kStatic));
    type.AddConstant(new Constant("MaxWidth", 4096));
}

ZQ_REFLECT_DEFINE(Circle, "Circle")
{
    ZQ_FIELD(m_Radius, "Radius");
    type.AddMethod(new Method("Roll", &ScriptNoop, 0));
}

ZQ_REFLECT_DEFINE(AbstractShape, "AbstractShape") {}

ZQ_REFLECT_DEFINE(Sprite, "Sprite")
{
    type.SetSerializedName("SpriteData");
}

ZQ_REFLECT_DEFINE(SwipeDoneEvent, "SwipeDoneEvent")
{
    type.SetEventTypeId(3);
}

ZQ_REFLECT_DEFINE(Event, "Event")
{
    type.SetEventTypeId(100);
}

ZQ_REFLECT_DEFINE(Layer, "Layer")
{
    type.AddAttribute(new SelectionContextAttribute());
}

} // namespace zq::reflect::test
