// Reading a serialization database through its handles: Object, Field, Array, Struct and Enum.
#include "zq/serialization/Database.h"

namespace zq::serialization {

namespace {

// Symbols usable as field names: 0xFFFF marks deleted fields.
bool IsFieldNameSymbol(int32_t symbol)
{
    return symbol >= 0 && symbol < kDeletedFieldSymbol;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Struct
// ---------------------------------------------------------------------------------------

const char* Struct::GetName() const
{
    return IsValid() ? mpDatabase->GetSymbolText(mpDatabase->GetStructRecord(mIndex).nameSymbol) : nullptr;
}

uint32_t Struct::GetFieldCount() const
{
    return IsValid() ? mpDatabase->GetStructRecord(mIndex).fieldCount : 0;
}

Field Struct::GetField(uint32_t i) const
{
    if (i >= GetFieldCount()) {
        return Field();
    }
    return Field(mpDatabase, mIndex, static_cast<int32_t>(i));
}

Field Struct::GetField(StringRange name) const
{
    if (!IsValid()) {
        return Field();
    }
    return Field(mpDatabase, mIndex, mpDatabase->FindStructField(mIndex, mpDatabase->FindSymbol(name)));
}

bool Struct::HasField(StringRange name) const
{
    return IsValid() && mpDatabase->FindStructField(mIndex, mpDatabase->FindSymbol(name)) != -1;
}

uint32_t Struct::GetSize() const
{
    return IsValid() ? mpDatabase->GetStructSize(mIndex) : 0;
}

uint32_t Struct::GetAlignment() const
{
    return IsValid() ? mpDatabase->GetStructAlignment(mIndex) : 0;
}

// ---------------------------------------------------------------------------------------
// Enum
// ---------------------------------------------------------------------------------------

const char* Enum::GetName() const
{
    return IsValid() ? mpDatabase->GetSymbolText(mpDatabase->GetEnumRecord(mIndex).nameSymbol) : nullptr;
}

Array Enum::GetValueNames() const
{
    if (!IsValid()) {
        return Array();
    }
    return mpDatabase->GetArray(static_cast<int32_t>(mpDatabase->GetEnumRecord(mIndex).valueNames));
}

int32_t Enum::FindValue(StringRange name) const
{
    const Array names = GetValueNames();
    if (!names.IsValid() || !IsTextType(GetPackedType(names.GetElementType()))) {
        return -1;
    }
    const int32_t symbol = mpDatabase->FindSymbol(name);
    if (symbol < 0) {
        return -1;
    }
    const uint32_t count = names.Size();
    for (uint32_t i = 0; i < count; ++i) {
        if (LoadLittleEndian<uint16_t>(names.At(i)) == symbol) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------
// Field
// ---------------------------------------------------------------------------------------

Field::Field(Database* database, int32_t structIndex, int32_t fieldIndex)
    : mpDatabase(database), mStruct(structIndex), mIndex(fieldIndex)
{}

Field Field::OfObject(Database* database, int32_t objectIndex, int32_t fieldIndex)
{
    Field field;
    field.mpDatabase = database;
    field.mObject = objectIndex;
    field.mIndex = fieldIndex;
    return field;
}

bool Field::IsValid() const
{
    if (!mpDatabase) {
        return false;
    }
    return mStruct == -1 ? mObject != -1 : mIndex != -1;
}

bool Field::FindObjectRecord(FieldRecord& record) const
{
    if (!mpDatabase->IsObjectValid(mObject) || mpDatabase->GetObjectHeader(mObject).GetKind() != DynamicObject ||
        mIndex < 0) {
        return false;
    }
    const uint8_t* bytes = mpDatabase->GetObjectBytes(mObject);
    const DynamicObjectHeader header = DynamicObjectHeader::Decode(bytes);
    if (bytes == mpCachedBytes && header.endOffset == mCachedEnd && header.liveFieldCount == mCachedCount) {
        record = FieldRecord::Decode(bytes + mCachedRecord);
        return true;
    }
    uint32_t offset = 0;
    if (!mpDatabase->GetObjectFieldRecord(mObject, static_cast<uint32_t>(mIndex), record, offset)) {
        return false;
    }
    mpCachedBytes = bytes;
    mCachedEnd = header.endOffset;
    mCachedCount = header.liveFieldCount;
    mCachedRecord = offset;
    return true;
}

bool Field::GetRecord(FieldRecord& record) const
{
    if (!IsValid()) {
        return false;
    }
    if (mStruct == -1) {
        return FindObjectRecord(record);
    }
    const StructRecord type = mpDatabase->GetStructRecord(mStruct);
    if (static_cast<uint32_t>(mIndex) >= type.fieldCount) {
        return false;
    }
    record = mpDatabase->GetFieldRecord(type.firstField + mIndex);
    return true;
}

const char* Field::GetName() const
{
    FieldRecord record;
    return GetRecord(record) ? mpDatabase->GetSymbolText(record.nameSymbol) : nullptr;
}

uint64_t Field::GetType() const
{
    FieldRecord record;
    return GetRecord(record) ? PackFieldType(record.type, record.subType) : 0;
}

// ---------------------------------------------------------------------------------------
// Object
// ---------------------------------------------------------------------------------------

bool Object::IsValid() const
{
    return mpDatabase != nullptr && mItem != -1 && mpDatabase->IsObjectValid(mItem);
}

uint32_t Object::GetFieldCount() const
{
    if (!IsValid()) {
        return 0;
    }
    if (mStruct == -1) {
        return DynamicObjectHeader::Decode(mpDatabase->GetObjectBytes(mItem)).liveFieldCount;
    }
    return GetStruct().GetFieldCount();
}

uint8_t* Object::FindField(StringRange name) const
{
    if (!IsValid()) {
        return nullptr;
    }
    const int32_t symbol = mpDatabase->FindSymbol(name);
    if (!IsFieldNameSymbol(symbol)) {
        return nullptr;
    }
    if (mStruct == -1) {
        return mpDatabase->FindObjectField(mItem, symbol, nullptr);
    }
    const int32_t index = mpDatabase->FindStructField(mStruct, symbol);
    if (index < 0) {
        return nullptr;
    }
    const FieldRecord record = mpDatabase->GetFieldRecord(mpDatabase->GetStructRecord(mStruct).firstField + index);
    const uint32_t kind = mpDatabase->GetObjectHeader(mItem).GetKind();
    return mpDatabase->GetObjectBytes(mItem) + GetObjectHeaderSize(kind) + mOffset + record.offset;
}

uint64_t Object::GetFieldType(StringRange name) const
{
    if (!IsValid()) {
        return 0;
    }
    const int32_t symbol = mpDatabase->FindSymbol(name);
    if (!IsFieldNameSymbol(symbol)) {
        return 0;
    }
    if (mStruct == -1) {
        FieldRecord record;
        return mpDatabase->FindObjectField(mItem, symbol, &record) ? PackFieldType(record.type, record.subType) : 0;
    }
    return GetStruct().GetField(name).GetType();
}

Field Object::GetField(uint32_t i) const
{
    if (!IsValid()) {
        return Field();
    }
    if (mStruct != -1) {
        return GetStruct().GetField(i);
    }
    FieldRecord record;
    uint32_t offset = 0;
    if (!mpDatabase->GetObjectFieldRecord(mItem, i, record, offset)) {
        return Field();
    }
    return Field::OfObject(mpDatabase, mItem, static_cast<int32_t>(i));
}

Field Object::GetField(StringRange name) const
{
    if (!IsValid()) {
        return Field();
    }
    if (mStruct != -1) {
        return GetStruct().GetField(name);
    }
    const int32_t symbol = mpDatabase->FindSymbol(name);
    if (!IsFieldNameSymbol(symbol)) {
        return Field();
    }
    FieldRecord record;
    uint32_t offset = 0;
    for (uint32_t i = 0; mpDatabase->GetObjectFieldRecord(mItem, i, record, offset); ++i) {
        if (record.nameSymbol == symbol) {
            return Field::OfObject(mpDatabase, mItem, static_cast<int32_t>(i));
        }
    }
    return Field();
}

bool Object::GetObjectField(StringRange name, Object& out) const
{
    const uint64_t type = GetFieldType(name);
    const uint8_t* value = type ? FindField(name) : nullptr;
    if (!value) {
        return false;
    }
    switch (GetPackedType(type)) {
    case reflect::PrimitiveTypeInlineStruct: {
        const uint8_t* bytes = mpDatabase->GetObjectBytes(mItem);
        const uint32_t headerSize = GetObjectHeaderSize(mpDatabase->GetObjectHeader(mItem).GetKind());
        out = Object(mpDatabase, mItem, static_cast<int32_t>(GetPackedSubType(type)),
                     static_cast<int32_t>(value - bytes - headerSize));
        return true;
    }
    case reflect::PrimitiveTypeReference:
        out = mpDatabase->GetObject(LoadLittleEndian<int32_t>(value));
        return true;
    default:
        return false;
    }
}

bool Object::GetArrayField(StringRange name, Array& out) const
{
    const uint64_t type = GetFieldType(name);
    const uint8_t* value = type ? FindField(name) : nullptr;
    if (!value) {
        return false;
    }
    const uint32_t kind = GetPackedType(type);
    if (kind != reflect::PrimitiveTypeArray && kind != reflect::PrimitiveTypeReference) {
        return false;
    }
    out = mpDatabase->GetArray(LoadLittleEndian<int32_t>(value));
    return true;
}

bool Object::operator==(const Object& other) const
{
    const bool valid = IsValid();
    if (valid != other.IsValid()) {
        return false;
    }
    return !valid || (mpDatabase == other.mpDatabase && mItem == other.mItem && mStruct == other.mStruct &&
                      mOffset == other.mOffset);
}

// ---------------------------------------------------------------------------------------
// Array
// ---------------------------------------------------------------------------------------

Array::Array(Database* database, int32_t item) : mpDatabase(database), mItem(item)
{
    const uint8_t* bytes = database ? database->GetObjectBytes(item) : nullptr;
    if (!bytes || database->GetObjectHeader(item).GetKind() != ArrayObject) {
        mpDatabase = nullptr;
        mItem = -1;
        return;
    }
    const ArrayHeader header = ArrayHeader::Decode(bytes);
    mElementType = header.elementType;
    mElementSubType = header.elementSubType;
    const FieldType type(mElementType, mElementSubType);
    mStride = GetElementStride(database->GetTypeSize(type), database->GetTypeAlignment(type));
}

uint32_t Array::Size() const
{
    return IsValid() ? ArrayHeader::Decode(mpDatabase->GetObjectBytes(mItem)).count : 0;
}

uint8_t* Array::GetData() const
{
    return IsValid() ? mpDatabase->GetObjectBytes(mItem) : nullptr;
}

uint8_t* Array::At(int64_t i) const
{
    if (i < 0 || i >= Size()) {
        return nullptr;
    }
    return GetData() + ArrayHeader::kSize + static_cast<uint64_t>(i) * mStride;
}

Object Array::GetObject(int64_t i) const
{
    const uint8_t* element = At(i);
    if (!element) {
        return Object();
    }
    switch (mElementType) {
    case reflect::PrimitiveTypeInlineStruct:
        return Object(mpDatabase, mItem, static_cast<int32_t>(mElementSubType), static_cast<int32_t>(i * mStride));
    case reflect::PrimitiveTypeReference:
        return mpDatabase->GetObject(LoadLittleEndian<int32_t>(element));
    default:
        return Object();
    }
}

Array Array::GetArray(int64_t i) const
{
    const uint8_t* element = At(i);
    if (!element || (mElementType != reflect::PrimitiveTypeArray && mElementType != reflect::PrimitiveTypeReference)) {
        return Array();
    }
    return mpDatabase->GetArray(LoadLittleEndian<int32_t>(element));
}

const char* Array::GetString(int64_t i) const
{
    const uint8_t* element = At(i);
    if (!element || !IsTextType(mElementType)) {
        return "";
    }
    const char* text = mpDatabase->GetSymbolText(LoadLittleEndian<uint16_t>(element));
    return text ? text : "";
}

Struct Array::GetStruct() const
{
    if (!IsValid() || mElementType != reflect::PrimitiveTypeInlineStruct) {
        return Struct();
    }
    return mpDatabase->GetStruct(static_cast<int32_t>(mElementSubType));
}

} // namespace zq::serialization
