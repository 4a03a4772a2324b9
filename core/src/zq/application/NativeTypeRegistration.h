// Reflected types for application classes that are not built on the reflection roots.
#pragma once

#include "zq/reflect/Reflect.h"
#include "zq/script/LuaBinding.h"

#include <cstddef>
#include <cstdint>
#include <typeinfo>

// The application's events, layers, layer stack and the application itself describe themselves
// to the reflection registry (for the debug bridge, and scripts once they are bound) without
// deriving zq::reflect::Object or zq::reflect::Value: their types name the root they stand for as
// their base, and list members at their offsets in the class itself.

namespace zq::detail {

// The script registration of such a type: its tables, with no metamethods of a root (the
// instances are borrowed, pushed by pointer for the length of a call).
template <class T>
void NativeMetatable(lua_State* state)
{
    script::CreateTypeMetatable(state, reflect::TypeHolder<T>::spType, nullptr);
}

// Builds and registers the type of T on first use; later calls return it. eventTypeId 0 marks a
// type that is not an event class of its own.
template <class T>
reflect::Type* BuildNativeType(const char* name, reflect::Type* base, int32_t eventTypeId,
                               void (*fill)(reflect::Type& type))
{
    if (reflect::Type* existing = reflect::TypeHolder<T>::spType) {
        return existing;
    }
    reflect::TypeRegistry::Init();
    if (reflect::Type* existing = reflect::TypeHolder<T>::spType) { // built while the registry was set up
        return existing;
    }
    auto* type = new reflect::Type(name, base, reflect::PrimitiveTypePOD, static_cast<uint32_t>(sizeof(T)), nullptr);
    type->AddRef();
    reflect::TypeHolder<T>::spType = type;
    type->SetNativeTypeName(typeid(T).name());
    type->SetEventTypeId(static_cast<uint32_t>(eventTypeId));
    type->mMetatableBuilder = &NativeMetatable<T>;
    if (fill != nullptr) {
        fill(*type);
    }
    reflect::TypeRegistry::RegisterType(type);
    return type;
}

// The static registration record of such a type: the registry's start-up calls Getter, its
// shutdown releases the type.
template <class T, reflect::Type* (*Getter)()>
struct NativeTypeRegistration : reflect::StaticRegistration
{
    NativeTypeRegistration()
    {
        reflect::AddStaticRegistration(
            *this, [] { Getter(); }, &reflect::ReleaseType<T>);
    }
};

} // namespace zq::detail

// Inside a fill function (parameter `type`): a public member of Class with its database key; kind,
// size and type come from the member's C++ type. The classes are polymorphic and so not
// standard-layout; the compilers we build with give the usual offsets for them.
// clang-format off
#define ZQ_NATIVE_FIELD(Class, member, key)                                                                            \
    ::zq::reflect::AddFieldOf<decltype(Class::member)>(type, #member, key, []() -> int32_t {                           \
        _Pragma("GCC diagnostic push")                                                                                 \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                                                       \
        return static_cast<int32_t>(offsetof(Class, member));                                                          \
        _Pragma("GCC diagnostic pop")                                                                                  \
    }())
// clang-format on
