// Loads arbitrary bytes as a serialization database, reads everything reachable through the handles, then edits and
// rewrites it: whatever loads must be safe to read and edit, and must load again once written.
#include "zq/MemoryStream.h"
#include "zq/serialization/Database.h"

#include "FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace zq;
using namespace zq::serialization;

using zq::fuzz::Check;

// Touches bytes so a read outside the image shows under the address sanitizer.
volatile uint32_t gSink;
void Touch(const uint8_t* bytes, uint64_t size)
{
    if (bytes && size) {
        gSink = gSink + bytes[0] + bytes[size - 1];
    }
}

struct Walker
{
    Database& db;
    int budget = 4000;

    void Value(const uint8_t* value, uint64_t type, int depth)
    {
        const uint32_t kind = GetPackedType(type);
        Touch(value, db.GetTypeSize(FieldType(kind, GetPackedSubType(type))));
        if (depth <= 0 || --budget <= 0) {
            return;
        }
        if (IsTextType(kind)) {
            const char* text = db.GetSymbolText(LoadLittleEndian<uint16_t>(value));
            Touch(reinterpret_cast<const uint8_t*>(text),
                  text ? db.GetSymbolLength(LoadLittleEndian<uint16_t>(value)) + 1 : 0);
        } else if (kind == reflect::PrimitiveTypeReference) {
            ObjectAt(db.GetObject(LoadLittleEndian<int32_t>(value)), depth - 1);
            ArrayAt(db.GetArray(LoadLittleEndian<int32_t>(value)), depth - 1);
        } else if (kind == reflect::PrimitiveTypeArray) {
            ArrayAt(db.GetArray(LoadLittleEndian<int32_t>(value)), depth - 1);
        } else if (kind == reflect::PrimitiveTypeBulkItem) {
            const BulkItemBytes item = db.GetBulkItemBytes(LoadLittleEndian<int32_t>(value));
            Touch(item.data, item.length);
        }
    }

    void ObjectAt(const Object& object, int depth)
    {
        if (!object.IsValid() || depth <= 0) {
            return;
        }
        const uint32_t count = object.GetFieldCount();
        for (uint32_t i = 0; i < count && budget > 0; ++i) {
            const Field field = object.GetField(i);
            const char* name = field.GetName();
            if (!name) {
                continue;
            }
            const uint8_t* value = object.FindField(name);
            if (value) {
                Value(value, object.GetFieldType(name), depth);
            }
            Object inner;
            if (object.GetObjectField(name, inner)) {
                ObjectAt(inner, depth - 1);
            }
        }
    }

    void ArrayAt(const Array& array, int depth)
    {
        if (!array.IsValid() || depth <= 0) {
            return;
        }
        const uint32_t size = array.Size();
        for (uint32_t i = 0; i < size && budget > 0; ++i) {
            Value(array.At(i), array.GetElementType(), depth);
            ObjectAt(array.GetObject(i), depth - 1);
            (void)array.GetString(i);
        }
    }
};

Ref<Database> Load(const uint8_t* data, size_t size, bool verify)
{
    Ref<MemoryInputStream> stream(new MemoryInputStream(data, size));
    return Ref<Database>(new Database(stream.Get(), 0, verify));
}

ByteVector Write(Database& db)
{
    SharedByteBuffer buffer;
    {
        MemoryBufferStream stream(buffer);
        Check(db.Write(&stream, false));
    }
    return *buffer.Get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)Load(data, size, true);
    Ref<Database> db = Load(data, size, false);
    if (!db->IsLoaded()) {
        return 0;
    }
    Walker walker{*db};
    walker.ObjectAt(db->GetRoot(), 6);
    for (uint32_t i = 0; i < db->GetStructCount() && i < 64; ++i) {
        const Struct type = db->GetStruct(static_cast<int32_t>(i));
        for (uint32_t f = 0; f < type.GetFieldCount(); ++f) {
            (void)type.GetField(f).GetName();
        }
    }
    for (uint32_t i = 0; i < db->GetEnumCount() && i < 64; ++i) {
        walker.ArrayAt(db->GetEnum(static_cast<int32_t>(i)).GetValueNames(), 1);
    }

    // What loaded must survive a rewrite, and edits on top of it.
    const ByteVector image = Write(*db);
    Check(Load(image.data(), image.size(), true)->IsLoaded());
    uint8_t* added = db->GetRoot().SetField("fuzz", reflect::PrimitiveTypeInt32);
    if (added) { // null when the root would outgrow 65,535 bytes
        StoreLittleEndian(added, int32_t(1));
    }
    if (db->GetStructCount() != 0) {
        (void)db->GetStruct(0).AddField("fuzzField", reflect::PrimitiveTypeReference);
    }
    const ByteVector edited = Write(*db);
    Ref<Database> again = Load(edited.data(), edited.size(), true);
    Check(again->IsLoaded());
    if (again->IsLoaded()) {
        Walker{*again}.ObjectAt(again->GetRoot(), 6);
    }
    Check(!added || LoadLittleEndian<int32_t>(again->GetRoot().FindField("fuzz")) == 1);
    return 0;
}
