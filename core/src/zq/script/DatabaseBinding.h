// Database object and array handles ("sz::Object", "sz::Array") as script values.
#pragma once

#include "zq/serialization/Database.h"

struct lua_State;

namespace zq::script {

// Push a copy of the handle as a typed userdata; returns 1.
int PushDatabaseObject(lua_State* state, const serialization::Object& object);
int PushDatabaseArray(lua_State* state, const serialization::Array& array);
// The handle of the argument at `index`; the argument error "sz::Object expected" (or
// "sz::Array expected") when it is not one.
serialization::Object CheckDatabaseObject(lua_State* state, int index);
serialization::Array CheckDatabaseArray(lua_State* state, int index);

// Pushes the named field by its stored kind: nil when absent or of a kind scripts do not
// read, a boolean, a string, an integer, a number, or a nested object or array handle.
int PushReflectedField(lua_State* state, const serialization::Object& object, const char* name);

// Builds the two handle types' metatables: fields read by name from objects, elements by
// 1-based index from arrays, "#" the element count, "==" handle equality.
void RegisterDatabaseHandles(lua_State* state);

} // namespace zq::script
