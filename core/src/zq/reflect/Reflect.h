// Declaring reflected classes and enums: the getter pattern, the static registration
// records and the field-declaration helpers behind a few short macros.
//
// A reflected class, in its header:
//
//     class Material : public zq::reflect::Object
//     {
//     public:
//         ZQ_REFLECT_CLASS(Material, zq::reflect::Object)
//         int32_t m_Width = 0;
//     };
//
// and beside it in its source, its members in one block:
//
//     ZQ_REFLECT_DEFINE(Material, "Material")
//     {
//         ZQ_FIELD(m_Width, "Width");
//         type.AddMethod(new zq::reflect::Method("Resize", &ScriptResize, 0));
//     }
//
// ZQ_REFLECT_DEFINE defines the static type getter, appends the class's static
// registration record and opens the body of its `RegisterFields (Type& type)`. A field's
// kind, stored size and type come from its C++ type; enum fields name their enum
// (ZQ_ENUM_FIELD), and members of a reflected struct type (derived from Value) become
// inline struct fields by themselves.
#pragma once

#include "zq/RefCounted.h"
#include "zq/Symbol.h"
#include "zq/math/Matrix.h"
#include "zq/math/Quat.h"
#include "zq/math/Vector.h"
#include "zq/reflect/Enum.h"
#include "zq/reflect/Type.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/stdc/DateTime.h"

#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace zq::reflect {

// ---------------------------------------------------------------------------
// The getter pattern
// ---------------------------------------------------------------------------

// The static holder of a class's type: one reference while the type is registered.
template <class T>
struct TypeHolder
{
    static inline Type* spType = nullptr;
};

template <class T>
Type* BaseTypeOf()
{
    if constexpr (std::is_void_v<typename T::ReflectBase>) {
        return nullptr;
    } else {
        return T::ReflectBase::StaticType();
    }
}

// The factory that a concrete, default-constructible Object class gets unless it names
// another; value types have none.
template <class T>
constexpr Type::Factory DefaultFactory()
{
    if constexpr (std::is_base_of_v<Object, T> && !std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
        return [](void*) -> Ref<Object> { return Ref<Object>(new T()); };
    } else {
        return nullptr;
    }
}

// Builds, fills and registers the type of T on first use; later calls return it.
template <class T>
Type* BuildType(const char* name, Type::Factory factory)
{
    if (Type* existing = TypeHolder<T>::spType) {
        return existing;
    }
    // The built-in types must exist before RegisterFields points fields at them.
    TypeRegistry::Init();
    Type* base = BaseTypeOf<T>();
    if (Type* existing = TypeHolder<T>::spType) { // built while the registry was set up
        return existing;
    }
    Type* type = new Type(name, base, PrimitiveTypePOD, static_cast<uint32_t>(sizeof(T)), factory);
    type->AddRef();
    TypeHolder<T>::spType = type;
    type->SetNativeTypeName(typeid(T).name());
    T::RegisterFields(*type);
    TypeRegistry::RegisterType(type);
    return type;
}

// Unregisters the type of T and drops the holder's reference.
template <class T>
void ReleaseType()
{
    Type* type = TypeHolder<T>::spType;
    if (!type) {
        return;
    }
    TypeRegistry::UnregisterType(type);
    TypeHolder<T>::spType = nullptr;
    type->Release();
}

// The static registration record of a reflected class.
template <class T>
struct StaticTypeRegistration : StaticRegistration
{
    StaticTypeRegistration()
    {
        AddStaticRegistration(
            *this, [] { T::StaticType(); }, &ReleaseType<T>);
    }
};

// ---------------------------------------------------------------------------
// Field kinds from C++ types
// ---------------------------------------------------------------------------

struct FieldShape
{
    PrimitiveType mKind;
    uint32_t mStoredSize;
    Type* mpType;
};

template <class M>
struct IsRef : std::false_type
{
};
template <class T>
struct IsRef<Ref<T>> : std::true_type
{
};

template <class M>
struct IsVector : std::false_type
{
};
template <class T>
struct IsVector<Vector<T>> : std::true_type
{
};

template <class M>
FieldShape ShapeOf();

// The vector type of a Vector<T> member: its element type's cached vector type, whose
// functions read the engine vector.
template <class V>
Type* VectorTypeOf()
{
    using Element = typename V::value_type;
    Type* element = ShapeOf<Element>().mpType;
    if (!element) {
        return nullptr;
    }
    return element->GetVectorType(
        [](void* container, int32_t index) -> void* {
            V& v = *static_cast<V*>(container);
            return index >= 0 && static_cast<size_t>(index) < v.size() ? &v[static_cast<size_t>(index)] : nullptr;
        },
        [](void* container, uint32_t count) { static_cast<V*>(container)->resize(count); },
        [](const void* container) { return static_cast<uint32_t>(static_cast<const V*>(container)->size()); });
}

template <class M>
FieldShape ShapeOf()
{
    using T = std::remove_cv_t<M>;
    if constexpr (std::is_same_v<T, bool>) {
        return {PrimitiveTypeBoolean, 0, GetBoolType()};
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(!std::is_enum_v<T>, "enum fields name their enum: use ZQ_ENUM_FIELD or ZQ_FLAGS_FIELD");
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
        return std::is_signed_v<T> ? FieldShape{PrimitiveTypeInt8, 0, GetCharType()}
                                   : FieldShape{PrimitiveTypeUint8, 0, GetUnsignedCharType()};
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 2) {
        return std::is_signed_v<T> ? FieldShape{PrimitiveTypeInt16, 0, GetShortType()}
                                   : FieldShape{PrimitiveTypeUint16, 0, GetUint16Type()};
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
        return std::is_signed_v<T> ? FieldShape{PrimitiveTypeInt32, 0, GetIntType()}
                                   : FieldShape{PrimitiveTypeUint32, 0, GetUint32Type()};
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
        return std::is_signed_v<T> ? FieldShape{PrimitiveTypeInt64, 0, nullptr}
                                   : FieldShape{PrimitiveTypeUint64, 0, GetUint64Type()};
    } else if constexpr (std::is_same_v<T, float>) {
        return {PrimitiveTypeFloat, 0, GetFloatType()};
    } else if constexpr (std::is_same_v<T, double>) {
        return {PrimitiveTypeDouble, 0, nullptr};
    } else if constexpr (std::is_same_v<T, String>) {
        return {PrimitiveTypeCString, 0, GetCStringType()};
    } else if constexpr (std::is_same_v<T, Symbol>) {
        return {PrimitiveTypeSymbol, 0, GetSymbolType()};
    } else if constexpr (std::is_same_v<T, const char*>) {
        return {PrimitiveTypeCData, 0, GetConstCharPtrType()};
    } else if constexpr (std::is_same_v<T, math::Vector2>) {
        return {PrimitiveTypeFloat2, 8, GetVector2Type()};
    } else if constexpr (std::is_same_v<T, math::Vector3>) {
        return {PrimitiveTypeFloat3, 12, GetVector3Type()};
    } else if constexpr (std::is_same_v<T, math::Vector4>) {
        return {PrimitiveTypeFloat4, 16, GetVector4Type()};
    } else if constexpr (std::is_same_v<T, math::Matrix3>) {
        return {PrimitiveTypePOD, 48, GetMatrix3Type()};
    } else if constexpr (std::is_same_v<T, math::Matrix4>) {
        return {PrimitiveTypePOD, 64, GetMatrix4Type()};
    } else if constexpr (std::is_same_v<T, math::Quat>) {
        return {PrimitiveTypePOD, 16, GetQuatType()};
    } else if constexpr (std::is_same_v<T, Quarro::StdC::DateTime>) {
        return {PrimitiveTypePOD, 16, GetDateTimeType()};
    } else if constexpr (IsRef<T>::value) {
        using Target = std::remove_pointer_t<decltype(std::declval<T>().Get())>;
        Type* refType = Target::StaticType()->GetRefType(
            [](const void* reference) -> void* { return static_cast<const T*>(reference)->Get(); });
        return {PrimitiveTypeReference, 0, refType};
    } else if constexpr (IsVector<T>::value) {
        return {PrimitiveTypeReference, 0, VectorTypeOf<T>()};
    } else {
        static_assert(std::is_base_of_v<Value, T>, "no field kind for this member type: declare it with a FieldInfo");
        return {PrimitiveTypeInlineStruct, 0, T::StaticType()};
    }
}

// Adds the field for a member of C++ type M at the given offset.
template <class M>
void AddFieldOf(Type& type, const char* name, const char* key, int32_t offset)
{
    const FieldShape shape = ShapeOf<M>();
    if (shape.mKind == PrimitiveTypeInlineStruct) {
        type.AddField(FieldInfo::FieldInfoStruct(name, key, shape.mpType, offset, shape.mpType));
    } else {
        type.AddField(FieldInfo(name, key, shape.mKind, shape.mStoredSize, offset, shape.mpType));
    }
}

// Adds an enum field; databases store enum values in 32 bits, so the member must have them.
template <class M>
void AddEnumFieldOf(Type& type, const char* name, const char* key, Enum* enumeration, int32_t offset, bool bitField)
{
    static_assert(sizeof(M) == 4 && (std::is_enum_v<M> || std::is_integral_v<M>),
                  "enum fields are 32-bit enums or integers");
    type.AddField(FieldInfo::FieldInfoEnum(name, key, enumeration, offset, nullptr, bitField));
}

// ---------------------------------------------------------------------------
// Enums
// ---------------------------------------------------------------------------

// The static holder and registration record of one enum getter.
template <Enum* (*Getter)()>
struct EnumHolder
{
    static inline Enum* spEnum = nullptr;
};

template <Enum* (*Getter)()>
Enum* BuildEnum(const char* name, void (*fill)(Enum&))
{
    if (Enum* existing = EnumHolder<Getter>::spEnum) {
        return existing;
    }
    Enum* enumeration = new Enum(name);
    enumeration->AddRef();
    EnumHolder<Getter>::spEnum = enumeration;
    fill(*enumeration);
    TypeRegistry::Init();
    TypeRegistry::RegisterEnum(enumeration);
    return enumeration;
}

template <Enum* (*Getter)()>
void ReleaseEnum()
{
    Enum* enumeration = EnumHolder<Getter>::spEnum;
    if (!enumeration) {
        return;
    }
    TypeRegistry::UnregisterEnum(enumeration);
    EnumHolder<Getter>::spEnum = nullptr;
    enumeration->Release();
}

template <Enum* (*Getter)()>
struct StaticEnumRegistration : StaticRegistration
{
    StaticEnumRegistration()
    {
        AddStaticRegistration(
            *this, [] { Getter(); }, &ReleaseEnum<Getter>);
    }
};

} // namespace zq::reflect

#define ZQ_REFLECT_CONCAT_(a, b) a##b
#define ZQ_REFLECT_CONCAT(a, b) ZQ_REFLECT_CONCAT_(a, b)

// In the public part of a reflected class's declaration: its type getter, its GetType
// override and its RegisterFields. Leaves the access public.
#define ZQ_REFLECT_CLASS(Class, Base)                                                                                  \
    using ReflectSelf = Class;                                                                                         \
    using ReflectBase = Base;                                                                                          \
    static ::zq::reflect::Type* StaticType();                                                                          \
    ::zq::reflect::Type* GetType() const override                                                                      \
    {                                                                                                                  \
        return StaticType();                                                                                           \
    }                                                                                                                  \
    static void RegisterFields(::zq::reflect::Type& type);

// In the class's source file, followed by the body of RegisterFields (parameter `type`).
#define ZQ_REFLECT_DEFINE(Class, Name)                                                                                 \
    ZQ_REFLECT_DEFINE_WITH_FACTORY(Class, Name, ::zq::reflect::DefaultFactory<Class>())

// The same with an explicit factory (nullptr for none).
#define ZQ_REFLECT_DEFINE_WITH_FACTORY(Class, Name, Factory)                                                           \
    ::zq::reflect::Type* Class::StaticType()                                                                           \
    {                                                                                                                  \
        return ::zq::reflect::BuildType<Class>(Name, Factory);                                                         \
    }                                                                                                                  \
    static ::zq::reflect::StaticTypeRegistration<Class> ZQ_REFLECT_CONCAT(sReflectRegistration, __COUNTER__);          \
    void Class::RegisterFields([[maybe_unused]] ::zq::reflect::Type& type)

// Inside RegisterFields: a member, its database key, and kind, size and type from its C++
// type. The member's name is the text of `member` itself.
#define ZQ_FIELD(member, key)                                                                                          \
    ::zq::reflect::AddFieldOf<decltype(ReflectSelf::member)>(type, #member, key, ZQ_REFLECT_OFFSET(member))

// An enum member (kind 18), or a bit-flag enum member (kind 19), with its enum's getter.
#define ZQ_ENUM_FIELD(member, key, enumGetter)                                                                         \
    ::zq::reflect::AddEnumFieldOf<decltype(ReflectSelf::member)>(type, #member, key, enumGetter(),                     \
                                                                 ZQ_REFLECT_OFFSET(member), false)
#define ZQ_FLAGS_FIELD(member, key, enumGetter)                                                                        \
    ::zq::reflect::AddEnumFieldOf<decltype(ReflectSelf::member)>(type, #member, key, enumGetter(),                     \
                                                                 ZQ_REFLECT_OFFSET(member), true)

// Byte offset of a member of the class being registered. Reflected classes are polymorphic
// and so not standard-layout; the compilers we build with give the usual answer for them.
// clang-format off
#define ZQ_REFLECT_OFFSET(member)                                                                                      \
    ([]() -> int32_t {                                                                                                 \
        _Pragma("GCC diagnostic push")                                                                                 \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                                                       \
        return static_cast<int32_t>(offsetof(ReflectSelf, member));                                                    \
        _Pragma("GCC diagnostic pop")                                                                                  \
    }())
// clang-format on

// Defines an enum getter `Getter` (returning zq::reflect::Enum*), appends its static
// registration record, and opens the body that adds its entries (parameter `e`).
#define ZQ_REFLECT_ENUM(Getter, Name)                                                                                  \
    static void ZQ_REFLECT_CONCAT(Getter, Fill)(::zq::reflect::Enum & e);                                              \
    ::zq::reflect::Enum* Getter()                                                                                      \
    {                                                                                                                  \
        return ::zq::reflect::BuildEnum<&Getter>(Name, &ZQ_REFLECT_CONCAT(Getter, Fill));                              \
    }                                                                                                                  \
    static ::zq::reflect::StaticEnumRegistration<&Getter> ZQ_REFLECT_CONCAT(sReflectEnumRegistration, __COUNTER__);    \
    static void ZQ_REFLECT_CONCAT(Getter, Fill)([[maybe_unused]] ::zq::reflect::Enum & e)
