// Tests of schema-driven reading and writing of reflected instances, and of enum mappings.
#include "zq/serialization/FieldBinding.h"

#include "zq/CompressedBuffer.h"
#include "zq/reflect/Reflect.h"
#include "zq/serialization/Conversion.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace zq::serialization::test {
namespace {

using namespace reflect;

reflect::Enum* GetBindingLevelEnum();
reflect::Enum* GetBindingFlagsEnum();

ZQ_REFLECT_ENUM(GetBindingLevelEnum, "BindingLevel")
{
    e.AddValue("Low", 0);
    e.AddValue("Mid", 1);
    e.AddValue("High", 2);
}

ZQ_REFLECT_ENUM(GetBindingFlagsEnum, "BindingFlags")
{
    e.AddFlagValue("Red", 1u << 0);
    e.AddFlagValue("Green", 1u << 1);
    e.AddFlagValue("Blue", 1u << 2);
}

struct BindingRange : Value
{
    ZQ_REFLECT_CLASS(BindingRange, Value)
    float m_Min = 0.f;
    float m_Max = 0.f;
};

struct BindingSample : Value
{
    ZQ_REFLECT_CLASS(BindingSample, Value)
    int32_t m_Count = 0;
    int16_t m_Scale = 0;
    String m_Name;
    Symbol m_Tag;
    math::Vector3 m_Position;
    bool m_On = false;
    int32_t m_Level = 0;
    uint32_t m_Flags = 0;
    BindingRange m_Range;
    int32_t m_OnlyInProgram = 77;
};

ZQ_REFLECT_DEFINE(BindingRange, "BindingRange")
{
    ZQ_FIELD(m_Min, "min");
    ZQ_FIELD(m_Max, "max");
}

ZQ_REFLECT_DEFINE(BindingSample, "BindingSample")
{
    ZQ_FIELD(m_Count, "count");
    ZQ_FIELD(m_Scale, "scale");
    ZQ_FIELD(m_Name, "name");
    ZQ_FIELD(m_Tag, "tag");
    ZQ_FIELD(m_Position, "position");
    ZQ_FIELD(m_On, "on");
    ZQ_ENUM_FIELD(m_Level, "level", GetBindingLevelEnum);
    ZQ_FLAGS_FIELD(m_Flags, "flags", GetBindingFlagsEnum);
    ZQ_FIELD(m_Range, "range");
    ZQ_FIELD(m_OnlyInProgram, "onlyInProgram");
}

FlatField Flat(const char* key, uint32_t kind, uint32_t size, int32_t offset, int32_t enumTable = -1)
{
    FlatField field;
    field.mKey = key;
    field.mKind = kind;
    field.mSize = size;
    field.mOffset = offset;
    field.mEnumTableIndex = enumTable;
    return field;
}

// A stored "BindingSample" written by an older tool: other kinds for most fields, enum
// values in another order, a field the program lacks and none for "onlyInProgram".
struct SampleDatabase
{
    Database db;
    Struct sample;
    Object object;

    SampleDatabase()
    {
        const EnumEntry levels[] = {{"High", 0}, {"Low", 1}, {"Mid", 2}};
        const Enum level = db.AddEnum("BindingLevel", levels, 3);
        const EnumEntry flags[] = {{"Blue", 0}, {"Red", 1}, {"Green", 2}, {"Purple", 3}};
        const Enum flagEnum = db.AddEnum("BindingFlags", flags, 4);
        Struct range = db.AddStruct("BindingRange");
        range.AddField("max", FieldType(PrimitiveTypeDouble));
        range.AddField("min", FieldType(PrimitiveTypeInt32));

        sample = db.AddStruct("BindingSample");
        sample.AddField("count", FieldType(PrimitiveTypeFloat));
        sample.AddField("scale", FieldType(PrimitiveTypeUint8));
        sample.AddField("name", FieldType(PrimitiveTypeSymbol));
        sample.AddField("tag", FieldType(PrimitiveTypeCString));
        sample.AddField("position", FieldType(PrimitiveTypePOD, 12));
        sample.AddField("on", FieldType(PrimitiveTypeBoolean));
        sample.AddEnumField("level", level);
        sample.AddBitFieldField("flags", flagEnum);
        sample.AddInlineStructField("range", range);
        sample.AddField("legacy", FieldType(PrimitiveTypeInt32));

        object = db.CreateStructObject(sample);
        StoreLittleEndian(object.FindField("count"), 3.7f);
        *object.FindField("scale") = 200;
        ConvertFromCString(&db, object.FindField("name"), FieldType(PrimitiveTypeSymbol), String("Anna"));
        ConvertFromCString(&db, object.FindField("tag"), FieldType(PrimitiveTypeCString), String("red"));
        const float position[3] = {1.f, 2.f, 3.f};
        std::memcpy(object.FindField("position"), position, 12);
        *object.FindField("on") = 2;
        StoreLittleEndian(object.FindField("level"), 0);             // High
        StoreLittleEndian(object.FindField("flags"), (1u << 1) | 1); // Red | Blue
        Object inner;
        object.GetObjectField("range", inner);
        StoreLittleEndian(inner.FindField("min"), -4);
        StoreLittleEndian(inner.FindField("max"), 9.5);
        StoreLittleEndian(object.FindField("legacy"), 123);
    }
};

TEST(FieldBinding, FillsAReflectedInstanceConvertingKindsAndMappingEnums)
{
    SampleDatabase data;
    Type* type = BindingSample::StaticType();
    const FieldBinding binding(*type, data.db.FindStruct(type->GetSerializedName()));
    // Every field but "onlyInProgram" is paired; the range's two members are entries.
    EXPECT_EQ(binding.GetEntries().size(), 10u);
    EXPECT_EQ(binding.GetEnumMappings().size(), 2u);

    BindingSample sample;
    EXPECT_TRUE(binding.Read(data.object, &sample));
    EXPECT_EQ(sample.m_Count, 3);
    EXPECT_EQ(sample.m_Scale, 200);
    EXPECT_EQ(sample.m_Name, "Anna");
    EXPECT_EQ(sample.m_Tag, Symbol("red"));
    EXPECT_EQ(sample.m_Position.x, 1.f);
    EXPECT_EQ(sample.m_Position.z, 3.f);
    EXPECT_TRUE(sample.m_On);
    EXPECT_EQ(sample.m_Level, 2);                     // High
    EXPECT_EQ(sample.m_Flags, (1u << 0) | (1u << 2)); // Red | Blue
    EXPECT_EQ(sample.m_Range.m_Min, -4.f);
    EXPECT_EQ(sample.m_Range.m_Max, 9.5f);
    EXPECT_EQ(sample.m_OnlyInProgram, 77);

    // Written back through the same binding, and read again.
    sample.m_Level = 1;       // Mid: stored 2
    sample.m_Flags = 1u << 1; // Green: stored bit 2
    sample.m_Name = "Bo";
    const Object written = binding.Write(&sample);
    ASSERT_TRUE(written.IsValid());
    EXPECT_EQ(written.GetStructIndex(), data.sample.GetIndex());
    EXPECT_EQ(LoadLittleEndian<int32_t>(written.FindField("level")), 2);
    EXPECT_EQ(LoadLittleEndian<uint32_t>(written.FindField("flags")), 1u << 2);
    EXPECT_EQ(LoadLittleEndian<float>(written.FindField("count")), 3.f);
    EXPECT_EQ(LoadLittleEndian<int32_t>(written.FindField("legacy")), 0);
    BindingSample again;
    EXPECT_TRUE(binding.Read(written, &again));
    EXPECT_EQ(again.m_Name, "Bo");
    EXPECT_EQ(again.m_Tag, Symbol("red"));
    EXPECT_EQ(again.m_Level, 1);
    EXPECT_EQ(again.m_Flags, 1u << 1);
    EXPECT_EQ(again.m_Position.y, 2.f);
    EXPECT_EQ(again.m_Range.m_Min, -4.f);
    EXPECT_EQ(again.m_Range.m_Max, 9.5f);
}

// Program fields at fixed offsets of a plain buffer, against one stored struct.
struct PairingCase
{
    const char* name;
    uint32_t programKind;
    uint32_t programSize;
    FieldType stored;
    bool paired;
    uint32_t entryKind;    // when paired
    uint32_t entrySubType; // when paired
};

TEST(FieldBinding, PairsKindsThatCanMeetAndSkipsTheRest)
{
    const PairingCase cases[] = {
        {"float3 on pod12", PrimitiveTypeFloat3, 12, FieldType(PrimitiveTypePOD, 12), true, PrimitiveTypePOD, 12},
        {"float3 on float3", PrimitiveTypeFloat3, 12, FieldType(PrimitiveTypeFloat3), true, PrimitiveTypePOD, 12},
        {"float4 on pod8", PrimitiveTypeFloat4, 16, FieldType(PrimitiveTypePOD, 8), true, PrimitiveTypePOD, 8},
        {"int32 on float", PrimitiveTypeInt32, 0, FieldType(PrimitiveTypeFloat), true, PrimitiveTypeFloat, 0},
        {"cstring on symbol", PrimitiveTypeCString, 0, FieldType(PrimitiveTypeSymbol), true, PrimitiveTypeSymbol, 0},
        {"cstring on int32", PrimitiveTypeCString, 0, FieldType(PrimitiveTypeInt32), false, 0, 0},
        {"pod8 on pod12", PrimitiveTypePOD, 8, FieldType(PrimitiveTypePOD, 12), false, 0, 0},
        {"pod4 on int32", PrimitiveTypePOD, 4, FieldType(PrimitiveTypeInt32), true, PrimitiveTypePOD, 4},
        {"float2 on int32", PrimitiveTypeFloat2, 8, FieldType(PrimitiveTypeInt32), false, 0, 0},
        {"bulk on int32", PrimitiveTypeBulkItem, 0, FieldType(PrimitiveTypeInt32), false, 0, 0},
        {"int32 on bulk", PrimitiveTypeInt32, 0, FieldType(PrimitiveTypeBulkItem), true, PrimitiveTypeBulkItem, 0},
        {"symbol on array", PrimitiveTypeSymbol, 0, FieldType(PrimitiveTypeArray), false, 0, 0},
    };
    for (const PairingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Database db;
        Struct type = db.AddStruct("T");
        type.AddField("pad", FieldType(PrimitiveTypeInt16));
        ASSERT_TRUE(type.AddField("f", c.stored).IsValid());
        const Vector<FlatField> fields = {Flat("f", c.programKind, c.programSize, 8)};
        const FieldBinding binding(fields, {}, type);
        ASSERT_EQ(binding.GetEntries().size(), c.paired ? 1u : 0u);
        if (c.paired) {
            const FieldBinding::Entry& e = binding.GetEntries()[0];
            EXPECT_EQ(e.storedKind, c.entryKind);
            EXPECT_EQ(e.storedSubType, c.entrySubType);
            EXPECT_EQ(e.programOffset, 8u);
            FieldRecord record;
            ASSERT_TRUE(type.GetField("f").GetRecord(record));
            EXPECT_EQ(e.storedOffset, record.offset);
        }
    }
}

TEST(FieldBinding, RawCopiesTakeTheStoredBytesAndNeverReadPastThem)
{
    Database db;
    Struct type = db.AddStruct("T");
    type.AddField("v", FieldType(PrimitiveTypePOD, 12));
    type.AddField("short", FieldType(PrimitiveTypePOD, 8));
    Object object = db.CreateStructObject(type);
    const float v[3] = {1.5f, -2.f, 8.f};
    std::memcpy(object.FindField("v"), v, 12);
    const float s[2] = {4.f, 5.f};
    std::memcpy(object.FindField("short"), s, 8);

    struct Program
    {
        math::Vector3 v;
        math::Vector4 s;
    } program{};
    program.s.w = 99.f;
    const Vector<FlatField> fields = {Flat("v", PrimitiveTypeFloat3, 12, offsetof(Program, v)),
                                      Flat("short", PrimitiveTypeFloat4, 16, offsetof(Program, s))};
    const FieldBinding binding(fields, {}, type);
    ASSERT_TRUE(binding.Read(object, &program));
    EXPECT_EQ(program.v.x, 1.5f);
    EXPECT_EQ(program.v.y, -2.f);
    EXPECT_EQ(program.v.z, 8.f);
    EXPECT_EQ(program.s.x, 4.f);
    EXPECT_EQ(program.s.y, 5.f);
    EXPECT_EQ(program.s.w, 99.f); // beyond the stored 8 bytes: untouched
}

TEST(FieldBinding, ReadRefusesObjectsOfAnotherStructAndReportsRefusedConversions)
{
    Database db;
    Struct a = db.AddStruct("A");
    a.AddField("n", FieldType(PrimitiveTypeInt32));
    a.AddField("list", FieldType(PrimitiveTypeArray));
    a.AddField("m", FieldType(PrimitiveTypeInt32));
    Struct b = db.AddStruct("B");
    b.AddField("n", FieldType(PrimitiveTypeInt32));

    struct Program
    {
        int32_t n = -1;
        int32_t list = -1;
        int32_t m = -1;
    } program;
    const Vector<FlatField> fields = {Flat("n", PrimitiveTypeInt32, 0, 0), Flat("list", PrimitiveTypeArray, 0, 4),
                                      Flat("m", PrimitiveTypeInt32, 0, 8)};
    const FieldBinding binding(fields, {}, a);
    ASSERT_EQ(binding.GetEntries().size(), 3u);

    Object other = db.CreateStructObject(b);
    StoreLittleEndian(other.FindField("n"), 5);
    EXPECT_FALSE(binding.Read(other, &program));
    EXPECT_EQ(program.n, -1);
    EXPECT_FALSE(binding.Read(db.GetRoot(), &program));
    // A struct view pointed past its object's end is refused too.
    Object mine = db.CreateStructObject(a);
    EXPECT_FALSE(binding.Read(Object(&db, mine.GetItem(), a.GetIndex(), 64), &program));
    EXPECT_EQ(program.n, -1);

    // An array cannot become a number: false, but the other fields are read.
    StoreLittleEndian(mine.FindField("n"), 6);
    StoreLittleEndian(mine.FindField("m"), 7);
    EXPECT_FALSE(binding.Read(mine, &program));
    EXPECT_EQ(program.n, 6);
    EXPECT_EQ(program.list, -1);
    EXPECT_EQ(program.m, 7);

    // A binding without a struct has no entries and writes nothing.
    const FieldBinding empty(fields, {}, Struct());
    EXPECT_TRUE(empty.GetEntries().empty());
    EXPECT_FALSE(empty.Write(&program).IsValid());
}

TEST(FieldBinding, NestedStructsPairOnlyWithInlineStructs)
{
    Database db;
    Struct inner = db.AddStruct("Inner");
    inner.AddField("x", FieldType(PrimitiveTypeInt32));
    Struct outer = db.AddStruct("Outer");
    outer.AddField("a", FieldType(PrimitiveTypeInt32));
    outer.AddInlineStructField("in", inner);
    outer.AddField("notStruct", FieldType(PrimitiveTypeInt32));
    outer.AddField("z", FieldType(PrimitiveTypeInt32));

    // "notStruct" is a struct in the program: it and its member are skipped, "z" still pairs.
    const Vector<FlatField> fields = {
        Flat("in", PrimitiveTypeInlineStruct, 1, 0),
        Flat("x", PrimitiveTypeInt32, 0, 4),
        Flat("notStruct", PrimitiveTypeInlineStruct, 1, 8),
        Flat("z", PrimitiveTypeInt32, 0, 12),
        Flat("z", PrimitiveTypeInt32, 0, 16),
    };
    const FieldBinding binding(fields, {}, outer);
    ASSERT_EQ(binding.GetEntries().size(), 2u);
    const uint32_t innerOffset = db.GetFieldRecord(db.GetStructRecord(outer.GetIndex()).firstField + 1).offset;
    EXPECT_EQ(binding.GetEntries()[0].storedOffset, innerOffset);
    EXPECT_EQ(binding.GetEntries()[0].programOffset, 4u);
    EXPECT_EQ(binding.GetEntries()[1].programOffset, 16u);
}

TEST(FieldBinding, BulkItemsBecomeCompressedBuffers)
{
    Database db;
    Struct type = db.AddStruct("T");
    type.AddField("data", FieldType(PrimitiveTypeBulkItem));
    type.AddField("index", FieldType(PrimitiveTypeBulkItem));
    const char payload[] = "bulk bytes";
    const int32_t item = db.AddBulkItem(payload, sizeof payload, false);
    Object object = db.CreateStructObject(type);
    StoreLittleEndian(object.FindField("data"), item);
    StoreLittleEndian(object.FindField("index"), item);

    struct Program
    {
        CompressedBuffer data;
        int32_t index = -5;
    } program;
    const Vector<FlatField> fields = {Flat("data", PrimitiveTypeBulkItem, 0, offsetof(Program, data)),
                                      Flat("index", PrimitiveTypeInt32, 0, offsetof(Program, index))};
    const FieldBinding binding(fields, {}, type);
    ASSERT_TRUE(binding.Read(object, &program));
    ASSERT_EQ(program.data.GetSize(), sizeof payload);
    EXPECT_EQ(std::memcmp(program.data.GetData(), payload, sizeof payload), 0);
    EXPECT_EQ(program.index, item);

    // Writing stores the buffer as a new bulk item.
    const Object written = binding.Write(&program);
    const int32_t newItem = LoadLittleEndian<int32_t>(written.FindField("data"));
    EXPECT_NE(newItem, item);
    const CompressedBuffer back = db.GetBulkData(newItem);
    ASSERT_EQ(back.GetSize(), sizeof payload);
    EXPECT_EQ(std::memcmp(back.GetData(), payload, sizeof payload), 0);
    EXPECT_EQ(LoadLittleEndian<int32_t>(written.FindField("index")), item);
}

TEST(EnumMapping, MatchesStoredValuesToReflectedOnesByName)
{
    Database db;
    const EnumEntry abc[] = {{"A", 0}, {"B", 1}, {"C", 2}};
    const Enum stored = db.AddEnum("E", abc, 3);

    const EnumTable same = {{"A", 0}, {"B", 1}, {"C", 2}};
    EXPECT_TRUE(EnumMapping(same, stored).IsIdentity());
    EXPECT_TRUE(EnumMapping(same, db, "E").IsIdentity());
    // Same names but more of them in the program: not the identity.
    const EnumTable more = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3}};
    EXPECT_FALSE(EnumMapping(more, stored).IsIdentity());

    const EnumTable swapped = {{"B", 0}, {"A", 1}};
    const EnumMapping mapping(swapped, stored);
    EXPECT_FALSE(mapping.IsIdentity());
    EXPECT_EQ(mapping.GetValues(), (Vector<int32_t>{1, 0, -1}));
    EXPECT_EQ(mapping.Map(0), 1);
    EXPECT_EQ(mapping.Map(2), -1);
    EXPECT_EQ(mapping.Map(3), -1);
    EXPECT_EQ(mapping.Map(-1), -1);
    EXPECT_EQ(mapping.MapBits(0b101), (1u << 1) | (1u << 31));
    EXPECT_EQ(mapping.MapBits(0x80000000u), 1u << 31); // beyond the stored values
    EXPECT_EQ(mapping.MapBits(0xFFFFFFFFu), 0b11u | (1u << 31));
    EXPECT_EQ(mapping.Unmap(1), 0);
    EXPECT_EQ(mapping.Unmap(7), -1);
    EXPECT_EQ(mapping.UnmapBits(0b11), 0b11u);
    EXPECT_EQ(mapping.UnmapBits(0b100), 1u << 31);

    // Without a stored enum: the empty identity.
    const EnumMapping none(swapped, db, "Missing");
    EXPECT_TRUE(none.IsIdentity());
    EXPECT_TRUE(none.GetValues().empty());
}

} // namespace
} // namespace zq::serialization::test
