// zq::PropertyList: a reference-counted bag of named floats, strings, byte buffers and vectors
// that scripts read and write.
#pragma once

#include "zq/Symbol.h"
#include "zq/math/Vector.h"
#include "zq/reflect/Reflect.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

namespace zq {

// A tagged value: kind 0 float, 1 string, 2 shared byte buffer, 3 three floats. Copies of a
// byte buffer share it; the last copy to go frees it.
struct PropertyValue
{
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    std::variant<float, String, Bytes, math::Vector3> mValue;

    int Kind() const { return static_cast<int>(mValue.index()); }
};

class PropertyList : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(PropertyList, reflect::Object)

    // Each setter replaces the named entry (of any kind) with a copy of the value.
    void SetFloat(Symbol name, float value);
    void SetCString(Symbol name, const String& value);
    void SetBytes(Symbol name, PropertyValue::Bytes bytes);
    void SetFloat3(Symbol name, const math::Vector3& value);

    // Null when the name is absent.
    const PropertyValue* Find(Symbol name) const;
    bool HasProperty(Symbol name) const { return Find(name) != nullptr; }
    // The value, or the kind's default (0, "", the zero vector) when absent or of another kind.
    float GetFloat(Symbol name) const;
    String GetCString(Symbol name) const;
    math::Vector3 GetFloat3(Symbol name) const;
    void Clear() { mValues.clear(); }
    size_t GetCount() const { return mValues.size(); }

private:
    // Interned texts are unique, so the pointer is the key.
    std::unordered_map<const char*, PropertyValue> mValues;
};

} // namespace zq
