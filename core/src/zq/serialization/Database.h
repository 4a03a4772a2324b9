// zq::serialization::Database: a loaded or built .sb database, and the non-owning handles that read and edit it.
#pragma once

#include "zq/CompressedBuffer.h"
#include "zq/IFileSystem.h"
#include "zq/IInputStream.h"
#include "zq/IOutputStream.h"
#include "zq/MemoryMap.h"
#include "zq/MemoryStream.h"
#include "zq/RefCounted.h"
#include "zq/StringRange.h"
#include "zq/reflect/Enum.h"
#include "zq/serialization/DatabaseFormat.h"
#include "zq/stdc/FNV.h"
#include "zq/stdc/hash_map.h"

#include <cstdint>
#include <vector>

// Invariants:
// - Every table is split in two: a base part inside the image (set by loading) and an
//   appended part owned by the database (grown by editing). Element i lies in the base
//   part below the base count, otherwise at i - base count in the appended part. A DATA
//   block (one object's bytes) never straddles the two parts.
// - Loading checks the whole structure before it reports success: every object, field
//   record, array and struct layout lies inside DATA, every symbol inside CDAT with its
//   terminator, every struct's fields inside the struct, inline structs nest at most
//   kMaxStructNesting deep and never in a cycle, and no two objects (or two structs' field
//   ranges) share bytes unless they are identical twins. Handles therefore index the tables
//   without further bounds checks on structure, but check every index that comes from a
//   value (object, struct, enum, symbol and bulk indices) before using it.
// - Editing keeps those invariants: new and moved blocks go to the end of DATA, records
//   stay inside their objects, and struct layouts are recomputed after every change.
// - Pointers into the tables (values, elements, symbol texts of the appended part) go
//   stale when editing grows the appended parts; handles address through indices and
//   stay usable.
// - A database and its handles belong to one thread at a time: even reads fill the symbol
//   cache.
namespace zq::serialization {

class Array;
class Database;
class Enum;
class Field;
class Object;
class Struct;

// A value type as {kind, sub-type}: a reflect::PrimitiveType number and its sub-type
// (struct index, enum index or POD byte size; otherwise only compared).
struct FieldType
{
    uint32_t kind = reflect::PrimitiveTypeUnknown;
    uint32_t subType = 0;

    constexpr FieldType() = default;
    constexpr FieldType(uint32_t kindIn, uint32_t subTypeIn = 0) : kind(kindIn), subType(subTypeIn) {}
    constexpr uint64_t Pack() const { return PackFieldType(kind, subType); }
};

// One {name, value} entry of a program enumeration, for Database::AddEnum.
struct EnumEntry
{
    const char* name;
    int32_t value;
};

// Inline structs deeper than this are refused at load: no real file comes near, and the
// layout walks recurse once per level.
constexpr uint32_t kMaxStructNesting = 64;

// ---------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------

// A struct description. Plain value; the database must outlive it.
class Struct
{
public:
    Struct() = default;
    Struct(Database* database, int32_t index) : mpDatabase(database), mIndex(index) {}

    bool IsValid() const { return mpDatabase != nullptr && mIndex != -1; }
    Database* GetDatabase() const { return mpDatabase; }
    int32_t GetIndex() const { return mIndex; }

    // Null for an invalid Struct or a name that is no symbol.
    const char* GetName() const;
    uint32_t GetFieldCount() const;
    // (struct, i); invalid for i out of range.
    Field GetField(uint32_t i) const;
    // Field with index -1 when absent.
    Field GetField(StringRange name) const;
    bool HasField(StringRange name) const;
    // Bytes of the struct's data (its last field's end) and its alignment (at least 1).
    uint32_t GetSize() const;
    uint32_t GetAlignment() const;

    // Appends a field laid out after the last one and migrates every existing instance
    // (and every struct and array that embeds this struct) to the new layout. An invalid
    // Field when the Struct is invalid, the name cannot be a field name (symbol 0xFFFF or
    // more), or the type would make a layout the format cannot hold (offsets past 65,535,
    // an unknown struct, or a struct embedding itself).
    Field AddField(StringRange name, FieldType type) const;
    Field AddInlineStructField(StringRange name, const Struct& type) const;
    Field AddEnumField(StringRange name, const Enum& type) const;
    Field AddBitFieldField(StringRange name, const Enum& type) const;

    bool operator==(const Struct& other) const { return mpDatabase == other.mpDatabase && mIndex == other.mIndex; }

private:
    Database* mpDatabase = nullptr;
    int32_t mIndex = -1;
};

// An enum description: the names of its stored values.
class Enum
{
public:
    Enum() = default;
    Enum(Database* database, int32_t index) : mpDatabase(database), mIndex(index) {}

    bool IsValid() const { return mpDatabase != nullptr && mIndex != -1; }
    Database* GetDatabase() const { return mpDatabase; }
    int32_t GetIndex() const { return mIndex; }

    const char* GetName() const;
    // Element i names stored value i; an Array with item -1 when the description names no array.
    Array GetValueNames() const;
    // The stored value (index in the names) or -1.
    int32_t FindValue(StringRange name) const;

    bool operator==(const Enum& other) const { return mpDatabase == other.mpDatabase && mIndex == other.mIndex; }

private:
    Database* mpDatabase = nullptr;
    int32_t mIndex = -1;
};

// One field of a struct, or one live field of a dynamic object.
class Field
{
public:
    Field() = default;
    // A struct's field i.
    Field(Database* database, int32_t structIndex, int32_t fieldIndex);
    // The i-th live field of a dynamic object.
    static Field OfObject(Database* database, int32_t objectIndex, int32_t fieldIndex);

    bool IsValid() const;
    int32_t GetStructIndex() const { return mStruct; }
    int32_t GetIndex() const { return mIndex; }

    // Null when invalid.
    const char* GetName() const;
    // Packed {type, sub-type}; 0 when invalid.
    uint64_t GetType() const;
    // The record; false when the field is invalid.
    bool GetRecord(FieldRecord& record) const;

private:
    // The dynamic object's record, walked to or taken from the cache.
    bool FindObjectRecord(FieldRecord& record) const;

    Database* mpDatabase = nullptr;
    int32_t mStruct = -1;
    int32_t mIndex = -1;
    int32_t mObject = -1; // dynamic objects only
    // Where the record was last found: the object's bytes, their end offset and live field
    // count at the time, and the record's offset inside them.
    mutable const uint8_t* mpCachedBytes = nullptr;
    mutable uint32_t mCachedEnd = 0;
    mutable uint32_t mCachedCount = 0;
    mutable uint32_t mCachedRecord = 0;
};

// An object (dynamic or struct instance) or a struct inside one (an inline struct, or an
// element of a struct array). Plain value; the database must outlive it.
class Object
{
public:
    Object() = default;
    Object(Database* database, int32_t item, int32_t structIndex, int32_t offset)
        : mpDatabase(database), mItem(item), mStruct(structIndex), mOffset(offset)
    {}

    bool IsValid() const;
    Database* GetDatabase() const { return mpDatabase; }
    int32_t GetItem() const { return mItem; }
    int32_t GetStructIndex() const { return mStruct; }
    // Where the struct's data starts after the object header (0 for the object itself).
    int32_t GetOffset() const { return mOffset; }

    // 1 for a dynamic Object, 0 for a struct-typed one.
    uint32_t GetKind() const { return mStruct == -1 ? DynamicObject : StructInstance; }
    Struct GetStruct() const { return Struct(mpDatabase, mStruct); }
    // Live fields, or the struct's fields; 0 when invalid.
    uint32_t GetFieldCount() const;
    // Packed {type, sub-type}, or 0 when absent or invalid.
    uint64_t GetFieldType(StringRange name) const;
    // The value's bytes (of the size its type gives), or null when absent or invalid.
    // Stale once editing moves the object's bytes.
    uint8_t* FindField(StringRange name) const;
    bool HasField(StringRange name) const { return FindField(name) != nullptr; }
    Field GetField(uint32_t i) const;
    Field GetField(StringRange name) const;

    // An InlineStruct or Reference field as an Object; false when invalid, absent or of
    // another type.
    bool GetObjectField(StringRange name, Object& out) const;
    // An Array or Reference field as an Array; false likewise.
    bool GetArrayField(StringRange name, Array& out) const;

    // The writable value of the named field of type `type`. A struct-typed Object returns
    // its struct's field whatever its type (null without one). A dynamic Object keeps an
    // existing field of the same kind (and sub-type, for kinds 14 to 19); otherwise the
    // old field is deleted and a new, uninitialised value is added. Null when the Object is
    // invalid, the name cannot be a field name, the type's size is unknown, or the object
    // would outgrow 65,535 bytes.
    uint8_t* SetField(StringRange name, FieldType type) const;

    // Typed reads by field name; each yields its default when the Object is invalid, the
    // field is absent or its value does not convert.
    // The stored text as a new string; else a copy of `defaultValue`.
    String GetString(StringRange name, StringRange defaultValue = StringRange()) const;
    // The text inside the database; else "".
    const char* GetCData(StringRange name) const;
    // The stored number as a signed 32-bit integer; else 0.
    int32_t GetInt32(StringRange name) const;
    // An array field, or a reference to an array; else an invalid Array.
    Array GetArray(StringRange name) const;
    // The stored value as a float, or as a truth value (non-zero); else 0 / false.
    float GetFloat(StringRange name) const;
    bool GetBool(StringRange name) const;
    // The object stored under `name` (an inline struct or a reference to an object); when
    // there is none, a new dynamic object stored there by reference. Invalid when the Object
    // is invalid or the field cannot hold the reference.
    Object GetOrCreateObject(StringRange name) const;

    bool operator==(const Object& other) const;

private:
    Database* mpDatabase = nullptr;
    int32_t mItem = -1;
    int32_t mStruct = -1;
    int32_t mOffset = 0;
};

// An array object.
class Array
{
public:
    Array() = default;
    Array(Database* database, int32_t item);

    bool IsValid() const { return mpDatabase != nullptr && mItem != -1; }
    Database* GetDatabase() const { return mpDatabase; }
    int32_t GetItem() const { return mItem; }

    uint32_t Size() const;
    uint64_t GetElementType() const { return PackFieldType(mElementType, mElementSubType); }
    uint32_t GetStride() const { return mStride; }
    // Element i, null unless 0 <= i < Size(). Stale once editing moves the array.
    uint8_t* At(int64_t i) const;
    // The array's object bytes (its header first); null when invalid.
    uint8_t* GetData() const;
    // InlineStruct elements as struct-typed Objects, Reference elements as the referenced
    // object; anything else an invalid Object.
    Object GetObject(int64_t i) const;
    // Array or Reference elements as Arrays.
    Array GetArray(int64_t i) const;
    // The text of a text-typed element, or "".
    const char* GetString(int64_t i) const;
    Struct GetStruct() const;

    // Changes the element count; kept elements stay, new ones get the initial values
    // (zero, -1 for Reference and Array elements). Shrinking keeps the block.
    void Resize(uint32_t count);

    bool operator==(const Array& other) const { return mpDatabase == other.mpDatabase && mItem == other.mItem; }

private:
    Database* mpDatabase = nullptr;
    int32_t mItem = -1;
    uint32_t mElementType = 0;
    uint32_t mElementSubType = 0;
    uint32_t mStride = 0;
};

// ---------------------------------------------------------------------------------------
// Database
// ---------------------------------------------------------------------------------------

// Bytes of one bulk item as Database::GetBulkItemBytes gives them.
struct BulkItemBytes
{
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    bool hasHeader = false; // the bytes begin with the 16-byte compressed-buffer header
};

class Database : public RefCounted
{
public:
    // Load flag bit 0: read the file into memory instead of mapping it.
    static constexpr uint32_t kLoadRead = 1;

    // An empty, loaded database: version 4, symbol 0 the empty text, object 0 an empty
    // dynamic object.
    Database();
    // Loads from `stream` at its current position. The stream is only read during the
    // call. A failed load logs why on the "serialization" channel and leaves IsLoaded false.
    Database(IInputStream* stream, uint32_t flags, bool verify);
    // Uses `image` (a private, writable view such as a file map or an owned buffer) as the
    // image without copying; compressed images are inflated into a buffer of their own.
    Database(MemoryMap* image, uint32_t flags, bool verify);
    // Loads the file at `path` of `fileSystem`: mapped whole unless flags has kLoadRead (or
    // mapping fails), else read through a stream. A missing file gives a database that is
    // not loaded and has no image.
    Database(IFileSystem& fileSystem, StringRange path, uint32_t flags, bool verify);
    // The same through the virtual file system's instance; without one nothing loads.
    Database(StringRange path, uint32_t flags, bool verify);
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool IsLoaded() const { return mLoaded; }
    bool IsVerifying() const { return mVerify; }
    int32_t GetVersion() const { return mVersion; }
    // The image the tables' base parts lie in (empty for a database created empty).
    const Ref<MemoryMap>& GetImage() const { return mImage; }

    // ---- Reading -------------------------------------------------------------------------

    // Item 0 when loaded; item -1 otherwise.
    Object GetRoot();
    // Dynamic or struct-typed Object; item -1 for arrays, -1, indices out of range and
    // entries that describe no object.
    Object GetObject(int32_t index);
    // Item -1 unless the object is an array.
    Array GetArray(int32_t index);
    // Index -1 when out of range.
    Struct GetStruct(int32_t index);
    Enum GetEnum(int32_t index);
    // The first description with the name; index -1 when absent.
    Struct FindStruct(StringRange name);
    Enum FindEnum(StringRange name);

    // Symbol index or -1. Cached by name (misses too) while the cache is on.
    int32_t FindSymbol(StringRange name);
    // The terminated text, or null when out of range. Texts of the appended part go stale
    // when symbols are added.
    const char* GetSymbolText(int64_t index) const;
    uint32_t GetSymbolLength(int64_t index) const;
    // True turns the cache on; false empties it and leaves caching on.
    void SetSymbolCacheEnabled(bool enable);

    // Index 0 always; other indices in range whose entry is above 7.
    bool IsObjectValid(int64_t index) const;

    uint32_t GetObjectCount() const { return Count(TableObjectHeaders); }
    uint32_t GetStructCount() const { return Count(TableStructs); }
    uint32_t GetEnumCount() const { return Count(TableEnums); }
    uint32_t GetSymbolCount() const { return Count(TableSymbols); }
    uint32_t GetBulkItemCount() const { return Count(TableBulk); }

    // The bytes of a bulk item: in the image when its BULK record lies inside BARG (with a
    // header exactly when the version is 4), else its in-memory bytes. Empty for an index
    // out of range.
    BulkItemBytes GetBulkItemBytes(int64_t index) const;
    // The same bytes as a compressed buffer: image items are viewed in place and keep the
    // image alive; in-memory items share their storage. Empty for -1 and indices out of range.
    CompressedBuffer GetBulkData(int64_t index) const;

    // ---- Editing -------------------------------------------------------------------------

    // The name's symbol, appended when absent.
    int32_t GetOrAddSymbol(StringRange name);
    // Invalid when the name's symbol cannot be a struct name (0xFFFF or more).
    Struct AddStruct(StringRange name);
    // An enum of `count` value names, all the empty text until set.
    Enum AddEnum(StringRange name, uint32_t count);
    // Value name i is the name of the first entry whose value equals entry i's value.
    Enum AddEnum(StringRange name, const EnumEntry* entries, uint32_t count);
    // The same from a reflected enumeration's table, in its order.
    Enum AddEnum(StringRange name, const reflect::Enum& table);
    Object CreateObject();
    Object CreateStructObject(const Struct& type);
    // Item -1 when the element type has no size (unknown kinds, unknown structs).
    Array CreateArray(FieldType elementType, uint32_t count);
    Array CreateStructArray(const Struct& type, uint32_t count);
    // Adds a bulk item holding a copy of `length` bytes; `hasHeader` says they begin with
    // the compressed-buffer header. Returns its index for BulkItem values.
    int32_t AddBulkItem(const void* data, uint32_t length, bool hasHeader);
    // Adds a bulk item sharing an owned buffer's bytes (with its header, if any); external
    // bytes are copied first (compressed external bytes are decompressed).
    int32_t AddBulkItem(const CompressedBuffer& buffer);

    // ---- Writing -------------------------------------------------------------------------

    // Writes the image ("SBIN"), or with `compress` a "ZBDS" file. True when the magic,
    // version, every chunk header and table, the ALGN chunk and the BARG header were all
    // taken in full by the stream.
    bool Write(IOutputStream* stream, bool compress);

    // ---- Internal accessors (handles, editing, value conversions) ------------------------

    // Object header entry; 0 when out of range.
    ObjectHeader GetObjectHeader(int64_t index) const;
    // The object's bytes (its header first); null for an entry out of range.
    uint8_t* GetObjectBytes(int64_t index);
    StructRecord GetStructRecord(int64_t index) const;
    FieldRecord GetFieldRecord(int64_t index) const;
    EnumRecord GetEnumRecord(int64_t index) const;
    // Size and alignment of a value; 0 for unknown kinds and structs.
    uint32_t GetTypeSize(FieldType type) const;
    uint32_t GetTypeAlignment(FieldType type) const;
    uint32_t GetStructSize(int64_t index) const;
    uint32_t GetStructAlignment(int64_t index) const;
    // A dynamic object's field by symbol: the value and its record; null when absent.
    uint8_t* FindObjectField(int32_t objectIndex, int32_t symbol, FieldRecord* record);
    // A struct's field by symbol: its position among the struct's fields, or -1.
    int32_t FindStructField(int32_t structIndex, int32_t symbol) const;
    // The n-th live field record of a dynamic object and its offset in the object.
    bool GetObjectFieldRecord(int32_t objectIndex, uint32_t n, FieldRecord& record, uint32_t& recordOffset);

private:
    friend class Array;
    friend class Object;
    friend class Struct;

    struct Table
    {
        uint8_t* mpBase = nullptr;
        uint32_t mBaseCount = 0;
        ByteVector mAppended;
        uint32_t mAppendedCount = 0;
    };
    struct StructLayout
    {
        uint32_t size = 0;
        uint32_t alignment = 1;
    };
    struct BulkEntry
    {
        SharedByteBuffer bytes{nullptr};
        bool hasHeader = false;
    };
    struct SymbolNameHash
    {
        size_t operator()(const String& name) const
        {
            return Quarro::StdC::FNV1_32(name.data(), static_cast<int64_t>(name.size()),
                                         Quarro::StdC::kFNV32OffsetBasis);
        }
    };

    // Loading
    bool Load(IInputStream* stream);
    bool Inflate(const uint8_t* gzip, size_t size, int64_t expectedLength);
    bool ParseBinary();
    // Applies the parsed chunks (ended by `result` at `brokenAt`) and checks the structure.
    bool ParseTables(const std::vector<ChunkView, StdAllocator<ChunkView>>& chunks, ChunkParseResult result,
                     size_t brokenAt);
    // The DATA bytes [begin, end) of one object of a kind.
    struct ObjectExtent
    {
        uint64_t begin = 0;
        uint64_t end = 0;
        uint32_t kind = 0;
    };
    using ObjectExtents = std::vector<ObjectExtent, StdAllocator<ObjectExtent>>;
    bool ValidateStructure();
    // Checks object `index` and sets `extent` to the bytes it covers (empty when the
    // header describes no object, or one of a kind no reader knows).
    bool ValidateObject(uint32_t index, ObjectExtent& extent);
    // Checks that no two objects share bytes (reordering `extents`), then the same for the
    // field ranges of structs.
    bool ValidateSharing(ObjectExtents& extents);
    bool ComputeStructLayouts(const char*& error);
    void LoadFrom(IFileSystem& fileSystem, StringRange path, uint32_t flags);
    void SetImage(Ref<MemoryMap> image);
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Tables
    uint32_t Count(TableId table) const { return mTables[table].mBaseCount + mTables[table].mAppendedCount; }
    uint8_t* Element(TableId table, uint64_t index) const;
    // Appends n elements filled with 0xCD; returns the index of the first.
    uint32_t Append(TableId table, uint32_t n);
    uint8_t* DataAt(uint32_t offset) const { return Element(TableData, offset); }

    // Editing
    uint32_t AllocateBlock(uint32_t length, uint32_t alignment, uint32_t lead);
    uint32_t ReallocateBlock(uint32_t offset, uint32_t oldLength, uint32_t newLength, uint32_t alignment,
                             uint32_t lead);
    void InitialiseValue(uint8_t* value, FieldType type) const;
    uint8_t* SetObjectField(int32_t objectIndex, int32_t symbol, FieldType type);
    Field AddStructField(int32_t structIndex, StringRange name, FieldType type);
    void RecomputeStructLayouts();
    uint32_t GetArrayElementAlignment(uint32_t type, uint32_t subType) const;

    // Writing
    bool WriteImage(IOutputStream* stream);

    bool mLoaded = false;
    bool mVerify = false;
    // Checksum work started by Load on a stream's bytes while they are copied; taken over by
    // ParseBinary, or finished by Load before it returns (the jobs read the stream's bytes).
    Ref<RefCounted> mPendingChecksums;
    // While set, Fail keeps the first reason here instead of logging it.
    String* mpHeldFailure = nullptr;
    String mHeldFailureText;
    int32_t mVersion = static_cast<int32_t>(kDatabaseVersion);
    bool mSymbolCacheEnabled = true;
    quarrostl::hash_map<String, int32_t, SymbolNameHash> mSymbolCache;
    Ref<MemoryMap> mImage;
    uint8_t* mpImageData = nullptr;
    int32_t mImageLength = 0;
    Table mTables[TableCount];
    const uint8_t* mpBulkData = nullptr; // BARG's data
    uint32_t mBulkDataSize = 0;
    std::vector<BulkEntry, StdAllocator<BulkEntry>> mBulkStorage;
    std::vector<StructLayout, StdAllocator<StructLayout>> mStructLayouts;
};

} // namespace zq::serialization
