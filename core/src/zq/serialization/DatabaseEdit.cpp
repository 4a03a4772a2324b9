// Editing a serialization database in memory: symbols, structs, enums, objects, fields, arrays and layout migration.
#include "zq/serialization/Database.h"

#include "zq/Assert.h"

#include <algorithm>
#include <cstring>

// Edits only ever append: new table elements go to the appended parts, and object bytes
// that must grow move to the end of DATA (the old bytes stay behind as dead space). When a
// struct gains a field, a migration plan per changed struct says how to turn old instance
// bytes into new ones; plans are applied to struct instances, struct arrays and to inline
// struct values of dynamic objects.
namespace zq::serialization {

namespace {

bool IsFieldNameSymbol(int32_t symbol)
{
    return symbol >= 0 && symbol < kDeletedFieldSymbol;
}

bool HasSubTypeIdentity(uint32_t kind)
{
    return kind >= reflect::PrimitiveTypePOD && kind <= reflect::PrimitiveTypeBitField;
}

bool IsKnownKind(uint32_t kind)
{
    return kind > reflect::PrimitiveTypeUnknown && kind < reflect::kPrimitiveTypeCount;
}

// One step of a migration plan, applied to one instance's data.
struct MigrationStep
{
    enum Kind : int32_t
    {
        Move = 0,
        Fill = 1,
    };
    Kind kind;
    int32_t source; // Move only
    int32_t destination;
    int32_t length;
    FieldType fillType; // Fill only: the value is initialised as a new value of this type
};

struct LayoutMigration
{
    bool active = false;
    uint32_t newSize = 0;
    uint32_t newAlignment = 1;
    std::vector<MigrationStep, StdAllocator<MigrationStep>> steps;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Symbols, structs, enums
// ---------------------------------------------------------------------------------------

int32_t Database::GetOrAddSymbol(StringRange name)
{
    const int32_t found = FindSymbol(name);
    if (found >= 0) {
        return found;
    }
    const uint32_t textOffset = Count(TableSymbolText);
    const uint32_t length = static_cast<uint32_t>(name.size());
    Append(TableSymbolText, length + 1);
    uint8_t* text = Element(TableSymbolText, textOffset);
    if (length != 0) {
        std::memcpy(text, name.begin(), length);
    }
    text[length] = 0;
    const uint32_t index = Append(TableSymbols, 1);
    SymbolRecord{textOffset, length}.Encode(Element(TableSymbols, index));
    if (mSymbolCacheEnabled) {
        mSymbolCache.insert_or_assign(name.ToString(), static_cast<int32_t>(index));
    }
    return static_cast<int32_t>(index);
}

Struct Database::AddStruct(StringRange name)
{
    const int32_t symbol = GetOrAddSymbol(name);
    const uint32_t firstField = Count(TableFields);
    if (!IsFieldNameSymbol(symbol) || firstField > 0xFFFF) {
        return Struct();
    }
    const uint32_t index = Append(TableStructs, 1);
    StructRecord{static_cast<uint16_t>(symbol), static_cast<uint16_t>(firstField), 0}.Encode(
        Element(TableStructs, index));
    mStructLayouts.push_back(StructLayout{});
    return Struct(this, static_cast<int32_t>(index));
}

Enum Database::AddEnum(StringRange name, uint32_t count)
{
    const Array names = CreateArray(FieldType(reflect::PrimitiveTypeString), count);
    if (!names.IsValid()) {
        return Enum();
    }
    const int32_t symbol = GetOrAddSymbol(name);
    const uint32_t index = Append(TableEnums, 1);
    EnumRecord{static_cast<uint32_t>(symbol), static_cast<uint32_t>(names.GetItem())}.Encode(
        Element(TableEnums, index));
    return Enum(this, static_cast<int32_t>(index));
}

Enum Database::AddEnum(StringRange name, const EnumEntry* entries, uint32_t count)
{
    const Enum result = AddEnum(name, count);
    if (!result.IsValid()) {
        return result;
    }
    const Array names = result.GetValueNames();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t first = 0;
        while (entries[first].value != entries[i].value) {
            ++first;
        }
        const int32_t symbol = GetOrAddSymbol(StringRange(entries[first].name));
        // Text elements hold 16 bits; a name beyond them stays the empty text.
        if (symbol <= 0xFFFF) {
            StoreLittleEndian(names.At(i), static_cast<uint16_t>(symbol));
        }
    }
    return result;
}

Enum Database::AddEnum(StringRange name, const reflect::Enum& table)
{
    const uint32_t count = table.GetCount();
    const Enum result = AddEnum(name, count);
    if (!result.IsValid()) {
        return result;
    }
    const Array names = result.GetValueNames();
    for (uint32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        table.GetEntry(i, value);
        const char* first = table.GetValueName(value);
        const int32_t symbol = GetOrAddSymbol(StringRange(first ? first : ""));
        if (symbol <= 0xFFFF) {
            StoreLittleEndian(names.At(i), static_cast<uint16_t>(symbol));
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// DATA blocks
// ---------------------------------------------------------------------------------------

uint32_t Database::AllocateBlock(uint32_t length, uint32_t alignment, uint32_t lead)
{
    const uint32_t position = Count(TableData);
    const uint32_t start = AlignUp(position + lead, std::max(alignment, 1u)) - lead;
    Append(TableData, start - position + length);
    return start;
}

uint32_t Database::ReallocateBlock(uint32_t offset, uint32_t oldLength, uint32_t newLength, uint32_t alignment,
                                   uint32_t lead)
{
    if (newLength <= oldLength) {
        return offset;
    }
    const Table& data = mTables[TableData];
    if (offset > data.mBaseCount && offset + oldLength == Count(TableData) &&
        (offset + lead) % std::max(alignment, 1u) == 0) {
        const uint32_t grown = Append(TableData, newLength - oldLength);
        std::memset(DataAt(grown), 0, newLength - oldLength);
        return offset;
    }
    const uint32_t moved = AllocateBlock(newLength, alignment, lead);
    std::memcpy(DataAt(moved), DataAt(offset), oldLength);
    return moved;
}

void Database::InitialiseValue(uint8_t* value, FieldType type) const
{
    switch (type.kind) {
    case reflect::PrimitiveTypeReference:
    case reflect::PrimitiveTypeArray:
        StoreLittleEndian(value, kNoObject);
        return;
    case reflect::PrimitiveTypeInlineStruct: {
        std::memset(value, 0, GetStructSize(type.subType));
        const StructRecord record = GetStructRecord(type.subType);
        for (uint32_t i = 0; i < record.fieldCount; ++i) {
            const FieldRecord field = GetFieldRecord(record.firstField + i);
            if (field.type == reflect::PrimitiveTypeReference || field.type == reflect::PrimitiveTypeArray ||
                field.type == reflect::PrimitiveTypeInlineStruct) {
                InitialiseValue(value + field.offset, FieldType(field.type, field.subType));
            }
        }
        return;
    }
    default:
        std::memset(value, 0, GetTypeSize(type));
        return;
    }
}

uint32_t Database::GetArrayElementAlignment(uint32_t type, uint32_t subType) const
{
    return std::max(4u, GetTypeAlignment(FieldType(type, subType)));
}

// ---------------------------------------------------------------------------------------
// Objects and arrays
// ---------------------------------------------------------------------------------------

Object Database::CreateObject()
{
    const uint32_t offset = AllocateBlock(DynamicObjectHeader::kSize, 2, 0);
    if (offset >= kMaxDataSize) {
        return Object();
    }
    DynamicObjectHeader{0, DynamicObjectHeader::kSize}.Encode(DataAt(offset));
    const uint32_t index = Append(TableObjectHeaders, 1);
    ObjectHeader::Make(DynamicObject, offset).Encode(Element(TableObjectHeaders, index));
    return Object(this, static_cast<int32_t>(index), -1, 0);
}

Object Database::CreateStructObject(const Struct& type)
{
    if (type.GetDatabase() != this || !type.IsValid() || static_cast<uint32_t>(type.GetIndex()) >= GetStructCount()) {
        return Object();
    }
    const uint32_t size = GetStructSize(type.GetIndex());
    const uint32_t offset = AllocateBlock(2 + size, std::max(2u, GetStructAlignment(type.GetIndex())), 2);
    if (offset >= kMaxDataSize) {
        return Object();
    }
    uint8_t* bytes = DataAt(offset);
    StoreLittleEndian(bytes, static_cast<uint16_t>(type.GetIndex()));
    InitialiseValue(bytes + 2, FieldType(reflect::PrimitiveTypeInlineStruct, type.GetIndex()));
    const uint32_t index = Append(TableObjectHeaders, 1);
    ObjectHeader::Make(StructInstance, offset).Encode(Element(TableObjectHeaders, index));
    return Object(this, static_cast<int32_t>(index), type.GetIndex(), 0);
}

Array Database::CreateArray(FieldType elementType, uint32_t count)
{
    if (!IsKnownKind(elementType.kind) || elementType.subType > 0xFFFF ||
        (elementType.kind == reflect::PrimitiveTypeInlineStruct && elementType.subType >= GetStructCount())) {
        return Array();
    }
    const uint64_t stride = GetElementStride(GetTypeSize(elementType), GetTypeAlignment(elementType));
    const uint64_t length = ArrayHeader::kSize + stride * count;
    if (static_cast<uint64_t>(Count(TableData)) + length + 16 > kMaxDataSize) {
        return Array();
    }
    const uint32_t offset =
        AllocateBlock(static_cast<uint32_t>(length), GetArrayElementAlignment(elementType.kind, elementType.subType),
                      ArrayHeader::kSize);
    uint8_t* bytes = DataAt(offset);
    ArrayHeader{static_cast<uint16_t>(elementType.kind), static_cast<uint16_t>(elementType.subType), count}.Encode(
        bytes);
    for (uint32_t i = 0; i < count; ++i) {
        InitialiseValue(bytes + ArrayHeader::kSize + i * stride, elementType);
    }
    const uint32_t index = Append(TableObjectHeaders, 1);
    ObjectHeader::Make(ArrayObject, offset).Encode(Element(TableObjectHeaders, index));
    return Array(this, static_cast<int32_t>(index));
}

Array Database::CreateStructArray(const Struct& type, uint32_t count)
{
    if (type.GetDatabase() != this || !type.IsValid()) {
        return Array();
    }
    return CreateArray(FieldType(reflect::PrimitiveTypeInlineStruct, type.GetIndex()), count);
}

int32_t Database::AddBulkItem(const void* data, uint32_t length, bool hasHeader)
{
    const uint32_t index = Append(TableBulk, 1);
    BulkRecord{kNoBulkBytes, length}.Encode(Element(TableBulk, index));
    BulkEntry entry;
    entry.bytes = SharedByteBuffer();
    entry.bytes->assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    entry.hasHeader = hasHeader;
    mBulkStorage.push_back(entry);
    return static_cast<int32_t>(index);
}

int32_t Database::AddBulkItem(const CompressedBuffer& buffer)
{
    CompressedBuffer owned = buffer;
    if (owned.IsExternal()) {
        owned.MakeOwned();
    }
    const ByteVector* bytes = owned.GetStorage().Get();
    const uint32_t index = Append(TableBulk, 1);
    BulkRecord{kNoBulkBytes, bytes ? static_cast<uint32_t>(bytes->size()) : 0}.Encode(Element(TableBulk, index));
    BulkEntry entry;
    entry.bytes = owned.GetStorage();
    entry.hasHeader = owned.HasHeader();
    mBulkStorage.push_back(entry);
    return static_cast<int32_t>(index);
}

void Array::Resize(uint32_t count)
{
    const uint32_t old = Size();
    if (!IsValid() || count == old) {
        return;
    }
    Database& db = *mpDatabase;
    const uint32_t offset = db.GetObjectHeader(mItem).GetOffset();
    if (count > old) {
        const uint64_t newLength = ArrayHeader::kSize + uint64_t(count) * mStride;
        if (static_cast<uint64_t>(db.Count(TableData)) + newLength + 16 > kMaxDataSize) {
            return;
        }
        const uint32_t moved =
            db.ReallocateBlock(offset, ArrayHeader::kSize + old * mStride, static_cast<uint32_t>(newLength),
                               db.GetArrayElementAlignment(mElementType, mElementSubType), ArrayHeader::kSize);
        if (moved != offset) {
            ObjectHeader::Make(ArrayObject, moved).Encode(db.Element(TableObjectHeaders, mItem));
        }
    }
    uint8_t* bytes = GetData();
    StoreLittleEndian(bytes + 4, count);
    for (uint32_t i = old; i < count; ++i) {
        db.InitialiseValue(bytes + ArrayHeader::kSize + i * mStride, FieldType(mElementType, mElementSubType));
    }
}

// ---------------------------------------------------------------------------------------
// Fields of dynamic objects
// ---------------------------------------------------------------------------------------

uint8_t* Object::SetField(StringRange name, FieldType type) const
{
    if (!IsValid()) {
        return nullptr;
    }
    if (mStruct != -1) {
        return FindField(name);
    }
    const int32_t symbol = mpDatabase->GetOrAddSymbol(name);
    if (!IsFieldNameSymbol(symbol)) {
        return nullptr;
    }
    return mpDatabase->SetObjectField(mItem, symbol, type);
}

uint8_t* Database::SetObjectField(int32_t objectIndex, int32_t symbol, FieldType type)
{
    const ObjectHeader header = GetObjectHeader(objectIndex);
    if (header.GetKind() != DynamicObject) {
        return nullptr;
    }
    FieldRecord existing;
    uint8_t* value = FindObjectField(objectIndex, symbol, &existing);
    if (value && existing.type == type.kind && (!HasSubTypeIdentity(type.kind) || existing.subType == type.subType)) {
        return value;
    }
    if (!IsKnownKind(type.kind) || type.subType > 0xFFFF ||
        (type.kind == reflect::PrimitiveTypeInlineStruct && type.subType >= GetStructCount())) {
        return nullptr;
    }

    const uint32_t offset = header.GetOffset();
    const uint32_t end = DynamicObjectHeader::Decode(DataAt(offset)).endOffset;
    const uint32_t size = GetTypeSize(type);
    const uint32_t alignment = std::max(GetTypeAlignment(type), 1u);
    // Records follow each other at even offsets counted from the object's start (how walks
    // find them); values are aligned in DATA offsets, and a moved object keeps its offset
    // modulo 4, so the alignment holds wherever the block goes.
    const uint32_t record = AlignUp(end, 2);
    const uint32_t valueOffset = AlignUp(offset + record + FieldRecord::kSize, alignment) - offset;
    const uint32_t newEnd = valueOffset + size;
    if (newEnd > 0xFFFF || static_cast<uint64_t>(Count(TableData)) + newEnd + 16 > kMaxDataSize) {
        return nullptr;
    }

    if (value) {
        // The old record stays in place under the deleted name; its value bytes stay too.
        // A file may hold several live records of one name, and lookups take the first: every
        // one of them goes, or a later one would hide the new field that is appended after it.
        uint8_t* bytes = DataAt(offset);
        uint32_t p = DynamicObjectHeader::kSize;
        while (p < end) {
            const FieldRecord field = FieldRecord::Decode(bytes + p);
            if (field.nameSymbol == symbol) {
                StoreLittleEndian(bytes + p, kDeletedFieldSymbol);
                const DynamicObjectHeader h = DynamicObjectHeader::Decode(bytes);
                DynamicObjectHeader{static_cast<uint16_t>(h.liveFieldCount - 1), h.endOffset}.Encode(bytes);
            }
            p = GetNextFieldRecordOffset(field, GetTypeSize(FieldType(field.type, field.subType)));
        }
    }

    const uint32_t moved = ReallocateBlock(offset, end, newEnd, 4, (0u - offset) & 3u);
    if (moved != offset) {
        ObjectHeader::Make(DynamicObject, moved).Encode(Element(TableObjectHeaders, objectIndex));
    }
    uint8_t* bytes = DataAt(moved);
    const DynamicObjectHeader h = DynamicObjectHeader::Decode(bytes);
    DynamicObjectHeader{static_cast<uint16_t>(h.liveFieldCount + 1), static_cast<uint16_t>(newEnd)}.Encode(bytes);
    FieldRecord{static_cast<uint16_t>(symbol), static_cast<uint16_t>(type.kind), static_cast<uint16_t>(valueOffset),
                static_cast<uint16_t>(type.subType)}
        .Encode(bytes + record);
    return bytes + valueOffset;
}

// ---------------------------------------------------------------------------------------
// Fields of structs and layout migration
// ---------------------------------------------------------------------------------------

Field Struct::AddField(StringRange name, FieldType type) const
{
    if (!IsValid() || static_cast<uint32_t>(mIndex) >= mpDatabase->GetStructCount()) {
        return Field();
    }
    return mpDatabase->AddStructField(mIndex, name, type);
}

Field Struct::AddInlineStructField(StringRange name, const Struct& type) const
{
    if (!type.IsValid() || type.GetDatabase() != mpDatabase) {
        return Field();
    }
    return AddField(name, FieldType(reflect::PrimitiveTypeInlineStruct, type.GetIndex()));
}

Field Struct::AddEnumField(StringRange name, const Enum& type) const
{
    if (!type.IsValid() || type.GetDatabase() != mpDatabase) {
        return Field();
    }
    return AddField(name, FieldType(reflect::PrimitiveTypeEnum, type.GetIndex()));
}

Field Struct::AddBitFieldField(StringRange name, const Enum& type) const
{
    if (!type.IsValid() || type.GetDatabase() != mpDatabase) {
        return Field();
    }
    return AddField(name, FieldType(reflect::PrimitiveTypeBitField, type.GetIndex()));
}

Field Database::AddStructField(int32_t structIndex, StringRange name, FieldType type)
{
    const uint32_t structCount = GetStructCount();
    if (!IsKnownKind(type.kind) || type.subType > 0xFFFF) {
        return Field();
    }

    // Nesting depth below each struct, and the deepest chain of structs embedding it; a new
    // inline field must keep the sum within what loading accepts, and must not close a cycle.
    auto depthBelow = [&](auto&& self, uint32_t s) -> uint32_t {
        uint32_t depth = 0;
        const StructRecord r = GetStructRecord(s);
        for (uint32_t i = 0; i < r.fieldCount; ++i) {
            const FieldRecord f = GetFieldRecord(r.firstField + i);
            if (f.type == reflect::PrimitiveTypeInlineStruct) {
                depth = std::max(depth, 1 + self(self, f.subType));
            }
        }
        return depth;
    };
    auto depthAbove = [&](auto&& self, uint32_t s) -> uint32_t {
        uint32_t depth = 0;
        for (uint32_t o = 0; o < structCount; ++o) {
            const StructRecord r = GetStructRecord(o);
            for (uint32_t i = 0; i < r.fieldCount; ++i) {
                const FieldRecord f = GetFieldRecord(r.firstField + i);
                if (f.type == reflect::PrimitiveTypeInlineStruct && f.subType == s) {
                    depth = std::max(depth, 1 + self(self, o));
                    break;
                }
            }
        }
        return depth;
    };
    auto embeds = [&](auto&& self, uint32_t outer, uint32_t inner) -> bool {
        if (outer == inner) {
            return true;
        }
        const StructRecord r = GetStructRecord(outer);
        for (uint32_t i = 0; i < r.fieldCount; ++i) {
            const FieldRecord f = GetFieldRecord(r.firstField + i);
            if (f.type == reflect::PrimitiveTypeInlineStruct && self(self, f.subType, inner)) {
                return true;
            }
        }
        return false;
    };
    if (type.kind == reflect::PrimitiveTypeInlineStruct) {
        if (type.subType >= structCount || embeds(embeds, type.subType, static_cast<uint32_t>(structIndex)) ||
            depthBelow(depthBelow, type.subType) + depthAbove(depthAbove, structIndex) + 2 > kMaxStructNesting) {
            return Field();
        }
    }
    const int32_t symbol = GetOrAddSymbol(name);
    if (!IsFieldNameSymbol(symbol)) {
        return Field();
    }

    StructRecord record = GetStructRecord(structIndex);
    const uint32_t size = GetTypeSize(type);
    const uint32_t alignment = std::max(GetTypeAlignment(type), 1u);
    uint32_t newOffset = 0;
    if (record.fieldCount != 0) {
        const FieldRecord last = GetFieldRecord(record.firstField + record.fieldCount - 1);
        newOffset = AlignUp(last.offset + GetTypeSize(FieldType(last.type, last.subType)), alignment);
    }
    if (newOffset > 0xFFFF || newOffset + size > 0xFFFF) {
        return Field();
    }

    // Plans first, without touching the tables: the change is refused as a whole when the
    // migrated objects would not fit the format.
    const std::vector<StructLayout, StdAllocator<StructLayout>> oldLayouts = mStructLayouts;
    std::vector<LayoutMigration, StdAllocator<LayoutMigration>> plans(structCount);
    LayoutMigration& own = plans[structIndex];
    own.active = true;
    own.newSize = newOffset + size;
    own.newAlignment = std::max(oldLayouts[structIndex].alignment, alignment);
    own.steps.push_back({MigrationStep::Fill, 0, static_cast<int32_t>(newOffset), static_cast<int32_t>(size), type});
    own.steps.push_back({MigrationStep::Move, 0, 0, static_cast<int32_t>(oldLayouts[structIndex].size), {}});

    struct OffsetChange
    {
        uint32_t field;
        uint32_t offset;
    };
    std::vector<OffsetChange, StdAllocator<OffsetChange>> offsetChanges;
    std::vector<uint8_t, StdAllocator<uint8_t>> derived(structCount, 0);
    derived[structIndex] = 1;
    bool fits = true;
    auto derive = [&](auto&& self, uint32_t s) -> void {
        if (derived[s]) {
            return;
        }
        derived[s] = 1;
        LayoutMigration plan;
        const StructRecord r = GetStructRecord(s);
        uint32_t end = 0;
        uint32_t structAlignment = 1;
        for (uint32_t i = 0; i < r.fieldCount; ++i) {
            const FieldRecord f = GetFieldRecord(r.firstField + i);
            uint32_t fieldSize = 0;
            uint32_t fieldAlignment = 0;
            const LayoutMigration* nested = nullptr;
            if (f.type == reflect::PrimitiveTypeInlineStruct) {
                self(self, f.subType);
                nested = plans[f.subType].active ? &plans[f.subType] : nullptr;
                fieldSize = nested ? nested->newSize : oldLayouts[f.subType].size;
                fieldAlignment = nested ? nested->newAlignment : oldLayouts[f.subType].alignment;
            } else {
                fieldSize = GetPrimitiveTypeSize(f.type, f.subType);
                fieldAlignment = GetPrimitiveTypeAlignment(f.type, f.subType);
            }
            const uint32_t h = AlignUp(end, fieldAlignment);
            const uint32_t oldOffset = f.offset;
            if (nested) {
                for (const MigrationStep& step : nested->steps) {
                    MigrationStep shifted = step;
                    shifted.destination = static_cast<int32_t>(h) + step.destination;
                    if (step.kind == MigrationStep::Move) {
                        shifted.source = step.source + static_cast<int32_t>(oldOffset);
                    }
                    plan.steps.push_back(shifted);
                }
            } else if (h != oldOffset) {
                plan.steps.push_back({MigrationStep::Move,
                                      static_cast<int32_t>(oldOffset),
                                      static_cast<int32_t>(h),
                                      static_cast<int32_t>(fieldSize),
                                      {}});
            }
            if (h != oldOffset) {
                fits = fits && h <= 0xFFFF;
                offsetChanges.push_back({r.firstField + i, h});
            }
            structAlignment = std::max(structAlignment, fieldAlignment);
            end = h + fieldSize;
        }
        if (!plan.steps.empty()) {
            fits = fits && end <= 0xFFFF;
            plan.active = true;
            plan.newSize = end;
            plan.newAlignment = structAlignment;
            plans[s] = std::move(plan);
        }
    };
    for (uint32_t s = 0; s < structCount; ++s) {
        derive(derive, s);
    }

    // What the migrated objects will add to DATA, and whether each dynamic object stays
    // within 65,535 bytes.
    uint64_t growth = 0;
    const uint32_t objectCount = GetObjectCount();
    for (uint32_t i = 0; i < objectCount && fits; ++i) {
        const ObjectHeader header = GetObjectHeader(i);
        if (!header.DescribesObject(i)) {
            continue;
        }
        const uint8_t* bytes = DataAt(header.GetOffset());
        if (header.GetKind() == ArrayObject) {
            const ArrayHeader array = ArrayHeader::Decode(bytes);
            if (array.elementType == reflect::PrimitiveTypeInlineStruct && plans[array.elementSubType].active) {
                const LayoutMigration& plan = plans[array.elementSubType];
                growth +=
                    ArrayHeader::kSize + 16 + uint64_t(array.count) * GetElementStride(plan.newSize, plan.newAlignment);
            }
        } else if (header.GetKind() == StructInstance) {
            const uint16_t instanceType = LoadLittleEndian<uint16_t>(bytes);
            if (plans[instanceType].active) {
                growth += 2 + 16 + uint64_t(plans[instanceType].newSize);
            }
        } else if (header.GetKind() == DynamicObject) {
            const uint32_t end = DynamicObjectHeader::Decode(bytes).endOffset;
            uint64_t newEnd = end;
            for (uint32_t p = DynamicObjectHeader::kSize; p < end;) {
                const FieldRecord field = FieldRecord::Decode(bytes + p);
                if (field.type == reflect::PrimitiveTypeInlineStruct && !field.IsDeleted() &&
                    plans[field.subType].active) {
                    newEnd = AlignUp(static_cast<uint32_t>(std::min<uint64_t>(newEnd, 0x1FFFF)), 2) +
                             FieldRecord::kSize + 4 + plans[field.subType].newSize;
                }
                p = GetNextFieldRecordOffset(field, GetTypeSize(FieldType(field.type, field.subType)));
            }
            fits = fits && newEnd <= 0xFFFF;
            if (newEnd != end) {
                growth += newEnd + 16;
            }
        }
    }
    if (!fits || Count(TableData) + growth + 16 > kMaxDataSize) {
        return Field();
    }

    // Room for one more record: grow in place when the struct's records are the last ones
    // of the appended part, otherwise move them to the end of FIEL.
    const Table& fields = mTables[TableFields];
    const uint32_t fieldTotal = Count(TableFields);
    if (record.firstField > fields.mBaseCount && record.firstField + record.fieldCount == fieldTotal) {
        Append(TableFields, 1);
    } else {
        if (fieldTotal + record.fieldCount + 1 > 0x10000) {
            return Field();
        }
        const uint32_t first = Append(TableFields, record.fieldCount + 1);
        for (uint32_t i = 0; i < record.fieldCount; ++i) {
            std::memcpy(Element(TableFields, first + i), Element(TableFields, record.firstField + i),
                        FieldRecord::kSize);
        }
        record.firstField = static_cast<uint16_t>(first);
    }
    FieldRecord{static_cast<uint16_t>(symbol), static_cast<uint16_t>(type.kind), static_cast<uint16_t>(newOffset),
                static_cast<uint16_t>(type.subType)}
        .Encode(Element(TableFields, record.firstField + record.fieldCount));
    const uint32_t newFieldIndex = record.fieldCount;
    ++record.fieldCount;
    record.Encode(Element(TableStructs, structIndex));
    for (const OffsetChange& change : offsetChanges) {
        StoreLittleEndian(Element(TableFields, change.field) + 4, static_cast<uint16_t>(change.offset));
    }
    // Initial values of filled fields follow the new layouts.
    RecomputeStructLayouts();

    auto apply = [&](uint8_t* data, const LayoutMigration& plan) {
        for (auto step = plan.steps.rbegin(); step != plan.steps.rend(); ++step) {
            if (step->kind == MigrationStep::Move) {
                std::memmove(data + step->destination, data + step->source, static_cast<size_t>(step->length));
            } else {
                InitialiseValue(data + step->destination, step->fillType);
            }
        }
    };

    for (uint32_t i = 0; i < objectCount; ++i) {
        const ObjectHeader header = GetObjectHeader(i);
        if (!header.DescribesObject(i)) {
            continue;
        }
        const uint32_t offset = header.GetOffset();
        if (header.GetKind() == ArrayObject) {
            const ArrayHeader array = ArrayHeader::Decode(DataAt(offset));
            if (array.elementType != reflect::PrimitiveTypeInlineStruct || array.elementSubType >= structCount ||
                !plans[array.elementSubType].active) {
                continue;
            }
            const LayoutMigration& plan = plans[array.elementSubType];
            const StructLayout& before = oldLayouts[array.elementSubType];
            const uint32_t oldStride = GetElementStride(before.size, before.alignment);
            const uint32_t newStride = GetElementStride(plan.newSize, plan.newAlignment);
            const uint32_t moved = ReallocateBlock(offset, ArrayHeader::kSize + array.count * oldStride,
                                                   ArrayHeader::kSize + array.count * newStride, 4, ArrayHeader::kSize);
            if (moved != offset) {
                ObjectHeader::Make(ArrayObject, moved).Encode(Element(TableObjectHeaders, i));
            }
            uint8_t* elements = DataAt(moved) + ArrayHeader::kSize;
            for (uint32_t e = array.count; e-- > 0;) {
                std::memmove(elements + e * newStride, elements + e * oldStride, before.size);
                apply(elements + e * newStride, plan);
            }
        } else if (header.GetKind() == StructInstance) {
            const uint16_t type = LoadLittleEndian<uint16_t>(DataAt(offset));
            if (type >= structCount || !plans[type].active) {
                continue;
            }
            const LayoutMigration& plan = plans[type];
            const uint32_t moved = ReallocateBlock(offset, 2 + oldLayouts[type].size, 2 + plan.newSize,
                                                   std::max(2u, plan.newAlignment), 2);
            if (moved != offset) {
                ObjectHeader::Make(StructInstance, moved).Encode(Element(TableObjectHeaders, i));
            }
            apply(DataAt(moved) + 2, plan);
        } else if (header.GetKind() == DynamicObject) {
            // Inline struct values grow too. The old record is retyped as POD of the old
            // size (so walks still step over it) and deleted; the value is added afresh.
            struct Pending
            {
                uint16_t symbol;
                uint16_t type;
                uint32_t valueOffset;
            };
            std::vector<Pending, StdAllocator<Pending>> pending;
            uint8_t* bytes = DataAt(offset);
            const uint32_t end = DynamicObjectHeader::Decode(bytes).endOffset;
            uint32_t p = DynamicObjectHeader::kSize;
            while (p < end) {
                FieldRecord field = FieldRecord::Decode(bytes + p);
                const uint32_t oldSize = field.type == reflect::PrimitiveTypeInlineStruct
                                             ? oldLayouts[field.subType].size
                                             : GetTypeSize(FieldType(field.type, field.subType));
                if (field.type == reflect::PrimitiveTypeInlineStruct && plans[field.subType].active) {
                    if (!field.IsDeleted()) {
                        pending.push_back({field.nameSymbol, field.subType, field.offset});
                        const DynamicObjectHeader h = DynamicObjectHeader::Decode(bytes);
                        DynamicObjectHeader{static_cast<uint16_t>(h.liveFieldCount - 1), h.endOffset}.Encode(bytes);
                    }
                    FieldRecord{kDeletedFieldSymbol, reflect::PrimitiveTypePOD, field.offset,
                                static_cast<uint16_t>(oldSize)}
                        .Encode(bytes + p);
                }
                p = GetNextFieldRecordOffset(field, oldSize);
            }
            // Lookups see only the first live record of a name. A later inline value of the same
            // name was never seen, so it stays deleted instead of being added over the one that was.
            std::vector<Pending, StdAllocator<Pending>> visible;
            for (size_t n = 0; n < pending.size(); ++n) {
                const Pending& item = pending[n];
                FieldRecord live;
                const bool hiddenByLive =
                    FindObjectField(static_cast<int32_t>(i), item.symbol, &live) && live.offset < item.valueOffset;
                const bool hiddenByPending =
                    std::any_of(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(n),
                                [&](const Pending& other) { return other.symbol == item.symbol; });
                if (!hiddenByLive && !hiddenByPending) {
                    visible.push_back(item);
                }
            }
            for (const Pending& item : visible) {
                const uint32_t oldSize = oldLayouts[item.type].size;
                std::vector<uint8_t, StdAllocator<uint8_t>> old(
                    DataAt(GetObjectHeader(i).GetOffset()) + item.valueOffset,
                    DataAt(GetObjectHeader(i).GetOffset()) + item.valueOffset + oldSize);
                uint8_t* value = SetObjectField(static_cast<int32_t>(i), item.symbol,
                                                FieldType(reflect::PrimitiveTypeInlineStruct, item.type));
                if (value) {
                    std::memcpy(value, old.data(), oldSize);
                    apply(value, plans[item.type]);
                }
            }
        }
    }
    return Field(this, structIndex, static_cast<int32_t>(newFieldIndex));
}

} // namespace zq::serialization
