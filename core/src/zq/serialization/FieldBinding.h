// zq::serialization::FieldBinding: reads and writes reflected instances through database structs, paired by key.
#pragma once

#include "zq/reflect/Type.h"
#include "zq/serialization/Database.h"

#include <cstdint>

namespace zq::serialization {

// Translates enum values between a database's stored values (indices into its value names)
// and a reflected enum's values, matched by name.
class EnumMapping
{
public:
    // No values; the identity.
    EnumMapping() = default;
    // The default when the Enum is not valid.
    EnumMapping(const reflect::EnumTable& table, const Enum& stored);
    EnumMapping(const reflect::EnumTable& table, Database& database, StringRange enumName);

    // -1 for a negative value or one without a stored name, else the reflected value whose
    // name it has (-1 when the reflected enum lacks that name).
    int32_t Map(int32_t stored) const;
    // Every set bit i becomes bit (Map(i) mod 32): bit 31 for names the reflected enum lacks.
    uint32_t MapBits(uint32_t stored) const;
    // The first stored value that maps to `value`, or -1.
    int32_t Unmap(int32_t value) const;
    uint32_t UnmapBits(uint32_t value) const;

    bool IsIdentity() const { return mIdentity; }
    const reflect::Vector<int32_t>& GetValues() const { return mValues; }

private:
    reflect::Vector<int32_t> mValues;
    bool mIdentity = true;
};

// Pairs a reflected type's flattened field list with a database struct once, then copies
// every paired field between instances and struct-typed objects, converting kinds. Fields
// that only one side has, or whose kinds cannot meet, are left out, so data of older or
// newer versions of a type reads whatever the two have in common. Immutable once built;
// Read and Write use the database, which belongs to one thread at a time.
//
// Program fields are the C++ members the reflection macros describe: numbers and bool,
// zq::String (CString), const char* (CData, pointing into the database after a read),
// zq::Symbol, float vectors and POD bytes, and zq::CompressedBuffer for BulkItem.
class FieldBinding
{
public:
    struct Entry
    {
        uint32_t programKind = 0;
        int32_t programSize = 0;
        uint32_t storedKind = 0;
        uint32_t storedSubType = 0; // for raw copies (POD) the byte count
        uint32_t programOffset = 0;
        uint32_t storedOffset = 0; // inside the struct data
        int32_t enumMapping = -1;
    };

    FieldBinding() = default;
    // No entries when the Struct is not valid.
    FieldBinding(const reflect::Vector<reflect::FlatField>& fields, const reflect::Vector<reflect::EnumTable>& enums,
                 const Struct& type);
    FieldBinding(const reflect::Type& type, const Struct& stored);

    // Fills the instance's paired fields from an Object of the binding's struct. False,
    // touching nothing, for an invalid Object or one of another struct; false after all
    // entries when any conversion refused (the others are still read).
    bool Read(const Object& object, void* instance) const;
    // A new struct instance of the binding's struct filled from the instance; an invalid
    // Object when the binding has no struct or the database cannot take the object.
    Object Write(const void* instance) const;

    const reflect::Vector<Entry>& GetEntries() const { return mEntries; }
    const reflect::Vector<EnumMapping>& GetEnumMappings() const { return mEnumMappings; }
    const Struct& GetStruct() const { return mStruct; }

private:
    void Bind(const reflect::Vector<reflect::FlatField>& fields, const reflect::Vector<reflect::EnumTable>& enums,
              size_t begin, size_t end, int32_t structIndex, uint32_t baseOffset);

    reflect::Vector<Entry> mEntries;
    reflect::Vector<EnumMapping> mEnumMappings;
    Struct mStruct;
};

} // namespace zq::serialization
