// The storage kinds shared by reflected fields and serialization database fields.
#pragma once

#include <cstdint>

namespace zq::reflect {

// Stored in databases as 16-bit numbers (field records, array headers): the values are a
// file format and never change. Sizes, alignments and names are in
// zq/serialization/DatabaseFormat.h.
enum PrimitiveType : uint32_t
{
    PrimitiveTypeUnknown = 0,
    PrimitiveTypeInt8 = 1,
    PrimitiveTypeUint8 = 2,
    PrimitiveTypeInt16 = 3,
    PrimitiveTypeUint16 = 4,
    PrimitiveTypeInt32 = 5,
    PrimitiveTypeUint32 = 6,
    PrimitiveTypeInt64 = 7,
    PrimitiveTypeUint64 = 8,
    PrimitiveTypeBoolean = 9,
    PrimitiveTypeFloat = 10,
    PrimitiveTypeDouble = 11,
    PrimitiveTypeChar = 12,         // 16-bit character code
    PrimitiveTypeString = 13,       // 16-bit symbol
    PrimitiveTypePOD = 14,          // raw bytes; the sub-type is the byte size
    PrimitiveTypeReference = 15,    // 32-bit object index, -1 for none
    PrimitiveTypeInlineStruct = 16, // the struct's data in place; the sub-type is the struct index
    PrimitiveTypeArray = 17,        // 32-bit index of an array object, -1 for none
    PrimitiveTypeEnum = 18,         // 32-bit stored value; the sub-type is the enum index
    PrimitiveTypeBitField = 19,     // 32-bit set of stored values; the sub-type is the enum index
    PrimitiveTypeSymbol = 20,       // 16-bit symbol
    PrimitiveTypeCData = 21,        // 16-bit symbol
    PrimitiveTypeBulkItem = 22,     // 32-bit bulk item index, -1 for none
    PrimitiveTypeCString = 23,      // 16-bit symbol
    PrimitiveTypeFloat2 = 24,
    PrimitiveTypeFloat3 = 25,
    PrimitiveTypeFloat4 = 26,
};

// Number of defined kinds; every number at or above it is unknown.
constexpr uint32_t kPrimitiveTypeCount = 27;

} // namespace zq::reflect
