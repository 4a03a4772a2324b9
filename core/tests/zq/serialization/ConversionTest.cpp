// Tests of the value conversions between stored database kinds and program values.
#include "zq/serialization/Conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace zq::serialization {
namespace {

using namespace reflect;

// A stored value of `kind` holding `value`, little-endian.
template <class T>
struct Stored
{
    uint8_t bytes[16] = {};
    FieldType type;
    Stored(uint32_t kind, T value, uint32_t subType = 0) : type(kind, subType) { StoreLittleEndian(bytes, value); }
};

TEST(Conversion, ReadingNumbersFollowsTheSourceKind)
{
    int32_t i = 0;
    EXPECT_TRUE(ConvertToInt32(nullptr, 0, 0, Stored<uint16_t>(PrimitiveTypeUint16, 0xFFFF).bytes,
                               FieldType(PrimitiveTypeUint16), i));
    EXPECT_EQ(i, 65535);
    EXPECT_TRUE(
        ConvertToInt32(nullptr, 0, 0, Stored<int16_t>(PrimitiveTypeInt16, -1).bytes, FieldType(PrimitiveTypeInt16), i));
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(ConvertToInt32(nullptr, 0, 0, Stored<double>(PrimitiveTypeDouble, 3.9).bytes,
                               FieldType(PrimitiveTypeDouble), i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(ConvertToInt32(nullptr, 0, 0, Stored<float>(PrimitiveTypeFloat, -1.5f).bytes,
                               FieldType(PrimitiveTypeFloat), i));
    EXPECT_EQ(i, -1);
    // Only bit 0 of a stored Boolean counts for numbers.
    EXPECT_TRUE(ConvertToInt32(nullptr, 0, 0, Stored<uint8_t>(PrimitiveTypeBoolean, 2).bytes,
                               FieldType(PrimitiveTypeBoolean), i));
    EXPECT_EQ(i, 0);
    double d = 7;
    EXPECT_TRUE(ConvertToDouble(nullptr, 0, 0, Stored<uint8_t>(PrimitiveTypeBoolean, 3).bytes,
                                FieldType(PrimitiveTypeBoolean), d));
    EXPECT_EQ(d, 1.0);

    float f = 0;
    EXPECT_TRUE(ConvertToFloat(nullptr, 0, 0, Stored<uint32_t>(PrimitiveTypeUint32, 0xFFFFFFFF).bytes,
                               FieldType(PrimitiveTypeUint32), f));
    EXPECT_EQ(f, 4294967296.0f);
    EXPECT_TRUE(
        ConvertToFloat(nullptr, 0, 0, Stored<int8_t>(PrimitiveTypeInt8, -128).bytes, FieldType(PrimitiveTypeInt8), f));
    EXPECT_EQ(f, -128.0f);

    int8_t small = 0;
    EXPECT_TRUE(ConvertToInt8(nullptr, 0, 0, Stored<int32_t>(PrimitiveTypeInt32, 0x1FF).bytes,
                              FieldType(PrimitiveTypeInt32), small));
    EXPECT_EQ(small, -1); // low 8 bits
    int16_t half = 0;
    EXPECT_TRUE(ConvertToInt16(nullptr, 0, 0, Stored<double>(PrimitiveTypeDouble, 70000.7).bytes,
                               FieldType(PrimitiveTypeDouble), half));
    EXPECT_EQ(half, static_cast<int16_t>(70000 & 0xFFFF));
    uint32_t u = 0;
    EXPECT_TRUE(ConvertToUInt32(nullptr, 0, 0, Stored<double>(PrimitiveTypeDouble, 3000000000.5).bytes,
                                FieldType(PrimitiveTypeDouble), u));
    EXPECT_EQ(u, 3000000000u);
    int64_t wide = 0;
    EXPECT_TRUE(ConvertToInt64(nullptr, 0, 0, Stored<uint32_t>(PrimitiveTypeUint32, 0xFFFFFFFF).bytes,
                               FieldType(PrimitiveTypeUint32), wide));
    EXPECT_EQ(wide, 4294967295);
    EXPECT_TRUE(ConvertToInt64(nullptr, 0, 0, Stored<int32_t>(PrimitiveTypeEnum, -3).bytes,
                               FieldType(PrimitiveTypeEnum), wide));
    EXPECT_EQ(wide, -3);
}

TEST(Conversion, FloatingValuesOutsideTheIntegerRangeSaturate)
{
    int32_t i = 0;
    EXPECT_TRUE(ConvertToInt32(nullptr, 0, 0, Stored<double>(PrimitiveTypeDouble, 1e300).bytes,
                               FieldType(PrimitiveTypeDouble), i));
    EXPECT_EQ(i, std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(ConvertToInt32(nullptr, 0, 0,
                               Stored<float>(PrimitiveTypeFloat, -std::numeric_limits<float>::infinity()).bytes,
                               FieldType(PrimitiveTypeFloat), i));
    EXPECT_EQ(i, std::numeric_limits<int32_t>::min());
    EXPECT_TRUE(ConvertToInt32(nullptr, 0, 0, Stored<double>(PrimitiveTypeDouble, std::nan("")).bytes,
                               FieldType(PrimitiveTypeDouble), i));
    EXPECT_EQ(i, 0);
    uint32_t u = 5;
    EXPECT_TRUE(ConvertToUInt32(nullptr, 0, 0, Stored<float>(PrimitiveTypeFloat, -2.f).bytes,
                                FieldType(PrimitiveTypeFloat), u));
    EXPECT_EQ(u, 0u);
    uint8_t out[8] = {};
    const double big = 1e30;
    EXPECT_TRUE(ConvertNumber(out, PrimitiveTypeUint64, &big, PrimitiveTypeDouble));
    EXPECT_EQ(LoadLittleEndian<uint64_t>(out), std::numeric_limits<uint64_t>::max());
}

TEST(Conversion, BooleansKeepTheirByteAndOtherKindsTestAllBits)
{
    bool b = false;
    EXPECT_TRUE(ConvertToBool(nullptr, 0, 0, Stored<uint8_t>(PrimitiveTypeBoolean, 2).bytes,
                              FieldType(PrimitiveTypeBoolean), b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(ConvertToBool(nullptr, 0, 0, Stored<int64_t>(PrimitiveTypeInt64, int64_t(1) << 40).bytes,
                              FieldType(PrimitiveTypeInt64), b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(
        ConvertToBool(nullptr, 0, 0, Stored<float>(PrimitiveTypeFloat, 0.f).bytes, FieldType(PrimitiveTypeFloat), b));
    EXPECT_FALSE(b);
    // Between stored values the Boolean byte travels as it is.
    uint8_t source = 2, destination = 0;
    EXPECT_TRUE(ConvertNumber(&destination, PrimitiveTypeBoolean, &source, PrimitiveTypeBoolean));
    EXPECT_EQ(destination, 2);
    uint32_t wide = 0;
    EXPECT_TRUE(ConvertNumber(&wide, PrimitiveTypeUint32, &source, PrimitiveTypeBoolean));
    EXPECT_EQ(wide, 2u);
}

TEST(Conversion, StoringFollowsTheDestinationKind)
{
    uint8_t value[8] = {};
    EXPECT_TRUE(ConvertFromInt32(nullptr, value, FieldType(PrimitiveTypeUint64), -2));
    EXPECT_EQ(LoadLittleEndian<uint64_t>(value), 0xFFFFFFFFFFFFFFFEull);
    EXPECT_TRUE(ConvertFromUInt32(nullptr, value, FieldType(PrimitiveTypeInt64), 0xFFFFFFFFu));
    EXPECT_EQ(LoadLittleEndian<int64_t>(value), 4294967295);
    EXPECT_TRUE(ConvertFromBool(nullptr, value, FieldType(PrimitiveTypeDouble), 1));
    EXPECT_EQ(LoadLittleEndian<double>(value), 1.0);
    std::memset(value, 0xAA, sizeof value);
    EXPECT_TRUE(ConvertFromBool(nullptr, value, FieldType(PrimitiveTypeUint32), 2));
    EXPECT_EQ(LoadLittleEndian<uint32_t>(value), 2u);
    EXPECT_TRUE(ConvertFromFloat(nullptr, value, FieldType(PrimitiveTypeInt16), -7.9f));
    EXPECT_EQ(LoadLittleEndian<int16_t>(value), -7);
    EXPECT_TRUE(ConvertFromInt64(nullptr, value, FieldType(PrimitiveTypeFloat), int64_t(1) << 40));
    EXPECT_EQ(LoadLittleEndian<float>(value), 1099511627776.f);
    EXPECT_TRUE(ConvertFromUInt8(nullptr, value, FieldType(PrimitiveTypeInt32), uint8_t(200)));
    EXPECT_EQ(LoadLittleEndian<int32_t>(value), 200);
}

TEST(Conversion, RefusedPairsLeaveTheirOutputAlone)
{
    Database db;
    const int32_t symbol = db.GetOrAddSymbol("text");
    Stored<int32_t> number(PrimitiveTypeInt32, 5);
    Stored<uint16_t> text(PrimitiveTypeSymbol, static_cast<uint16_t>(symbol));

    String s = "unchanged";
    EXPECT_FALSE(ConvertToCString(&db, 0, 0, number.bytes, number.type, s));
    EXPECT_EQ(s, "unchanged");
    int32_t i = 9;
    EXPECT_FALSE(ConvertToInt32(&db, 0, 0, text.bytes, text.type, i));
    EXPECT_EQ(i, 9);
    Object object;
    EXPECT_FALSE(ConvertToObject(&db, 0, 0, number.bytes, number.type, object));
    Array array;
    EXPECT_FALSE(ConvertToArray(&db, 0, 0, number.bytes, number.type, array));
    uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(ConvertFromInt32(&db, value, FieldType(PrimitiveTypeCString), 1));
    EXPECT_FALSE(ConvertFromCString(&db, value, FieldType(PrimitiveTypeInt32), String("x")));
    EXPECT_FALSE(ConvertFromFloat(&db, value, FieldType(PrimitiveTypeReference), 1.f));
    EXPECT_EQ(value[0], 1);
    EXPECT_FALSE(ConvertNumber(value, PrimitiveTypeFloat3, number.bytes, PrimitiveTypeInt32));
    EXPECT_FALSE(ConvertNumber(value, PrimitiveTypeInt32, text.bytes, PrimitiveTypeSymbol));
    // A symbol index the database does not have.
    Stored<uint16_t> dangling(PrimitiveTypeCString, 0x7000);
    const char* cdata = "kept";
    EXPECT_FALSE(ConvertToCData(&db, 0, 0, dangling.bytes, dangling.type, cdata));
    EXPECT_STREQ(cdata, "kept");
}

TEST(Conversion, TextsTravelAsSymbolsOfTheDatabase)
{
    Database db;
    uint8_t value[2] = {};
    EXPECT_TRUE(ConvertFromCString(&db, value, FieldType(PrimitiveTypeSymbol), String("alpha")));
    const int32_t alpha = db.FindSymbol("alpha");
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(LoadLittleEndian<uint16_t>(value), alpha);
    EXPECT_TRUE(ConvertFromSymbol(&db, value, FieldType(PrimitiveTypeCString), Symbol("beta")));
    EXPECT_EQ(LoadLittleEndian<uint16_t>(value), db.FindSymbol("beta"));
    EXPECT_TRUE(ConvertFromCData(&db, value, FieldType(PrimitiveTypeCData), "alpha"));
    EXPECT_EQ(LoadLittleEndian<uint16_t>(value), alpha); // found, not added twice

    const FieldType cdataType(PrimitiveTypeCData);
    String s;
    EXPECT_TRUE(ConvertToCString(&db, 0, 0, value, cdataType, s));
    EXPECT_EQ(s, "alpha");
    StringRange range;
    EXPECT_TRUE(ConvertToStringRange(&db, 0, 0, value, cdataType, range));
    EXPECT_EQ(range.View(), "alpha");
    Symbol symbol;
    EXPECT_TRUE(ConvertToSymbol(&db, 0, 0, value, cdataType, symbol));
    EXPECT_EQ(symbol, Symbol("alpha"));
    const char* text = nullptr;
    EXPECT_TRUE(ConvertToCData(&db, 0, 0, value, cdataType, text));
    EXPECT_STREQ(text, "alpha");
    EXPECT_EQ(text, db.GetSymbolText(alpha));

    // CData into POD copies raw bytes.
    uint8_t pod[4] = {};
    const char* raw = "wxyz";
    EXPECT_TRUE(ConvertFromCData(&db, pod, FieldType(PrimitiveTypePOD, 4), raw));
    EXPECT_EQ(std::memcmp(pod, "wxyz", 4), 0);
}

TEST(Conversion, ObjectsAndArraysByReferenceAndInPlace)
{
    Database db;
    Struct point = db.AddStruct("Point");
    point.AddField("x", FieldType(PrimitiveTypeInt32));
    point.AddField("y", FieldType(PrimitiveTypeInt32));
    Struct other = db.AddStruct("Other");
    other.AddField("z", FieldType(PrimitiveTypeInt32));

    Object p = db.CreateStructObject(point);
    StoreLittleEndian(p.FindField("x"), 11);
    StoreLittleEndian(p.FindField("y"), 22);
    Object holder = db.CreateObject();

    // Reference: the object's item, read back as the object.
    uint8_t* ref = holder.SetField("p", FieldType(PrimitiveTypeReference));
    ASSERT_TRUE(ConvertFromObject(&db, ref, FieldType(PrimitiveTypeReference), p));
    ref = holder.FindField("p");
    Object read;
    EXPECT_TRUE(ConvertToObject(&db, holder.GetItem(), 0, ref, FieldType(PrimitiveTypeReference), read));
    EXPECT_EQ(read, p);
    EXPECT_TRUE(ConvertFromObject(&db, ref, FieldType(PrimitiveTypeReference), Object()));
    EXPECT_EQ(LoadLittleEndian<int32_t>(ref), -1);

    // InlineStruct: the struct's bytes, only from an Object of the same struct.
    const FieldType inlinePoint(PrimitiveTypeInlineStruct, static_cast<uint32_t>(point.GetIndex()));
    uint8_t* place = holder.SetField("q", inlinePoint);
    ASSERT_TRUE(ConvertFromObject(&db, place, inlinePoint, p));
    Object q;
    ASSERT_TRUE(holder.GetObjectField("q", q));
    EXPECT_EQ(LoadLittleEndian<int32_t>(q.FindField("y")), 22);
    Object o = db.CreateStructObject(other);
    place = holder.FindField("q");
    StoreLittleEndian(place, 5);
    EXPECT_FALSE(ConvertFromObject(&db, place, inlinePoint, o));
    EXPECT_EQ(LoadLittleEndian<int32_t>(place), 5);
    // A struct view inside another object has no item of its own to reference.
    EXPECT_FALSE(ConvertFromObject(&db, ref, FieldType(PrimitiveTypeReference), q));
    Database elsewhere;
    EXPECT_FALSE(ConvertFromObject(&db, ref, FieldType(PrimitiveTypeReference), elsewhere.GetRoot()));

    // The inline struct read back in place.
    Object view;
    const int32_t offset = static_cast<int32_t>(holder.FindField("q") - db.GetObjectBytes(holder.GetItem()) - 4);
    EXPECT_TRUE(ConvertToObject(&db, holder.GetItem(), offset, holder.FindField("q"), inlinePoint, view));
    EXPECT_EQ(view, q);

    // Arrays.
    Array numbers = db.CreateArray(FieldType(PrimitiveTypeInt32), 3);
    uint8_t* a = holder.SetField("a", FieldType(PrimitiveTypeArray));
    ASSERT_TRUE(ConvertFromArray(&db, a, FieldType(PrimitiveTypeArray), numbers));
    Array back;
    EXPECT_TRUE(ConvertToArray(&db, holder.GetItem(), 0, holder.FindField("a"), FieldType(PrimitiveTypeArray), back));
    EXPECT_EQ(back, numbers);
    EXPECT_EQ(back.Size(), 3u);
    // A reference to a non-array object reads as an Array with item -1.
    EXPECT_TRUE(
        ConvertToArray(&db, holder.GetItem(), 0, holder.FindField("p"), FieldType(PrimitiveTypeReference), back));
    EXPECT_FALSE(back.IsValid());
}

} // namespace
} // namespace zq::serialization
