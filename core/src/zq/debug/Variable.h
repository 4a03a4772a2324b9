// Debug variables: named, typed storage cells that engine code exposes to the debug tools.
//
// Invariants:
// - One process-wide registry, created on first use (static initialisers included) and never
//   destroyed. Names, records, storage and range pairs come from its arena and are never freed,
//   so a storage pointer kept in a static stays valid for the whole process.
// - A name is a byte range compared by length and bytes (case-sensitive, no path rules): any
//   number of files declaring the same name share one record.
// - Growing the map moves only its buckets; records and storage never move.
// - No lock: declarations run during static initialisation and the debug tools on the main
//   thread.
#pragma once

#include "zq/StringRange.h"

#include <cstddef>
#include <cstdint>

namespace zq::reflect {
class Type;
class Enum;
} // namespace zq::reflect

namespace zq::debug {

// The {minimum, maximum} pair of a ranged variable: integers for integer variables, floats
// for float variables.
template <class T>
struct VariableRange
{
    T mMinimum;
    T mMaximum;
};

struct Variable
{
    void* mpStorage = nullptr;       // zero-filled, the size and alignment of mpType
    reflect::Type* mpType = nullptr; // the value's reflected type
    reflect::Enum* mpEnum = nullptr; // the value names of an enumerated (32-bit) variable, else null
    void* mpRange = nullptr;         // a VariableRange of the value's type, or null

    // range must live as long as the variable (AllocateVariableMemory(8, 4)); null removes it.
    void SetRange(void* range) { mpRange = range; }
    void SetEnum(reflect::Enum* enumeration) { mpEnum = enumeration; }

    template <class T>
    T* GetStorage() const
    {
        return static_cast<T*>(mpStorage);
    }
    template <class T>
    const VariableRange<T>* GetRange() const
    {
        return static_cast<const VariableRange<T>*>(mpRange);
    }
};
static_assert(sizeof(Variable) == 32);

// The record of that name, or null.
Variable* FindVariable(StringRange name);

// A new record with zero-filled storage for a value of type. The caller checks first that the
// name is absent; when it is not, the existing record comes back unchanged so that every
// declaring file still shares one cell. Null (with an assertion) for a null type.
Variable* CreateVariable(StringRange name, reflect::Type* type);

// Memory from the registry's arena, never freed (range pairs: AllocateVariableMemory(8, 4)).
void* AllocateVariableMemory(size_t size, size_t alignment);

// Sets the variable of that name from text, as the debug bridge's set-variable command does.
// Booleans take "true", "false", "1" or "0" (any case); integers decimal digits with an optional
// sign; floats decimal or exponent form. Surrounding spaces are ignored. A ranged variable is
// clamped to its range. An enumerated variable takes one of its enum's names and stores -1 for
// any other text. False, changing nothing, when the name is unknown, the type has no text form
// or the text is not a value of the type.
bool SetVariableFromText(StringRange name, StringRange text);

// Calls visit for every variable, in the map's order.
// Debug GUI hook: the debug menu's presenter (not built yet) lists and draws variables through this.
void ForEachVariable(void (*visit)(StringRange name, Variable& variable, void* context), void* context);

// ---------------------------------------------------------------------------
// Declaration helpers: the pattern every declaring file follows
// ---------------------------------------------------------------------------

// Finds or creates the variable and writes the default (so the last declaring file's default
// wins). Returns the storage pointer to keep in a static. T is bool, int32_t, uint32_t or float.
template <class T>
T* DeclareVariable(StringRange path, T defaultValue);

// The same with a {minimum, maximum} range attached (int32_t or float).
template <class T>
T* DeclareVariable(StringRange path, T defaultValue, T minimum, T maximum);

// An enumerated variable: a 32-bit value named by enumeration.
int32_t* DeclareEnumVariable(StringRange path, reflect::Enum* enumeration, int32_t defaultValue);

extern template bool* DeclareVariable<bool>(StringRange, bool);
extern template int32_t* DeclareVariable<int32_t>(StringRange, int32_t);
extern template uint32_t* DeclareVariable<uint32_t>(StringRange, uint32_t);
extern template float* DeclareVariable<float>(StringRange, float);
extern template int32_t* DeclareVariable<int32_t>(StringRange, int32_t, int32_t, int32_t);
extern template float* DeclareVariable<float>(StringRange, float, float, float);

} // namespace zq::debug
