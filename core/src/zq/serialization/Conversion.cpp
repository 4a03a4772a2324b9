// Value conversions between stored database kinds and program values.
#include "zq/serialization/Conversion.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zq::serialization {

namespace {

using reflect::PrimitiveType;

// A numeric source value, read once by its kind.
struct Number
{
    enum Class
    {
        Signed,
        Unsigned,
        Boolean,
        Floating,
    };
    Class cls = Signed;
    uint64_t bits = 0; // integers: sign- or zero-extended; Boolean: its byte
    double real = 0.0; // Float and Double
    bool isFloat = false;
    float single = 0.f; // a Float source, kept to copy its bits
};

bool ReadNumber(const void* source, uint32_t kind, Number& n)
{
    const auto* p = static_cast<const uint8_t*>(source);
    switch (kind) {
    case reflect::PrimitiveTypeInt8:
        n = {Number::Signed, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(p[0])))};
        return true;
    case reflect::PrimitiveTypeInt16:
        n = {Number::Signed, static_cast<uint64_t>(static_cast<int64_t>(LoadLittleEndian<int16_t>(p)))};
        return true;
    case reflect::PrimitiveTypeInt32:
    case reflect::PrimitiveTypeEnum:
    case reflect::PrimitiveTypeBitField:
    case reflect::PrimitiveTypeBulkItem:
        n = {Number::Signed, static_cast<uint64_t>(static_cast<int64_t>(LoadLittleEndian<int32_t>(p)))};
        return true;
    case reflect::PrimitiveTypeInt64:
        n = {Number::Signed, static_cast<uint64_t>(LoadLittleEndian<int64_t>(p))};
        return true;
    case reflect::PrimitiveTypeUint8:
        n = {Number::Unsigned, p[0]};
        return true;
    case reflect::PrimitiveTypeUint16:
    case reflect::PrimitiveTypeChar:
        n = {Number::Unsigned, LoadLittleEndian<uint16_t>(p)};
        return true;
    case reflect::PrimitiveTypeUint32:
        n = {Number::Unsigned, LoadLittleEndian<uint32_t>(p)};
        return true;
    case reflect::PrimitiveTypeUint64:
        n = {Number::Unsigned, LoadLittleEndian<uint64_t>(p)};
        return true;
    case reflect::PrimitiveTypeBoolean:
        n = {Number::Boolean, p[0]};
        return true;
    case reflect::PrimitiveTypeFloat: {
        const float f = LoadLittleEndian<float>(p);
        n = {Number::Floating, 0, f, true, f};
        return true;
    }
    case reflect::PrimitiveTypeDouble:
        n = {Number::Floating, 0, LoadLittleEndian<double>(p)};
        return true;
    default:
        return false;
    }
}

// Toward zero, saturating at the range, NaN as 0: what the device's conversion instructions
// do, and never undefined behaviour.
template <class I>
I TruncateSaturating(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<I>::min())) {
        return std::numeric_limits<I>::min();
    }
    // max() of 32 and 64 bits rounds up to a power of two as a double, which is out of range.
    if (value >= std::ldexp(1.0, std::numeric_limits<I>::digits)) {
        return std::numeric_limits<I>::max();
    }
    return static_cast<I>(value);
}

// The integer bits of the value for an integer destination: Boolean as its byte, floating
// values through a signed (or, with `unsignedTarget` and 32 or 64 bits, unsigned) conversion.
uint64_t IntegerBits(const Number& n, int width, bool unsignedTarget)
{
    switch (n.cls) {
    case Number::Signed:
    case Number::Unsigned:
    case Number::Boolean:
        return n.bits;
    case Number::Floating:
        if (width == 64) {
            return unsignedTarget ? TruncateSaturating<uint64_t>(n.real)
                                  : static_cast<uint64_t>(TruncateSaturating<int64_t>(n.real));
        }
        if (width == 32 && unsignedTarget) {
            return TruncateSaturating<uint32_t>(n.real);
        }
        return static_cast<uint64_t>(static_cast<int64_t>(TruncateSaturating<int32_t>(n.real)));
    }
    return 0;
}

template <class R>
R RealValue(const Number& n)
{
    switch (n.cls) {
    case Number::Signed:
        return static_cast<R>(static_cast<int64_t>(n.bits));
    case Number::Unsigned:
        return static_cast<R>(n.bits);
    case Number::Boolean:
        return n.bits != 0 ? R(1) : R(0);
    case Number::Floating:
        return n.isFloat ? static_cast<R>(n.single) : static_cast<R>(n.real);
    }
    return R(0);
}

bool WriteNumber(void* destination, uint32_t kind, const Number& n)
{
    auto* p = static_cast<uint8_t*>(destination);
    switch (kind) {
    case reflect::PrimitiveTypeInt8:
    case reflect::PrimitiveTypeUint8:
        p[0] = static_cast<uint8_t>(IntegerBits(n, 8, false));
        return true;
    case reflect::PrimitiveTypeInt16:
    case reflect::PrimitiveTypeUint16:
    case reflect::PrimitiveTypeChar:
        StoreLittleEndian(p, static_cast<uint16_t>(IntegerBits(n, 16, false)));
        return true;
    case reflect::PrimitiveTypeInt32:
    case reflect::PrimitiveTypeEnum:
    case reflect::PrimitiveTypeBitField:
    case reflect::PrimitiveTypeBulkItem:
        StoreLittleEndian(p, static_cast<uint32_t>(IntegerBits(n, 32, false)));
        return true;
    case reflect::PrimitiveTypeUint32:
        StoreLittleEndian(p, static_cast<uint32_t>(IntegerBits(n, 32, true)));
        return true;
    case reflect::PrimitiveTypeInt64:
        StoreLittleEndian(p, IntegerBits(n, 64, false));
        return true;
    case reflect::PrimitiveTypeUint64:
        StoreLittleEndian(p, IntegerBits(n, 64, true));
        return true;
    case reflect::PrimitiveTypeBoolean:
        if (n.cls == Number::Boolean) {
            p[0] = static_cast<uint8_t>(n.bits);
        } else if (n.cls == Number::Floating) {
            p[0] = (n.isFloat ? n.single != 0.f : n.real != 0.0) ? 1 : 0;
        } else {
            p[0] = n.bits != 0 ? 1 : 0;
        }
        return true;
    case reflect::PrimitiveTypeFloat:
        StoreLittleEndian(p, RealValue<float>(n));
        return true;
    case reflect::PrimitiveTypeDouble:
        StoreLittleEndian(p, RealValue<double>(n));
        return true;
    default:
        return false;
    }
}

// The reading conversions: the out type's kind as destination, a Boolean source by bit 0.
template <class T>
bool ReadAs(const uint8_t* value, FieldType type, uint32_t outKind, T& out)
{
    Number n;
    if (!value || !IsNumericType(outKind) || !ReadNumber(value, type.kind, n)) {
        return false;
    }
    if (n.cls == Number::Boolean) {
        n.bits &= 1;
    }
    uint8_t bytes[sizeof(T)];
    if (!WriteNumber(bytes, outKind, n)) {
        return false;
    }
    out = LoadLittleEndian<T>(bytes);
    return true;
}

template <class T>
bool StoreAs(uint8_t* value, FieldType type, const T& in, uint32_t inKind)
{
    uint8_t bytes[sizeof(T)];
    StoreLittleEndian(bytes, in);
    return value && ConvertNumber(value, type.kind, bytes, inKind);
}

// The stored symbol's index, or -1 for a non-text kind or an index outside the database.
int32_t StoredSymbol(Database* database, const uint8_t* value, FieldType type)
{
    if (!database || !value || !IsTextType(type.kind)) {
        return -1;
    }
    const uint16_t symbol = LoadLittleEndian<uint16_t>(value);
    return database->GetSymbolText(symbol) ? symbol : -1;
}

bool StoreSymbol(Database* database, uint8_t* value, FieldType type, StringRange text)
{
    if (!database || !value || !IsTextType(type.kind)) {
        return false;
    }
    const int32_t symbol = database->GetOrAddSymbol(text);
    if (symbol < 0 || symbol > 0xFFFF) {
        return false;
    }
    StoreLittleEndian(value, static_cast<uint16_t>(symbol));
    return true;
}

} // namespace

bool ConvertNumber(void* destination, uint32_t destinationKind, const void* source, uint32_t sourceKind)
{
    Number n;
    if (!destination || !source || !IsNumericType(destinationKind) || !ReadNumber(source, sourceKind, n)) {
        return false;
    }
    return WriteNumber(destination, destinationKind, n);
}

// ---------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------

bool ConvertToInt8(Database*, int32_t, int32_t, const uint8_t* value, FieldType type, int8_t& out)
{
    return ReadAs(value, type, reflect::PrimitiveTypeInt8, out);
}

bool ConvertToInt16(Database*, int32_t, int32_t, const uint8_t* value, FieldType type, int16_t& out)
{
    return ReadAs(value, type, reflect::PrimitiveTypeInt16, out);
}

bool ConvertToInt32(Database*, int32_t, int32_t, const uint8_t* value, FieldType type, int32_t& out)
{
    return ReadAs(value, type, reflect::PrimitiveTypeInt32, out);
}

bool ConvertToUInt32(Database*, int32_t, int32_t, const uint8_t* value, FieldType type, uint32_t& out)
{
    return ReadAs(value, type, reflect::PrimitiveTypeUint32, out);
}

bool ConvertToInt64(Database*, int32_t, int32_t, const uint8_t* value, FieldType type, int64_t& out)
{
    return ReadAs(value, type, reflect::PrimitiveTypeInt64, out);
}

bool ConvertToFloat(Database*, int32_t, int32_t, const uint8_t* value, FieldType type, float& out)
{
    return ReadAs(value, type, reflect::PrimitiveTypeFloat, out);
}

bool ConvertToDouble(Database*, int32_t, int32_t, const uint8_t* value, FieldType type, double& out)
{
    return ReadAs(value, type, reflect::PrimitiveTypeDouble, out);
}

bool ConvertToBool(Database*, int32_t, int32_t, const uint8_t* value, FieldType type, bool& out)
{
    uint8_t byte = 0;
    if (!value || !ConvertNumber(&byte, reflect::PrimitiveTypeBoolean, value, type.kind)) {
        return false;
    }
    // A C++ bool may only hold 0 or 1; a stored byte such as 2 reads as true.
    out = byte != 0;
    return true;
}

bool ConvertToCData(Database* database, int32_t, int32_t, const uint8_t* value, FieldType type, const char*& out)
{
    const int32_t symbol = StoredSymbol(database, value, type);
    if (symbol < 0) {
        return false;
    }
    out = database->GetSymbolText(symbol);
    return true;
}

bool ConvertToCString(Database* database, int32_t, int32_t, const uint8_t* value, FieldType type, String& out)
{
    const int32_t symbol = StoredSymbol(database, value, type);
    if (symbol < 0) {
        return false;
    }
    out.assign(database->GetSymbolText(symbol), database->GetSymbolLength(symbol));
    return true;
}

bool ConvertToStringRange(Database* database, int32_t, int32_t, const uint8_t* value, FieldType type, StringRange& out)
{
    const int32_t symbol = StoredSymbol(database, value, type);
    if (symbol < 0) {
        return false;
    }
    const char* text = database->GetSymbolText(symbol);
    out = StringRange(text, text + database->GetSymbolLength(symbol));
    return true;
}

bool ConvertToSymbol(Database* database, int32_t, int32_t, const uint8_t* value, FieldType type, Symbol& out)
{
    const int32_t symbol = StoredSymbol(database, value, type);
    if (symbol < 0) {
        return false;
    }
    out = Symbol(database->GetSymbolText(symbol), database->GetSymbolLength(symbol));
    return true;
}

bool ConvertToObject(Database* database, int32_t object, int32_t offset, const uint8_t* value, FieldType type,
                     Object& out)
{
    if (!database || !value) {
        return false;
    }
    switch (type.kind) {
    case reflect::PrimitiveTypeInlineStruct:
        if (type.subType >= database->GetStructCount()) {
            return false;
        }
        out = Object(database, object, static_cast<int32_t>(type.subType), offset);
        return true;
    case reflect::PrimitiveTypeReference:
        out = database->GetObject(LoadLittleEndian<int32_t>(value));
        return true;
    default:
        return false;
    }
}

bool ConvertToArray(Database* database, int32_t, int32_t, const uint8_t* value, FieldType type, Array& out)
{
    if (!database || !value ||
        (type.kind != reflect::PrimitiveTypeArray && type.kind != reflect::PrimitiveTypeReference)) {
        return false;
    }
    out = database->GetArray(LoadLittleEndian<int32_t>(value));
    return true;
}

// ---------------------------------------------------------------------------------------
// Storing
// ---------------------------------------------------------------------------------------

bool ConvertFromInt32(Database*, uint8_t* value, FieldType type, const int32_t& in)
{
    return StoreAs(value, type, in, reflect::PrimitiveTypeInt32);
}

bool ConvertFromUInt32(Database*, uint8_t* value, FieldType type, const uint32_t& in)
{
    return StoreAs(value, type, in, reflect::PrimitiveTypeUint32);
}

bool ConvertFromUInt8(Database*, uint8_t* value, FieldType type, const uint8_t& in)
{
    return StoreAs(value, type, in, reflect::PrimitiveTypeUint8);
}

bool ConvertFromInt64(Database*, uint8_t* value, FieldType type, const int64_t& in)
{
    return StoreAs(value, type, in, reflect::PrimitiveTypeInt64);
}

bool ConvertFromFloat(Database*, uint8_t* value, FieldType type, const float& in)
{
    return StoreAs(value, type, in, reflect::PrimitiveTypeFloat);
}

bool ConvertFromBool(Database*, uint8_t* value, FieldType type, const uint8_t& in)
{
    return StoreAs(value, type, in, reflect::PrimitiveTypeBoolean);
}

bool ConvertFromCData(Database* database, uint8_t* value, FieldType type, const char* const& in)
{
    if (type.kind == reflect::PrimitiveTypePOD) {
        if (!value || !in) {
            return false;
        }
        std::memcpy(value, in, type.subType);
        return true;
    }
    return StoreSymbol(database, value, type, StringRange(in ? in : ""));
}

bool ConvertFromCString(Database* database, uint8_t* value, FieldType type, const String& in)
{
    return StoreSymbol(database, value, type, StringRange(in));
}

bool ConvertFromSymbol(Database* database, uint8_t* value, FieldType type, const Symbol& in)
{
    return StoreSymbol(database, value, type, StringRange(in.c_str()));
}

bool ConvertFromObject(Database* database, uint8_t* value, FieldType type, const Object& in)
{
    if (!database || !value) {
        return false;
    }
    switch (type.kind) {
    case reflect::PrimitiveTypeInlineStruct: {
        if (!in.IsValid() || in.GetDatabase() != database || in.GetStructIndex() < 0 ||
            static_cast<uint32_t>(in.GetStructIndex()) != type.subType) {
            return false;
        }
        const uint32_t kind = database->GetObjectHeader(in.GetItem()).GetKind();
        const uint8_t* source = database->GetObjectBytes(in.GetItem()) + GetObjectHeaderSize(kind) + in.GetOffset();
        std::memmove(value, source, database->GetStructSize(type.subType));
        return true;
    }
    case reflect::PrimitiveTypeReference:
        if (!in.IsValid()) {
            StoreLittleEndian(value, kNoObject);
            return true;
        }
        if (in.GetDatabase() != database || !(database->GetObject(in.GetItem()) == in)) {
            return false;
        }
        StoreLittleEndian(value, in.GetItem());
        return true;
    default:
        return false;
    }
}

bool ConvertFromArray(Database* database, uint8_t* value, FieldType type, const Array& in)
{
    if (!database || !value ||
        (type.kind != reflect::PrimitiveTypeArray && type.kind != reflect::PrimitiveTypeReference)) {
        return false;
    }
    if (!in.IsValid()) {
        StoreLittleEndian(value, kNoObject);
        return true;
    }
    if (in.GetDatabase() != database) {
        return false;
    }
    StoreLittleEndian(value, in.GetItem());
    return true;
}

} // namespace zq::serialization
