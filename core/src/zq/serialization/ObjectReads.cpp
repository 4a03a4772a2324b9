// Typed field reads on database objects, and finding or creating child objects.
#include "zq/serialization/Conversion.h"
#include "zq/serialization/Database.h"

namespace zq::serialization {

namespace {

// The named field's value, its type and its offset after the object header; false when the
// Object is invalid or the field absent.
bool FindValue(const Object& object, StringRange name, const uint8_t*& value, FieldType& type, int32_t& offset)
{
    const uint64_t packed = object.GetFieldType(name);
    value = packed ? object.FindField(name) : nullptr;
    if (!value) {
        return false;
    }
    Database* database = object.GetDatabase();
    const uint32_t headerSize = GetObjectHeaderSize(database->GetObjectHeader(object.GetItem()).GetKind());
    type = FieldType(GetPackedType(packed), GetPackedSubType(packed));
    offset = static_cast<int32_t>(value - database->GetObjectBytes(object.GetItem()) - headerSize);
    return true;
}

} // namespace

String Object::GetString(StringRange name, StringRange defaultValue) const
{
    const uint8_t* value;
    FieldType type;
    int32_t offset;
    String text;
    if (FindValue(*this, name, value, type, offset) && ConvertToCString(mpDatabase, mItem, offset, value, type, text)) {
        return text;
    }
    return defaultValue.ToString();
}

const char* Object::GetCData(StringRange name) const
{
    const uint8_t* value;
    FieldType type;
    int32_t offset;
    const char* text = "";
    if (FindValue(*this, name, value, type, offset)) {
        ConvertToCData(mpDatabase, mItem, offset, value, type, text);
    }
    return text;
}

int32_t Object::GetInt32(StringRange name) const
{
    const uint8_t* value;
    FieldType type;
    int32_t offset;
    int32_t number = 0;
    if (FindValue(*this, name, value, type, offset)) {
        ConvertToInt32(mpDatabase, mItem, offset, value, type, number);
    }
    return number;
}

float Object::GetFloat(StringRange name) const
{
    const uint8_t* value;
    FieldType type;
    int32_t offset;
    float number = 0;
    if (FindValue(*this, name, value, type, offset) &&
        !ConvertToFloat(mpDatabase, mItem, offset, value, type, number)) {
        number = 0;
    }
    return number;
}

bool Object::GetBool(StringRange name) const
{
    const uint8_t* value;
    FieldType type;
    int32_t offset;
    bool truth = false;
    if (FindValue(*this, name, value, type, offset) && !ConvertToBool(mpDatabase, mItem, offset, value, type, truth)) {
        truth = false;
    }
    return truth;
}

Array Object::GetArray(StringRange name) const
{
    const uint8_t* value;
    FieldType type;
    int32_t offset;
    Array array;
    if (FindValue(*this, name, value, type, offset)) {
        ConvertToArray(mpDatabase, mItem, offset, value, type, array);
    }
    return array;
}

Object Object::GetOrCreateObject(StringRange name) const
{
    if (!IsValid()) {
        return Object();
    }
    const uint8_t* value;
    FieldType type;
    int32_t offset;
    Object existing;
    if (FindValue(*this, name, value, type, offset) &&
        ConvertToObject(mpDatabase, mItem, offset, value, type, existing) && existing.IsValid()) {
        return existing;
    }
    const Object created = mpDatabase->CreateObject();
    if (!created.IsValid()) {
        return Object();
    }
    // A struct-typed Object hands out its own field whatever its type; anything but a
    // reference refuses the new object, which then stays unreachable and unused.
    const FieldType reference(reflect::PrimitiveTypeReference);
    const uint64_t packed = GetFieldType(name);
    const FieldType target =
        mStruct != -1 && packed ? FieldType(GetPackedType(packed), GetPackedSubType(packed)) : reference;
    uint8_t* storage = SetField(name, target);
    if (!storage || !ConvertFromObject(mpDatabase, storage, target, created)) {
        return Object();
    }
    return created;
}

} // namespace zq::serialization
