// Schema-driven reading and writing of reflected instances, and enum value mappings.
#include "zq/serialization/FieldBinding.h"

#include "zq/CompressedBuffer.h"
#include "zq/serialization/Conversion.h"

#include <algorithm>
#include <cstring>

namespace zq::serialization {

namespace {

constexpr bool IsFloatVector(uint32_t kind)
{
    return kind == reflect::PrimitiveTypeFloat2 || kind == reflect::PrimitiveTypeFloat3 ||
           kind == reflect::PrimitiveTypeFloat4;
}

// Bytes an object spans from its start (header included), by its kind.
uint64_t GetObjectExtent(Database& database, int32_t item)
{
    const uint8_t* bytes = database.GetObjectBytes(item);
    switch (database.GetObjectHeader(item).GetKind()) {
    case StructInstance:
        return 2 + uint64_t(database.GetStructSize(LoadLittleEndian<uint16_t>(bytes)));
    case DynamicObject:
        return DynamicObjectHeader::Decode(bytes).endOffset;
    case ArrayObject: {
        const ArrayHeader header = ArrayHeader::Decode(bytes);
        const FieldType type(header.elementType, header.elementSubType);
        return ArrayHeader::kSize +
               uint64_t(header.count) * GetElementStride(database.GetTypeSize(type), database.GetTypeAlignment(type));
    }
    default:
        return 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// EnumMapping
// ---------------------------------------------------------------------------------------

EnumMapping::EnumMapping(const reflect::EnumTable& table, const Enum& stored)
{
    Database* database = stored.GetDatabase();
    const Array names = stored.GetValueNames();
    if (!stored.IsValid() || !names.IsValid()) {
        return;
    }
    const bool text = IsTextType(GetPackedType(names.GetElementType()));
    const uint32_t count = names.Size();
    mValues.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t value = -1;
        const int32_t symbol = text ? LoadLittleEndian<uint16_t>(names.At(i)) : -1;
        const char* name = database->GetSymbolText(symbol);
        if (name) {
            const std::string_view view(name, database->GetSymbolLength(symbol));
            for (const reflect::EnumTableEntry& entry : table) {
                if (std::string_view(entry.mName.data(), entry.mName.size()) == view) {
                    value = entry.mValue;
                    break;
                }
            }
        }
        mValues.push_back(value);
        if (value != static_cast<int32_t>(i)) {
            mIdentity = false;
        }
    }
    if (count != table.size()) {
        mIdentity = false;
    }
}

EnumMapping::EnumMapping(const reflect::EnumTable& table, Database& database, StringRange enumName)
    : EnumMapping(table, database.FindEnum(enumName))
{}

int32_t EnumMapping::Map(int32_t stored) const
{
    if (stored < 0 || static_cast<size_t>(stored) >= mValues.size()) {
        return -1;
    }
    return mValues[static_cast<size_t>(stored)];
}

uint32_t EnumMapping::MapBits(uint32_t stored) const
{
    uint32_t result = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        if (stored & (1u << i)) {
            const int32_t value = i < mValues.size() ? mValues[i] : -1;
            result |= 1u << (static_cast<uint32_t>(value) & 31u);
        }
    }
    return result;
}

int32_t EnumMapping::Unmap(int32_t value) const
{
    const auto found = std::find(mValues.begin(), mValues.end(), value);
    return found == mValues.end() ? -1 : static_cast<int32_t>(found - mValues.begin());
}

uint32_t EnumMapping::UnmapBits(uint32_t value) const
{
    uint32_t result = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        if (value & (1u << i)) {
            result |= 1u << (static_cast<uint32_t>(Unmap(static_cast<int32_t>(i))) & 31u);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// FieldBinding
// ---------------------------------------------------------------------------------------

FieldBinding::FieldBinding(const reflect::Vector<reflect::FlatField>& fields,
                           const reflect::Vector<reflect::EnumTable>& enums, const Struct& type)
    : mStruct(type)
{
    if (!type.IsValid() || static_cast<uint32_t>(type.GetIndex()) >= type.GetDatabase()->GetStructCount()) {
        mStruct = Struct();
        return;
    }
    Bind(fields, enums, 0, fields.size(), type.GetIndex(), 0);
}

FieldBinding::FieldBinding(const reflect::Type& type, const Struct& stored)
    : FieldBinding(type.GetFlatFields(), type.GetEnumTables(), stored)
{}

void FieldBinding::Bind(const reflect::Vector<reflect::FlatField>& fields,
                        const reflect::Vector<reflect::EnumTable>& enums, size_t begin, size_t end, int32_t structIndex,
                        uint32_t baseOffset)
{
    Database& database = *mStruct.GetDatabase();
    size_t i = begin;
    while (i < end) {
        const reflect::FlatField& field = fields[i];
        const int32_t symbol = database.FindSymbol(StringRange(field.mKey));
        const int32_t position =
            symbol >= 0 && symbol < kDeletedFieldSymbol ? database.FindStructField(structIndex, symbol) : -1;
        FieldRecord stored;
        if (position >= 0) {
            stored = database.GetFieldRecord(database.GetStructRecord(structIndex).firstField + position);
        }

        if (field.mKind == reflect::PrimitiveTypeInlineStruct) {
            const size_t nestedEnd = std::min(end, i + 1 + field.mSize);
            if (position >= 0 && stored.type == reflect::PrimitiveTypeInlineStruct) {
                Bind(fields, enums, i + 1, nestedEnd, stored.subType, baseOffset + stored.offset);
            }
            i = nestedEnd;
            continue;
        }
        ++i;
        // Schema-only fields have no storage in the instance.
        if (position < 0 || field.mOffset < 0) {
            continue;
        }

        const uint32_t programKind = field.mKind;
        const int32_t programSize = static_cast<int32_t>(field.mSize);
        uint32_t storedKind = stored.type;
        uint32_t storedSubType = stored.subType;
        const uint32_t storedSize = database.GetTypeSize(FieldType(storedKind, storedSubType));
        bool rawCopy = false;

        if (programKind == reflect::PrimitiveTypeBulkItem || storedKind == reflect::PrimitiveTypeBulkItem) {
            // A bulk item reaches a compressed buffer only from a bulk item; as a plain
            // number its index would be written over the buffer object.
            if (programKind == reflect::PrimitiveTypeBulkItem && storedKind != reflect::PrimitiveTypeBulkItem) {
                continue;
            }
            if (programKind != reflect::PrimitiveTypeBulkItem && !IsNumericType(programKind)) {
                continue;
            }
        } else if (IsNumericType(programKind) && IsNumericType(storedKind)) {
        } else if ((IsFloatVector(programKind) &&
                    (storedKind == reflect::PrimitiveTypePOD || storedKind == reflect::PrimitiveTypeInlineStruct)) ||
                   (programKind == reflect::PrimitiveTypePOD && programSize >= 0 &&
                    static_cast<uint32_t>(programSize) == storedSize)) {
            rawCopy = true;
        } else if (IsTextType(programKind) && IsTextType(storedKind)) {
        } else if (programKind != storedKind ||
                   (programKind >= reflect::PrimitiveTypePOD && programKind <= reflect::PrimitiveTypeBitField &&
                    static_cast<int64_t>(storedSubType) != programSize)) {
            continue;
        }

        Entry entry;
        entry.programKind = programKind;
        entry.programSize = programSize;
        entry.programOffset = static_cast<uint32_t>(field.mOffset);
        entry.storedOffset = baseOffset + stored.offset;
        if ((programKind == reflect::PrimitiveTypeEnum || programKind == reflect::PrimitiveTypeBitField) &&
            storedKind == programKind && field.mEnumTableIndex >= 0 &&
            static_cast<size_t>(field.mEnumTableIndex) < enums.size()) {
            EnumMapping mapping(enums[static_cast<size_t>(field.mEnumTableIndex)],
                                database.GetEnum(static_cast<int32_t>(storedSubType)));
            if (!mapping.IsIdentity()) {
                entry.enumMapping = static_cast<int32_t>(mEnumMappings.size());
                mEnumMappings.push_back(std::move(mapping));
            }
        }
        if (rawCopy) {
            storedKind = programKind;
            storedSubType = static_cast<uint32_t>(programSize);
        }
        if (IsFloatVector(storedKind)) {
            storedSubType = GetPrimitiveTypeSize(storedKind);
            storedKind = reflect::PrimitiveTypePOD;
        }
        // A raw copy never reads or writes past the stored field.
        if (storedKind == reflect::PrimitiveTypePOD) {
            storedSubType = std::min(storedSubType, storedSize);
        }
        entry.storedKind = storedKind;
        entry.storedSubType = storedSubType;
        mEntries.push_back(entry);
    }
}

bool FieldBinding::Read(const Object& object, void* instance) const
{
    Database* database = mStruct.GetDatabase();
    if (!object.IsValid() || !database || object.GetDatabase() != database ||
        object.GetStructIndex() != mStruct.GetIndex() || object.GetOffset() < 0) {
        return false;
    }
    const int32_t item = object.GetItem();
    const uint32_t headerSize = GetObjectHeaderSize(database->GetObjectHeader(item).GetKind());
    // An Object built by hand could point its struct anywhere; only read inside the object.
    if (headerSize + uint64_t(object.GetOffset()) + mStruct.GetSize() > GetObjectExtent(*database, item)) {
        return false;
    }
    const uint8_t* base = database->GetObjectBytes(item) + headerSize + object.GetOffset();
    auto* program = static_cast<uint8_t*>(instance);
    bool result = true;

    for (const Entry& entry : mEntries) {
        uint8_t* destination = program + entry.programOffset;
        const uint8_t* source = base + entry.storedOffset;
        const FieldType type(entry.storedKind, entry.storedSubType);
        const int32_t offset = object.GetOffset() + static_cast<int32_t>(entry.storedOffset);

        if (entry.storedKind == reflect::PrimitiveTypePOD) {
            std::memcpy(destination, source, entry.storedSubType);
        } else if (IsTextType(entry.storedKind)) {
            switch (entry.programKind) {
            case reflect::PrimitiveTypeSymbol:
                result &=
                    ConvertToSymbol(database, item, offset, source, type, *reinterpret_cast<Symbol*>(destination));
                break;
            case reflect::PrimitiveTypeCData:
                result &=
                    ConvertToCData(database, item, offset, source, type, *reinterpret_cast<const char**>(destination));
                break;
            case reflect::PrimitiveTypeCString:
                result &=
                    ConvertToCString(database, item, offset, source, type, *reinterpret_cast<String*>(destination));
                break;
            default:
                break;
            }
        } else if (entry.programKind == reflect::PrimitiveTypeBulkItem) {
            *reinterpret_cast<CompressedBuffer*>(destination) =
                database->GetBulkData(LoadLittleEndian<int32_t>(source));
        } else if (entry.programKind == reflect::PrimitiveTypeBoolean) {
            // A C++ bool may only hold 0 or 1, whatever byte the file has.
            uint8_t byte = 0;
            const bool converted = ConvertNumber(&byte, reflect::PrimitiveTypeBoolean, source, entry.storedKind);
            if (converted) {
                *reinterpret_cast<bool*>(destination) = byte != 0;
            }
            result &= converted;
        } else {
            result &= ConvertNumber(destination, entry.programKind, source, entry.storedKind);
        }

        if (entry.enumMapping >= 0) {
            const EnumMapping& mapping = mEnumMappings[static_cast<size_t>(entry.enumMapping)];
            int32_t value;
            std::memcpy(&value, destination, sizeof value);
            value = entry.programKind == reflect::PrimitiveTypeBitField
                        ? static_cast<int32_t>(mapping.MapBits(static_cast<uint32_t>(value)))
                        : mapping.Map(value);
            std::memcpy(destination, &value, sizeof value);
        }
    }
    return result;
}

Object FieldBinding::Write(const void* instance) const
{
    Database* database = mStruct.GetDatabase();
    if (!database) {
        return Object();
    }
    const Object object = database->CreateStructObject(mStruct);
    if (!object.IsValid()) {
        return Object();
    }
    const auto* program = static_cast<const uint8_t*>(instance);

    for (const Entry& entry : mEntries) {
        // Adding symbols and bulk items never moves DATA, but fetch the bytes each time anyway.
        uint8_t* destination = database->GetObjectBytes(object.GetItem()) + 2 + entry.storedOffset;
        const uint8_t* source = program + entry.programOffset;
        const FieldType type(entry.storedKind, entry.storedSubType);

        if (entry.storedKind == reflect::PrimitiveTypePOD) {
            std::memcpy(destination, source, entry.storedSubType);
        } else if (IsTextType(entry.storedKind)) {
            // By the program's kind: its member is what the source bytes hold.
            switch (entry.programKind) {
            case reflect::PrimitiveTypeSymbol:
                ConvertFromSymbol(database, destination, type, *reinterpret_cast<const Symbol*>(source));
                break;
            case reflect::PrimitiveTypeCData:
                ConvertFromCData(database, destination, type, *reinterpret_cast<const char* const*>(source));
                break;
            case reflect::PrimitiveTypeCString:
                ConvertFromCString(database, destination, type, *reinterpret_cast<const String*>(source));
                break;
            default:
                break;
            }
        } else if (entry.storedKind == reflect::PrimitiveTypeBulkItem) {
            int32_t index = kNoBulkItem;
            if (entry.programKind == reflect::PrimitiveTypeBulkItem) {
                const auto& buffer = *reinterpret_cast<const CompressedBuffer*>(source);
                if (buffer.GetSize() != 0 || buffer.HasHeader()) {
                    index = database->AddBulkItem(buffer);
                }
            } else {
                ConvertNumber(&index, reflect::PrimitiveTypeInt32, source, entry.programKind);
            }
            destination = database->GetObjectBytes(object.GetItem()) + 2 + entry.storedOffset;
            StoreLittleEndian(destination, index);
        } else {
            ConvertNumber(destination, entry.storedKind, source, entry.programKind);
        }

        if (entry.enumMapping >= 0) {
            const EnumMapping& mapping = mEnumMappings[static_cast<size_t>(entry.enumMapping)];
            const int32_t value = LoadLittleEndian<int32_t>(destination);
            StoreLittleEndian(destination, entry.storedKind == reflect::PrimitiveTypeBitField
                                               ? static_cast<int32_t>(mapping.UnmapBits(static_cast<uint32_t>(value)))
                                               : mapping.Unmap(value));
        }
    }
    return object;
}

} // namespace zq::serialization
