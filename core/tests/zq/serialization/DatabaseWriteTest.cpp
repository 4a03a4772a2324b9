// Tests for editing serialization databases in memory, migrating struct layouts, and writing images back.
#include "zq/serialization/Database.h"

#include "DatabaseTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace zq;
using namespace zq::serialization;
using namespace zq::serialization::test;
using enum zq::reflect::PrimitiveType;

// The new empty database, written out by hand from the format (checksums are FNV-1 values
// computed independently).
const Bytes kEmptyDatabase = {
    'S',  'B',  'I',  'N',  0x04, 0x00, 0x00, 0x00,                         //
    'S',  'T',  'R',  'U',  0x00, 0x00, 0x00, 0x00, 0xC5, 0x9D, 0x1C, 0x81, //
    'F',  'I',  'E',  'L',  0x00, 0x00, 0x00, 0x00, 0xC5, 0x9D, 0x1C, 0x81, //
    'E',  'N',  'U',  'M',  0x00, 0x00, 0x00, 0x00, 0xC5, 0x9D, 0x1C, 0x81, //
    'O',  'H',  'D',  'R',  0x04, 0x00, 0x00, 0x00, 0xCA, 0x41, 0xAF, 0x0C, //
    0x01, 0x00, 0x00, 0x00,                                                 //
    'D',  'A',  'T',  'A',  0x08, 0x00, 0x00, 0x00, 0x59, 0x52, 0x44, 0x81, //
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,                         //
    'C',  'H',  'D',  'R',  0x08, 0x00, 0x00, 0x00, 0x65, 0x71, 0xE1, 0x9B, //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                         //
    'C',  'D',  'A',  'T',  0x01, 0x00, 0x00, 0x00, 0x1F, 0x5D, 0x0C, 0x05, //
    0x00, 0x00, 0x00, 0x00,                                                 //
};

// Inflates one gzip member with zlib itself, as the outside oracle.
Bytes GunzipWithZlib(const uint8_t* data, size_t size)
{
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 31), Z_OK);
    Bytes out(1 << 20);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

TEST(DatabaseWrite, EmptyDatabaseIsTheFormatsImage)
{
    Ref<Database> db(new Database());
    EXPECT_TRUE(db->IsLoaded());
    EXPECT_EQ(WriteToBytes(*db), kEmptyDatabase);
    EXPECT_EQ(WriteToBytes(*db), kEmptyDatabase); // the DATA padding is added once

    const Bytes compressed = WriteToBytes(*db, true);
    ASSERT_GT(compressed.size(), 8u);
    EXPECT_EQ(std::string(compressed.begin(), compressed.begin() + 4), "ZBDS");
    EXPECT_EQ(LoadLittleEndian<uint32_t>(compressed.data() + 4), 116u);
    EXPECT_EQ(GunzipWithZlib(compressed.data() + 8, compressed.size() - 8), kEmptyDatabase);
}

TEST(DatabaseWrite, ShortWritesAreReported)
{
    Ref<Database> db(new Database());
    // Byte 112 is CDAT's one data byte; what follows is padding, which is not checked.
    for (const size_t capacity : {size_t(0), size_t(4), size_t(60), size_t(112)}) {
        Bytes buffer(capacity + 1);
        MemoryOutputStream stream(buffer.data(), capacity);
        EXPECT_FALSE(db->Write(&stream, false)) << capacity;
    }
    Bytes buffer(113);
    MemoryOutputStream stream(buffer.data(), buffer.size());
    EXPECT_TRUE(db->Write(&stream, false));
}

TEST(DatabaseEdit, SymbolsAreAddedOnce)
{
    Ref<Database> db(new Database());
    EXPECT_EQ(db->GetOrAddSymbol(""), 0);
    EXPECT_EQ(db->GetOrAddSymbol("speed"), 1);
    EXPECT_EQ(db->GetOrAddSymbol("speed"), 1);
    EXPECT_EQ(db->GetSymbolCount(), 2u);
    EXPECT_STREQ(db->GetSymbolText(1), "speed");
    EXPECT_EQ(db->GetSymbolLength(1), 5u);
    EXPECT_EQ(db->GetSymbolText(2), nullptr);
}

TEST(DatabaseEdit, DynamicFieldsAreLaidOutAndReplaced)
{
    Ref<Database> db(new Database());
    Object root = db->GetRoot();
    uint8_t* value = root.SetField("v", PrimitiveTypeInt64);
    ASSERT_NE(value, nullptr);
    // The root's block at the very start of DATA moves to offset 4; record at 4, value at 12.
    EXPECT_EQ(db->GetObjectHeader(0).GetOffset(), 4u);
    uint8_t* bytes = db->GetObjectBytes(0);
    EXPECT_EQ(value - bytes, 12);
    EXPECT_EQ(DynamicObjectHeader::Decode(bytes).endOffset, 20);
    EXPECT_EQ(root.SetField("v", PrimitiveTypeInt64), value);

    uint8_t* replaced = root.SetField("v", PrimitiveTypeInt32);
    bytes = db->GetObjectBytes(0);
    EXPECT_EQ(FieldRecord::Decode(bytes + 4).nameSymbol, kDeletedFieldSymbol);
    const DynamicObjectHeader header = DynamicObjectHeader::Decode(bytes);
    EXPECT_EQ(header.liveFieldCount, 1);
    EXPECT_EQ(header.endOffset, 32);
    EXPECT_EQ(FieldRecord::Decode(bytes + 20).offset, 28);
    EXPECT_EQ(replaced - bytes, 28);
    EXPECT_EQ(root.GetFieldType("v"), PackFieldType(PrimitiveTypeInt32, 0));

    // A new object in an empty database goes right after the root's 4 bytes.
    Ref<Database> fresh(new Database());
    EXPECT_EQ(fresh->GetObjectHeader(fresh->CreateObject().GetItem()).GetOffset(), 4u);
}

TEST(DatabaseEdit, StructArrayGainsAField)
{
    Ref<Database> db(new Database());
    Struct s = db->AddStruct("S");
    s.AddField("x", PrimitiveTypeInt32);
    Array array = db->CreateStructArray(s, 3);
    for (int i = 0; i < 3; ++i) {
        StoreLittleEndian(array.At(i), int32_t(100 + i));
    }
    EXPECT_EQ(array.GetStride(), 4u);
    ASSERT_TRUE(s.AddField("f", PrimitiveTypeFloat).IsValid());
    Array after = db->GetArray(array.GetItem());
    EXPECT_EQ(after.GetStride(), 8u);
    ASSERT_EQ(after.Size(), 3u);
    for (int i = 0; i < 3; ++i) {
        Object element = after.GetObject(i);
        EXPECT_EQ(LoadLittleEndian<int32_t>(element.FindField("x")), 100 + i);
        EXPECT_EQ(LoadLittleEndian<float>(element.FindField("f")), 0.0f);
    }
}

TEST(DatabaseEdit, EmbeddingStructsMigrate)
{
    Ref<Database> db(new Database());
    Struct p = db->AddStruct("P");
    p.AddField("a", PrimitiveTypeInt8);
    Struct q = db->AddStruct("Q");
    q.AddInlineStructField("p", p);
    q.AddField("b", PrimitiveTypeInt8);
    EXPECT_EQ(q.GetField("b").GetType(), PackFieldType(PrimitiveTypeInt8, 0));
    Object instance = db->CreateStructObject(q);
    Object inner;
    ASSERT_TRUE(instance.GetObjectField("p", inner));
    *inner.FindField("a") = 5;
    *instance.FindField("b") = 7;
    // A dynamic object holding a Q by value migrates as well.
    Object holder = db->CreateObject();
    uint8_t* held = holder.SetField("q", FieldType(PrimitiveTypeInlineStruct, q.GetIndex()));
    held[0] = 6;
    held[1] = 8;
    *holder.SetField("after", PrimitiveTypeInt8) = 9;

    ASSERT_TRUE(p.AddField("n", PrimitiveTypeInt32).IsValid());
    ASSERT_TRUE(p.AddField("r", PrimitiveTypeReference).IsValid());
    EXPECT_EQ(p.GetSize(), 12u);
    FieldRecord b;
    ASSERT_TRUE(q.GetField("b").GetRecord(b));
    EXPECT_EQ(b.offset, 12);

    // Read through a written and reloaded copy so the layout is what a reader sees.
    Ref<Database> loaded = LoadFromBytes(WriteToBytes(*db));
    ASSERT_TRUE(loaded->IsLoaded());
    Object q1 = loaded->GetObject(instance.GetItem());
    Object p1;
    ASSERT_TRUE(q1.GetObjectField("p", p1));
    EXPECT_EQ(*p1.FindField("a"), 5);
    EXPECT_EQ(LoadLittleEndian<int32_t>(p1.FindField("n")), 0);
    EXPECT_EQ(LoadLittleEndian<int32_t>(p1.FindField("r")), -1);
    EXPECT_EQ(*q1.FindField("b"), 7);

    Object h = loaded->GetObject(holder.GetItem());
    EXPECT_EQ(h.GetFieldCount(), 2u);
    Object q2;
    ASSERT_TRUE(h.GetObjectField("q", q2));
    Object p2;
    ASSERT_TRUE(q2.GetObjectField("p", p2));
    EXPECT_EQ(*p2.FindField("a"), 6);
    EXPECT_EQ(LoadLittleEndian<int32_t>(p2.FindField("r")), -1);
    EXPECT_EQ(*q2.FindField("b"), 8);
    EXPECT_EQ(*h.FindField("after"), 9);
}

TEST(DatabaseEdit, InlineStructsCannotEmbedThemselves)
{
    Ref<Database> db(new Database());
    Struct a = db->AddStruct("A");
    Struct b = db->AddStruct("B");
    EXPECT_TRUE(b.AddInlineStructField("a", a).IsValid());
    EXPECT_FALSE(a.AddInlineStructField("b", b).IsValid());
    EXPECT_FALSE(a.AddInlineStructField("self", a).IsValid());
    EXPECT_FALSE(a.AddField("bad", FieldType(99)).IsValid());
}

// Gives a dynamic object's field another field's name. The engine never names two fields
// alike, but a file may, and lookups then take the first live one.
void RenameField(Database& db, const Object& object, const char* from, const char* to)
{
    FieldRecord record;
    uint32_t offset = 0;
    for (uint32_t n = 0; db.GetObjectFieldRecord(object.GetItem(), n, record, offset); ++n) {
        if (record.nameSymbol == db.FindSymbol(from)) {
            StoreLittleEndian(db.GetObjectBytes(object.GetItem()) + offset, static_cast<uint16_t>(db.FindSymbol(to)));
            return;
        }
    }
    ADD_FAILURE() << "no field " << from;
}

TEST(DatabaseEdit, RetypingReplacesEveryFieldOfTheName)
{
    Ref<Database> built(new Database());
    Object root = built->GetRoot();
    StoreLittleEndian(root.SetField("dup", PrimitiveTypeUint32), uint32_t(11));
    StoreLittleEndian(root.SetField("later", PrimitiveTypeReference), int32_t(-1));
    RenameField(*built, root, "later", "dup");
    Ref<Database> db = LoadFromBytes(WriteToBytes(*built));
    ASSERT_TRUE(db->IsLoaded());
    Object r = db->GetRoot();
    ASSERT_EQ(r.GetFieldCount(), 2u);
    EXPECT_EQ(LoadLittleEndian<uint32_t>(r.FindField("dup")), 11u);

    // The new field is appended after both; a second one left live would hide it.
    StoreLittleEndian(r.SetField("dup", PrimitiveTypeInt32), int32_t(1));
    const Ref<Database> reloaded = LoadFromBytes(WriteToBytes(*db));
    for (Database* d : {db.Get(), reloaded.Get()}) {
        Object o = d->GetRoot();
        EXPECT_EQ(o.GetFieldCount(), 1u);
        EXPECT_EQ(o.GetFieldType("dup"), PackFieldType(PrimitiveTypeInt32, 0));
        EXPECT_EQ(o.GetInt32("dup"), 1);
    }
}

TEST(DatabaseEdit, MigrationKeepsTheFieldLookupsSee)
{
    // Lookups see the first live "v"; a later inline value named "v" migrates out of sight.
    struct Case
    {
        const char* name;
        bool firstIsInline;
    };
    for (const Case c : {Case{"number first", false}, Case{"inline first", true}}) {
        SCOPED_TRACE(c.name);
        Ref<Database> db(new Database());
        Struct s = db->AddStruct("S");
        s.AddField("x", PrimitiveTypeInt32);
        const FieldType inlineS(PrimitiveTypeInlineStruct, s.GetIndex());
        Object holder = db->CreateObject();
        if (c.firstIsInline) {
            StoreLittleEndian(holder.SetField("v", inlineS), int32_t(42));
        } else {
            StoreLittleEndian(holder.SetField("v", PrimitiveTypeInt32), int32_t(42));
        }
        StoreLittleEndian(holder.SetField("hidden", inlineS), int32_t(7));
        RenameField(*db, holder, "hidden", "v");

        ASSERT_TRUE(s.AddField("y", PrimitiveTypeInt32).IsValid());
        Ref<Database> loaded = LoadFromBytes(WriteToBytes(*db));
        ASSERT_TRUE(loaded->IsLoaded());
        Object h = loaded->GetObject(holder.GetItem());
        EXPECT_EQ(h.GetFieldCount(), 1u);
        if (c.firstIsInline) {
            Object v;
            ASSERT_TRUE(h.GetObjectField("v", v));
            EXPECT_EQ(v.GetInt32("x"), 42);
            EXPECT_EQ(v.GetInt32("y"), 0);
        } else {
            EXPECT_EQ(h.GetFieldType("v"), PackFieldType(PrimitiveTypeInt32, 0));
            EXPECT_EQ(h.GetInt32("v"), 42);
        }
    }
}

TEST(DatabaseEdit, ArraysResize)
{
    Ref<Database> db(new Database());
    Array array = db->CreateArray(PrimitiveTypeInt16, 3);
    for (int i = 0; i < 3; ++i) {
        StoreLittleEndian(array.At(i), int16_t(i + 1));
    }
    db->CreateObject(); // the array is no longer last in DATA, so growing moves it
    array.Resize(5);
    ASSERT_EQ(array.Size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(LoadLittleEndian<int16_t>(array.At(i)), i < 3 ? i + 1 : 0);
    }
    const uint32_t offset = db->GetObjectHeader(array.GetItem()).GetOffset();
    array.Resize(3);
    EXPECT_EQ(array.Size(), 3u);
    EXPECT_EQ(db->GetObjectHeader(array.GetItem()).GetOffset(), offset);

    Array refs = db->CreateArray(PrimitiveTypeReference, 1);
    refs.Resize(2);
    EXPECT_EQ(LoadLittleEndian<int32_t>(refs.At(1)), -1);
}

TEST(DatabaseEdit, EnumsNameTheirValues)
{
    Ref<Database> db(new Database());
    const EnumEntry entries[] = {{"Red", 1}, {"Green", 2}, {"Crimson", 1}};
    Enum colour = db->AddEnum("Colour", entries, 3);
    ASSERT_TRUE(colour.IsValid());
    EXPECT_STREQ(colour.GetName(), "Colour");
    Array names = colour.GetValueNames();
    ASSERT_EQ(names.Size(), 3u);
    EXPECT_STREQ(names.GetString(0), "Red");
    EXPECT_STREQ(names.GetString(2), "Red"); // the first name of a repeated value
    EXPECT_EQ(colour.FindValue("Green"), 1);
    EXPECT_EQ(colour.FindValue("Crimson"), -1);
    EXPECT_EQ(db->FindEnum("Colour"), colour);

    Ref<reflect::Enum> table(new reflect::Enum("Shade"));
    table->AddValue("Light", 4);
    table->AddValue("Dark", 9);
    table->AddValue("Pale", 4);
    Enum shade = db->AddEnum("Shade", *table);
    Array shades = shade.GetValueNames();
    ASSERT_EQ(shades.Size(), 3u);
    EXPECT_STREQ(shades.GetString(0), "Light");
    EXPECT_STREQ(shades.GetString(1), "Dark");
    EXPECT_STREQ(shades.GetString(2), "Light");
}

// Bulk data ends where the symbol texts push it; whatever the residue, BARG starts on 16.
TEST(DatabaseWrite, BulkDataStartsOnSixteenBytes)
{
    bool sawAlignment[4] = {};
    for (int extra = 0; extra < 16; ++extra) {
        Ref<Database> db(new Database());
        db->GetOrAddSymbol(std::string(static_cast<size_t>(extra), 'x').c_str());
        const uint8_t payload[3] = {1, 2, 3};
        db->AddBulkItem(payload, sizeof payload, false);
        const Bytes image = WriteToBytes(*db);
        const size_t bulk = FindChunkData(image, kTagBULK);
        const size_t bulkEnd = bulk + 8;
        const size_t barg = FindChunkData(image, kTagBARG);
        ASSERT_NE(barg, 0u);
        EXPECT_EQ(barg % 16, 0u);
        const size_t algn = FindChunkData(image, kTagALGN);
        EXPECT_EQ(algn != 0, (bulkEnd + 12) % 16 != 0);
        sawAlignment[(bulkEnd % 16) / 4] = true;
        if (bulkEnd % 16 == 8) { // e.g. ends at 200: an empty ALGN, data at 224 - 200 = 24 later
            EXPECT_EQ(barg - bulkEnd, 24u);
        } else if (bulkEnd % 16 == 12) { // e.g. 204: 12 padding bytes, data at 240
            EXPECT_EQ(barg - bulkEnd, 36u);
        }
        Ref<Database> loaded = LoadFromBytes(image);
        ASSERT_TRUE(loaded->IsLoaded());
        const BulkItemBytes item = loaded->GetBulkItemBytes(0);
        ASSERT_EQ(item.length, 19u);
        EXPECT_TRUE(item.hasHeader);
        EXPECT_EQ(LoadLittleEndian<uint32_t>(item.data + 4), kRawBulkLength);
        EXPECT_EQ(item.data[16], 1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(item.data) % 16, 0u);
    }
    for (bool saw : sawAlignment) {
        EXPECT_TRUE(saw);
    }
}

// ---------------------------------------------------------------------------------------
// Round trips
// ---------------------------------------------------------------------------------------

void ExpectSameObject(Object a, Object b, int depth);

void ExpectSameValue(Database& da, const uint8_t* va, Database& db, const uint8_t* vb, uint64_t type, int depth)
{
    const uint32_t kind = GetPackedType(type);
    const uint32_t sub = GetPackedSubType(type);
    if (IsTextType(kind)) {
        EXPECT_STREQ(da.GetSymbolText(LoadLittleEndian<uint16_t>(va)),
                     db.GetSymbolText(LoadLittleEndian<uint16_t>(vb)));
    } else if (kind == PrimitiveTypeReference && depth > 0) {
        ExpectSameObject(da.GetObject(LoadLittleEndian<int32_t>(va)), db.GetObject(LoadLittleEndian<int32_t>(vb)),
                         depth - 1);
    } else if (kind == PrimitiveTypeArray && depth > 0) {
        Array aa = da.GetArray(LoadLittleEndian<int32_t>(va));
        Array ab = db.GetArray(LoadLittleEndian<int32_t>(vb));
        ASSERT_EQ(aa.IsValid(), ab.IsValid());
        ASSERT_EQ(aa.Size(), ab.Size());
        ASSERT_EQ(aa.GetElementType(), ab.GetElementType());
        for (uint32_t i = 0; i < aa.Size(); ++i) {
            if (GetPackedType(aa.GetElementType()) == PrimitiveTypeInlineStruct) {
                ExpectSameObject(aa.GetObject(i), ab.GetObject(i), depth - 1);
            } else {
                ExpectSameValue(da, aa.At(i), db, ab.At(i), aa.GetElementType(), depth - 1);
            }
        }
    } else if (kind == PrimitiveTypeBulkItem) {
        const BulkItemBytes ia = da.GetBulkItemBytes(LoadLittleEndian<int32_t>(va));
        const BulkItemBytes ib = db.GetBulkItemBytes(LoadLittleEndian<int32_t>(vb));
        // The written item gains the raw header when it had none.
        const uint32_t skip = ib.hasHeader && !ia.hasHeader ? kBulkHeaderSize : 0;
        ASSERT_EQ(ia.length, ib.length - skip);
        EXPECT_TRUE(ia.length == 0 || std::memcmp(ia.data, ib.data + skip, ia.length) == 0);
    } else if (kind != PrimitiveTypeInlineStruct) {
        const uint32_t size = GetPrimitiveTypeSize(kind, sub);
        EXPECT_EQ(std::memcmp(va, vb, size), 0) << GetPrimitiveTypeName(kind);
    }
}

void ExpectSameObject(Object a, Object b, int depth)
{
    ASSERT_EQ(a.IsValid(), b.IsValid());
    if (!a.IsValid()) {
        return;
    }
    ASSERT_EQ(a.GetFieldCount(), b.GetFieldCount());
    for (uint32_t i = 0; i < a.GetFieldCount(); ++i) {
        Field fa = a.GetField(i);
        Field fb = b.GetField(i);
        ASSERT_STREQ(fa.GetName(), fb.GetName());
        ASSERT_EQ(fa.GetType(), fb.GetType()) << fa.GetName();
        SCOPED_TRACE(fa.GetName());
        if (GetPackedType(fa.GetType()) == PrimitiveTypeInlineStruct) {
            Object ia;
            Object ib;
            ASSERT_TRUE(a.GetObjectField(fa.GetName(), ia));
            ASSERT_TRUE(b.GetObjectField(fb.GetName(), ib));
            ExpectSameObject(ia, ib, depth - 1);
        } else {
            ExpectSameValue(*a.GetDatabase(), a.FindField(fa.GetName()), *b.GetDatabase(), b.FindField(fb.GetName()),
                            fa.GetType(), depth);
        }
    }
}

// Every primitive kind on the root, nested structs, arrays of values, structs and
// references, enums and bit fields, and raw and headed bulk items.
Ref<Database> BuildEverything()
{
    Ref<Database> db(new Database());
    Object root = db->GetRoot();
    *root.SetField("i8", PrimitiveTypeInt8) = 0x80;
    *root.SetField("u8", PrimitiveTypeUint8) = 0xFE;
    StoreLittleEndian(root.SetField("i16", PrimitiveTypeInt16), int16_t(-12345));
    StoreLittleEndian(root.SetField("u16", PrimitiveTypeUint16), uint16_t(54321));
    StoreLittleEndian(root.SetField("i32", PrimitiveTypeInt32), int32_t(-2000000000));
    StoreLittleEndian(root.SetField("u32", PrimitiveTypeUint32), uint32_t(4000000000u));
    StoreLittleEndian(root.SetField("i64", PrimitiveTypeInt64), int64_t(-9000000000000000000ll));
    StoreLittleEndian(root.SetField("u64", PrimitiveTypeUint64), uint64_t(18000000000000000000ull));
    *root.SetField("bool", PrimitiveTypeBoolean) = 1;
    StoreLittleEndian(root.SetField("float", PrimitiveTypeFloat), 1.5f);
    StoreLittleEndian(root.SetField("double", PrimitiveTypeDouble), -2.25);
    StoreLittleEndian(root.SetField("char", PrimitiveTypeChar), uint16_t(0x263A));
    const char* texts[] = {"string", "symbol", "cdata", "cstring"};
    const uint32_t textKinds[] = {PrimitiveTypeString, PrimitiveTypeSymbol, PrimitiveTypeCData, PrimitiveTypeCString};
    for (int i = 0; i < 4; ++i) {
        StoreLittleEndian(root.SetField(texts[i], textKinds[i]),
                          uint16_t(db->GetOrAddSymbol((std::string("text of ") + texts[i]).c_str())));
    }
    uint8_t* pod = root.SetField("pod", FieldType(PrimitiveTypePOD, 7));
    std::memcpy(pod, "abcdefg", 7);
    const float vectors[4] = {1, 2, 3, 4};
    std::memcpy(root.SetField("f2", PrimitiveTypeFloat2), vectors, 8);
    std::memcpy(root.SetField("f3", PrimitiveTypeFloat3), vectors, 12);
    std::memcpy(root.SetField("f4", PrimitiveTypeFloat4), vectors, 16);

    Struct vec = db->AddStruct("Vec");
    vec.AddField("x", PrimitiveTypeFloat);
    vec.AddField("y", PrimitiveTypeFloat);
    Struct body = db->AddStruct("Body");
    body.AddField("id", PrimitiveTypeUint16);
    body.AddInlineStructField("position", vec);
    body.AddField("next", PrimitiveTypeReference);
    const EnumEntry moods[] = {{"Calm", 0}, {"Happy", 1}, {"Angry", 2}};
    Enum mood = db->AddEnum("Mood", moods, 3);
    body.AddEnumField("mood", mood);
    body.AddBitFieldField("moods", mood);

    Object first = db->CreateStructObject(body);
    StoreLittleEndian(first.FindField("id"), uint16_t(1));
    Object position;
    first.GetObjectField("position", position);
    StoreLittleEndian(position.FindField("y"), 2.5f);
    StoreLittleEndian(first.FindField("mood"), int32_t(mood.FindValue("Angry")));
    StoreLittleEndian(first.FindField("moods"), uint32_t(0b101));
    Object second = db->CreateStructObject(body);
    StoreLittleEndian(second.FindField("id"), uint16_t(2));
    StoreLittleEndian(first.FindField("next"), second.GetItem());
    StoreLittleEndian(root.SetField("body", PrimitiveTypeReference), first.GetItem());
    std::memcpy(root.SetField("inline", FieldType(PrimitiveTypeInlineStruct, vec.GetIndex())), vectors, 8);

    Array bodies = db->CreateStructArray(body, 2);
    StoreLittleEndian(bodies.GetObject(1).FindField("id"), uint16_t(12));
    StoreLittleEndian(root.SetField("bodies", PrimitiveTypeArray), bodies.GetItem());
    Array doubles = db->CreateArray(PrimitiveTypeDouble, 3);
    StoreLittleEndian(doubles.At(2), 3.75);
    StoreLittleEndian(root.SetField("doubles", PrimitiveTypeArray), doubles.GetItem());
    Array words = db->CreateArray(PrimitiveTypeString, 2);
    StoreLittleEndian(words.At(0), uint16_t(db->GetOrAddSymbol("hello")));
    StoreLittleEndian(root.SetField("words", PrimitiveTypeArray), words.GetItem());
    Array nested = db->CreateArray(PrimitiveTypeArray, 2);
    StoreLittleEndian(nested.At(1), words.GetItem());
    StoreLittleEndian(root.SetField("nested", PrimitiveTypeArray), nested.GetItem());

    Bytes raw(1000);
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<uint8_t>(i * 7);
    }
    StoreLittleEndian(root.SetField("raw", PrimitiveTypeBulkItem), db->AddBulkItem(raw.data(), 1000, false));
    uint8_t headed[16 + 5] = {};
    StoreLittleEndian(headed + 4, kRawBulkLength);
    std::memcpy(headed + 16, "bulk!", 5);
    StoreLittleEndian(root.SetField("headed", PrimitiveTypeBulkItem), db->AddBulkItem(headed, sizeof headed, true));
    StoreLittleEndian(root.SetField("noBulk", PrimitiveTypeBulkItem), int32_t(-1));
    return db;
}

TEST(DatabaseRoundTrip, EverythingSurvivesPlainAndCompressed)
{
    Ref<Database> db = BuildEverything();
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "ZBDS" : "SBIN");
        const Bytes image = WriteToBytes(*db, compress);
        Ref<Database> loaded = LoadFromBytes(image, true);
        ASSERT_TRUE(loaded->IsLoaded());
        ExpectSameObject(db->GetRoot(), loaded->GetRoot(), 8);

        // Spot checks that the comparison above really reached the values.
        Object root = loaded->GetRoot();
        EXPECT_EQ(LoadLittleEndian<int64_t>(root.FindField("i64")), -9000000000000000000ll);
        EXPECT_EQ(LoadLittleEndian<double>(root.FindField("double")), -2.25);
        Object body;
        ASSERT_TRUE(root.GetObjectField("body", body));
        Object next;
        ASSERT_TRUE(body.GetObjectField("next", next));
        EXPECT_EQ(LoadLittleEndian<uint16_t>(next.FindField("id")), 2);
        Enum mood = loaded->FindEnum("Mood");
        EXPECT_EQ(LoadLittleEndian<int32_t>(body.FindField("mood")), mood.FindValue("Angry"));
        Array words;
        ASSERT_TRUE(root.GetArrayField("words", words));
        EXPECT_STREQ(words.GetString(0), "hello");
        EXPECT_STREQ(words.GetString(1), "");
        const BulkItemBytes raw = loaded->GetBulkItemBytes(LoadLittleEndian<int32_t>(root.FindField("raw")));
        ASSERT_EQ(raw.length, 1016u);
        EXPECT_EQ(raw.data[16 + 999], static_cast<uint8_t>(999 * 7));

        // A loaded database writes back to the same image.
        if (!compress) {
            EXPECT_EQ(WriteToBytes(*loaded), image);
        }
    }
}

TEST(DatabaseRoundTrip, LoadedDatabasesCanBeEdited)
{
    Ref<Database> db = LoadFromBytes(WriteToBytes(*BuildEverything()));
    ASSERT_TRUE(db->IsLoaded());
    Object root = db->GetRoot();
    // Grow the root (in the image) and a struct whose instances live in the image.
    StoreLittleEndian(root.SetField("added", PrimitiveTypeInt32), int32_t(77));
    StoreLittleEndian(root.SetField("i16", PrimitiveTypeInt32), int32_t(-5)); // retyped
    Struct body = db->FindStruct("Body");
    ASSERT_TRUE(body.AddField("mass", PrimitiveTypeFloat).IsValid());
    const Bytes before = WriteToBytes(*db);
    EXPECT_EQ(WriteToBytes(*db), before);

    Ref<Database> again = LoadFromBytes(before);
    ASSERT_TRUE(again->IsLoaded());
    ExpectSameObject(db->GetRoot(), again->GetRoot(), 8);
    Object r = again->GetRoot();
    EXPECT_EQ(LoadLittleEndian<int32_t>(r.FindField("added")), 77);
    EXPECT_EQ(LoadLittleEndian<int32_t>(r.FindField("i16")), -5);
    Object first;
    ASSERT_TRUE(r.GetObjectField("body", first));
    EXPECT_EQ(LoadLittleEndian<float>(first.FindField("mass")), 0.0f);
    Object position;
    ASSERT_TRUE(first.GetObjectField("position", position));
    EXPECT_EQ(LoadLittleEndian<float>(position.FindField("y")), 2.5f);
    // The image's bulk items are still read where they are after writing.
    const BulkItemBytes headed = db->GetBulkItemBytes(LoadLittleEndian<int32_t>(root.FindField("headed")));
    ASSERT_EQ(headed.length, 21u);
    EXPECT_EQ(std::memcmp(headed.data + 16, "bulk!", 5), 0);
}

} // namespace

namespace {

// The fuzz target's seeds come from the writer. Run with ZQ_WRITE_FUZZ_SEEDS set to
// core/tests/fuzz/corpus/sb_database to refresh them.
TEST(DatabaseFuzzSeeds, WrittenWhenAsked)
{
    const char* folder = std::getenv("ZQ_WRITE_FUZZ_SEEDS");
    if (!folder) {
        GTEST_SKIP() << "ZQ_WRITE_FUZZ_SEEDS is not set";
    }
    auto save = [&](const char* name, const Bytes& bytes) {
        FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    Ref<Database> empty(new Database());
    save("empty.sb", WriteToBytes(*empty));

    Ref<Database> everything = BuildEverything();
    save("everything.sb", WriteToBytes(*everything));
    Ref<Database> small(new Database());
    StoreLittleEndian(small->GetRoot().SetField("value", PrimitiveTypeInt32), int32_t(42));
    save("small.zbds", WriteToBytes(*small, true));

    // Edited after loading: deleted records, moved blocks, orphaned field records.
    Ref<Database> edited = LoadFromBytes(WriteToBytes(*everything));
    edited->GetRoot().SetField("i8", PrimitiveTypeInt16);
    edited->FindStruct("Vec").AddField("z", PrimitiveTypeFloat);
    save("edited.sb", WriteToBytes(*edited));
}

} // namespace
