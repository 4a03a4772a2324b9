// A database array seen by scripts as a table keyed by its elements' text.
#pragma once

#include "zq/StringRange.h"
#include "zq/serialization/Database.h"

struct lua_State;

namespace zq::reflect {
class Type;
}

namespace zq::serialization {

class ArrayMap
{
public:
    ArrayMap() = default;
    // Empty unless `array` is a valid array with at least one element.
    explicit ArrayMap(const Array& array);

    // The element whose key equals `key` byte for byte (the first of equal ones); an empty
    // handle when the map is empty or nothing matches.
    Object Find(StringRange key) const;
    uint32_t Size() const { return mArray.IsValid() ? mArray.Size() : 0; }
    const Array& GetArray() const { return mArray; }
    uint64_t GetKeyType() const { return mKeyType; }
    // The key of element i: its text for text-typed elements, else "".
    const char* KeyAt(uint32_t i) const;

    bool operator==(const ArrayMap& other) const { return mArray == other.mArray; }

    using ReflectSelf = ArrayMap;
    using ReflectBase = void;
    static reflect::Type* StaticType();
    static void RegisterFields(reflect::Type& type);

private:
    Array mArray;
    uint64_t mKeyType = 0;
};

// Pushes a copy of the map as a script value.
int PushArrayMap(lua_State* state, const ArrayMap& map);
// The map at argument `index`; raises the argument error "ArrayMap expected" otherwise.
ArrayMap CheckArrayMap(lua_State* state, int index);

} // namespace zq::serialization
