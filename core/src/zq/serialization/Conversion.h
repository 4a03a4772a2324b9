// Value conversions between the stored kinds of database fields and the program's own value types.
#pragma once

#include "zq/StringRange.h"
#include "zq/Symbol.h"
#include "zq/serialization/Database.h"

#include <cstdint>

// Every conversion returns true when it wrote its output and false, leaving the output
// untouched, when it refuses the pair of kinds; callers fall back to their defaults. Stored
// values are little-endian, as the database keeps them.
//
// Kind groups: signed integers Int8, Int16, Int32, Int64 and Enum, BitField, BulkItem (which
// convert as signed 32-bit values); unsigned integers Uint8, Uint16, Char, Uint32, Uint64;
// Boolean; Float; Double. Together these are the numeric kinds. String, Symbol, CData and
// CString are the text kinds, all stored as 16-bit symbols.
namespace zq::serialization {

constexpr bool IsNumericType(uint32_t kind)
{
    return (kind >= reflect::PrimitiveTypeInt8 && kind <= reflect::PrimitiveTypeChar) ||
           kind == reflect::PrimitiveTypeEnum || kind == reflect::PrimitiveTypeBitField ||
           kind == reflect::PrimitiveTypeBulkItem;
}

// Converts the numeric value at `source` of kind `sourceKind` into `destination` of kind
// `destinationKind`. Floating-point values go to integers toward zero, saturating at the
// destination's 32- or 64-bit range (NaN gives 0); narrower integers keep their low bits.
// From Boolean the byte is taken as it is. False, writing nothing, unless both kinds are
// numeric.
bool ConvertNumber(void* destination, uint32_t destinationKind, const void* source, uint32_t sourceKind);

// ---- Reading: (database, object index, offset of the value inside the object after its
// header, the stored value, its type, out) ---------------------------------------------------

// Numeric kinds. A Boolean source counts by its bit 0 only.
bool ConvertToInt8(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                   int8_t& out);
bool ConvertToInt16(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                    int16_t& out);
bool ConvertToInt32(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                    int32_t& out);
bool ConvertToUInt32(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                     uint32_t& out);
bool ConvertToInt64(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                    int64_t& out);
bool ConvertToFloat(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                    float& out);
bool ConvertToDouble(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                     double& out);
// True when the value is not zero; a Boolean source is true when its byte is not zero.
bool ConvertToBool(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type, bool& out);

// Text kinds. A symbol index outside the database is refused.
// The text inside the database, valid while the database lives and adds no symbols.
bool ConvertToCData(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                    const char*& out);
bool ConvertToCString(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                      String& out);
bool ConvertToStringRange(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                          StringRange& out);
bool ConvertToSymbol(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                     Symbol& out);

// InlineStruct: the struct-typed Object at that place; Reference: the referenced object
// (an invalid Object for -1 and for indices that name no object).
bool ConvertToObject(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                     Object& out);
// Array and Reference: the array of the stored index (item -1 unless it names an array).
bool ConvertToArray(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                    Array& out);

// ---- Storing: (database, the stored value, its type, the program value) -------------------

// Numeric kinds. Int32 and Int64 sign-extend into 64-bit fields, UInt32 and UInt8 zero-extend.
bool ConvertFromInt32(Database* database, uint8_t* value, FieldType type, const int32_t& in);
bool ConvertFromUInt32(Database* database, uint8_t* value, FieldType type, const uint32_t& in);
bool ConvertFromUInt8(Database* database, uint8_t* value, FieldType type, const uint8_t& in);
bool ConvertFromInt64(Database* database, uint8_t* value, FieldType type, const int64_t& in);
bool ConvertFromFloat(Database* database, uint8_t* value, FieldType type, const float& in);
// The byte as it is into Int8, Uint8 and Boolean, zero-extended into wider integers, 1.0 or
// 0.0 into Float and Double.
bool ConvertFromBool(Database* database, uint8_t* value, FieldType type, const uint8_t& in);

// Text kinds: the text's symbol, added when missing (null counts as the empty text); refused
// when the symbol's index does not fit the 16-bit value. CData into POD copies the sub-type's
// byte count from the pointed-to memory.
bool ConvertFromCData(Database* database, uint8_t* value, FieldType type, const char* const& in);
bool ConvertFromCString(Database* database, uint8_t* value, FieldType type, const String& in);
bool ConvertFromSymbol(Database* database, uint8_t* value, FieldType type, const Symbol& in);

// InlineStruct of the Object's own struct: the struct's bytes; Reference: the Object's item
// (-1 for an invalid Object). Objects of other databases, and struct views inside another
// object, are refused for references: their item would name something else.
bool ConvertFromObject(Database* database, uint8_t* value, FieldType type, const Object& in);
// Array and Reference: the Array's item (-1 for an invalid Array); refused across databases.
bool ConvertFromArray(Database* database, uint8_t* value, FieldType type, const Array& in);

} // namespace zq::serialization
