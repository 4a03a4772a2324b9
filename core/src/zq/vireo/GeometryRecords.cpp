// Database records of vertex declarations, vertex and index buffers and images.
#include "zq/vireo/GeometryRecords.h"

#include "zq/reflect/Enum.h"
#include "zq/vireo/DeviceCapabilities.h"

#include <cstring>
#include <vector>

namespace zq::vireo {
namespace {

using serialization::Array;
using serialization::Database;
using serialization::FieldType;
using serialization::Object;

uint32_t KindOf(const Object& record, const char* name)
{
    return static_cast<uint32_t>(record.GetFieldType(name) & 0xFFFFFFFFu);
}

int32_t ReadInt(const Object& record, const char* name, int32_t fallback)
{
    return record.HasField(name) ? record.GetInt32(name) : fallback;
}

float ReadFloat(const Object& record, const char* name)
{
    const uint8_t* value = record.FindField(name);
    if (value == nullptr) {
        return 0.0f;
    }
    switch (KindOf(record, name)) {
    case reflect::PrimitiveTypeFloat: {
        float f;
        std::memcpy(&f, value, 4);
        return f;
    }
    case reflect::PrimitiveTypeDouble: {
        double d;
        std::memcpy(&d, value, 8);
        return static_cast<float>(d);
    }
    default:
        return static_cast<float>(record.GetInt32(name));
    }
}

// A stored enum number mapped by member name onto the program's enumeration, when the
// database describes the enum; -1 for a name the program lacks.
int32_t MapEnum(const Object& record, const char* enumName, reflect::Enum* program, int32_t stored)
{
    Database* database = record.GetDatabase();
    const serialization::Enum described = database->FindEnum(enumName);
    if (!described.IsValid()) {
        return stored;
    }
    const Array names = described.GetValueNames();
    if (!names.IsValid() || stored < 0 || uint32_t(stored) >= names.Size()) {
        return -1;
    }
    return program->GetValueByName(names.GetString(stored));
}

CompressedBuffer ReadBulk(const Object& record, const char* name)
{
    const uint8_t* value = record.FindField(name);
    if (value == nullptr || KindOf(record, name) != reflect::PrimitiveTypeBulkItem) {
        return CompressedBuffer();
    }
    int32_t index;
    std::memcpy(&index, value, 4);
    return record.GetDatabase()->GetBulkData(index);
}

} // namespace

VertexDeclaration* ReadVertexDeclaration(const Object& record)
{
    std::vector<VertexStream> streams;
    Array array;
    if (record.GetArrayField("streams", array) && array.IsValid()) {
        // A stored count is only trusted up to what the array holds.
        const uint32_t count = std::min<uint32_t>(array.Size(), 4096);
        for (uint32_t i = 0; i < count; ++i) {
            const Object element = array.GetObject(i);
            VertexStream s;
            s.mUsage =
                MapEnum(element, "VertexStreamUsage", reflect::GetEnum<VertexStreamUsage>(), element.GetInt32("usage"));
            s.mElementType = MapEnum(element, "VertexStreamElementType", reflect::GetEnum<VertexStreamElementType>(),
                                     element.GetInt32("element_type"));
            s.mBuffer = 0;
            s.mIndex = element.GetInt32("index");
            s.mElementCount = element.GetInt32("element_count");
            s.mScaleBiasIndex = element.GetInt32("scale_bias_index");
            s.mOffset = element.GetInt32("offset");
            s.mBuffer = static_cast<uint32_t>(element.GetInt32("vb_index")) & VertexStream::kBufferIndexMask;
            streams.push_back(s);
        }
    }
    return VertexDeclaration::GetWithLayout(streams.data(), static_cast<int32_t>(streams.size()),
                                            record.GetInt32("stride"), record.GetInt32("bonePaletteSize"), 0);
}

void WriteVertexDeclaration(const VertexDeclaration& declaration, const Object& record)
{
    Database* database = record.GetDatabase();
    serialization::Struct stream = database->FindStruct("VertexStream");
    if (!stream.IsValid()) {
        const serialization::Enum usage =
            database->AddEnum("VertexStreamUsage", *reflect::GetEnum<VertexStreamUsage>());
        const serialization::Enum type =
            database->AddEnum("VertexStreamElementType", *reflect::GetEnum<VertexStreamElementType>());
        stream = database->AddStruct("VertexStream");
        stream.AddEnumField("usage", usage);
        stream.AddEnumField("element_type", type);
        for (const char* name : {"index", "element_count", "scale_bias_index", "offset", "vb_index"}) {
            stream.AddField(name, FieldType(reflect::PrimitiveTypeInt32));
        }
    }
    auto setInt = [](const Object& object, const char* name, int32_t value) {
        if (uint8_t* field = object.SetField(name, FieldType(reflect::PrimitiveTypeInt32))) {
            std::memcpy(field, &value, 4);
        }
    };
    setInt(record, "bonePaletteSize", declaration.GetBonePaletteSize());
    setInt(record, "stride", declaration.GetStride());
    const uint32_t count = static_cast<uint32_t>(declaration.GetStreamCount());
    Array array = database->CreateStructArray(stream, count);
    const serialization::Enum usageEnum = database->FindEnum("VertexStreamUsage");
    const serialization::Enum typeEnum = database->FindEnum("VertexStreamElementType");
    for (uint32_t i = 0; i < count; ++i) {
        const VertexStream& s = declaration.GetStream(int32_t(i));
        const Object element = array.GetObject(i);
        // Enum fields hold the stored value: the position of the member's name.
        const char* usageName = reflect::GetEnum<VertexStreamUsage>()->GetValueName(s.mUsage);
        const char* typeName = reflect::GetEnum<VertexStreamElementType>()->GetValueName(s.mElementType);
        const int32_t usage = usageName ? usageEnum.FindValue(usageName) : -1;
        const int32_t type = typeName ? typeEnum.FindValue(typeName) : -1;
        std::memcpy(element.FindField("usage"), &usage, 4);
        std::memcpy(element.FindField("element_type"), &type, 4);
        setInt(element, "index", s.mIndex);
        setInt(element, "element_count", s.mElementCount);
        setInt(element, "scale_bias_index", s.mScaleBiasIndex);
        setInt(element, "offset", s.mOffset);
        setInt(element, "vb_index", s.GetBufferIndex());
    }
    if (uint8_t* field = record.SetField("streams", FieldType(reflect::PrimitiveTypeArray))) {
        const int32_t item = array.GetItem();
        std::memcpy(field, &item, 4);
    }
}

Ref<VertexBuffer> ReadVertexBuffer(const Object& record)
{
    Object declarationRecord;
    const VertexDeclaration* declaration = nullptr;
    if (record.GetObjectField("vertex_declaration", declarationRecord) && declarationRecord.IsValid()) {
        declaration = ReadVertexDeclaration(declarationRecord);
    }
    // A negative stride from a record describes no vertex.
    if (declaration != nullptr && declaration->GetStride() < 0) {
        declaration = nullptr;
    }
    Ref<VertexBuffer> buffer(new VertexBuffer(declaration, ReadBulk(record, "data"), 0));
    VertexBufferData* data = buffer->GetData();
    Array entries;
    if (declaration == nullptr || data->GetScaleBiasTable() == nullptr ||
        !record.GetArrayField("scale_bias_entries", entries)) {
        return buffer;
    }
    for (int32_t i = 0; i < declaration->GetStreamCount(); ++i) {
        const int32_t n = declaration->GetStream(i).mScaleBiasIndex;
        if (n < 0 || n >= data->GetScaleBiasTableSize() || uint32_t(n) >= entries.Size()) {
            continue;
        }
        const Object entry = entries.GetObject(n);
        Object scale;
        Object bias;
        ScaleBias& out = data->GetScaleBiasTable()[n];
        const char* lanes[4] = {"x", "y", "z", "w"};
        if (entry.GetObjectField("scale", scale)) {
            for (int lane = 0; lane < 4; ++lane) {
                out.mScale[lane] = ReadFloat(scale, lanes[lane]);
            }
        }
        if (entry.GetObjectField("bias", bias)) {
            for (int lane = 0; lane < 4; ++lane) {
                out.mBias[lane] = ReadFloat(bias, lanes[lane]);
            }
        }
    }
    return buffer;
}

Ref<IndexBuffer> ReadIndexBuffer(const Object& record)
{
    const CompressedBuffer bytes = ReadBulk(record, "data");
    const int32_t count = ReadInt(record, "count", -1);
    int32_t type = static_cast<int32_t>(VertexStreamElementType::U16);
    if (record.HasField("indextype")) {
        const serialization::Enum described = record.GetDatabase()->FindEnum("VertexStreamElementType");
        type = described.IsValid() ? MapEnum(record, "VertexStreamElementType",
                                             reflect::GetEnum<VertexStreamElementType>(), record.GetInt32("indextype"))
                                   : -1;
    }
    return IndexBuffer::CreateFromData(count, type, bytes);
}

Ref<Image> ReadImage(const Object& record)
{
    Ref<Image> image(new Image());
    image->m_Data = ReadBulk(record, "data");
    const int32_t format = record.HasField("format") ? MapEnum(record, "ImageFormat", reflect::GetEnum<ImageFormat>(),
                                                               record.GetInt32("format"))
                                                     : 0;
    image->m_Format = static_cast<ImageFormat>(format);
    image->m_Width = record.GetInt32("width");
    image->m_Height = record.GetInt32("height");
    const int32_t maximum = GetDeviceCapabilities().mMaxTextureDimension;
    if (image->m_Width < 0 || image->m_Height < 0 || format < 0 || format >= kImageFormatCount ||
        (maximum > 0 && (image->m_Width > maximum || image->m_Height > maximum)) || !image->HasCompleteData()) {
        return nullptr;
    }
    image->MarkAllDirty();
    return image;
}

std::unique_ptr<Texture> ReadTexture(const Object& record, bool upload)
{
    auto texture = std::make_unique<Texture>();
    Array levels;
    if (record.GetArrayField("mipmaps", levels) && levels.IsValid()) {
        // No chain is deeper than a side of 2^31 halves; more levels are not trusted.
        const uint32_t count = std::min<uint32_t>(levels.Size(), 32);
        for (uint32_t i = 0; i < count; ++i) {
            const Object level = levels.GetObject(i);
            texture->m_Mipmaps.push_back(level.IsValid() ? ReadImage(level) : nullptr);
        }
    }
    texture->m_Width = record.GetInt32("width");
    texture->m_Height = record.GetInt32("height");
    auto readEnum = [&](const char* field, const char* enumName, reflect::Enum* program, int32_t fallback) {
        if (!record.HasField(field)) {
            return fallback;
        }
        const int32_t value = MapEnum(record, enumName, program, record.GetInt32(field));
        return program->GetValueName(value) != nullptr ? value : fallback;
    };
    texture->m_FilterMin = static_cast<TextureFilter>(
        readEnum("filter_min", "TextureFilter", reflect::GetEnum<TextureFilter>(), int32_t(texture->m_FilterMin)));
    texture->m_FilterMag = static_cast<TextureFilter>(
        readEnum("filter_mag", "TextureFilter", reflect::GetEnum<TextureFilter>(), int32_t(texture->m_FilterMag)));
    texture->m_WrapS = static_cast<TextureWrap>(
        readEnum("wrap_s", "TextureWrap", reflect::GetEnum<TextureWrap>(), int32_t(texture->m_WrapS)));
    texture->m_WrapT = static_cast<TextureWrap>(
        readEnum("wrap_t", "TextureWrap", reflect::GetEnum<TextureWrap>(), int32_t(texture->m_WrapT)));
    // Post-read: the mip count is the number of levels read; the file size defaults to the size.
    texture->mMipCount = texture->GetHeldLevelCount();
    texture->mFileWidth = ReadInt(record, "file_width", texture->m_Width);
    texture->mFileHeight = ReadInt(record, "file_height", texture->m_Height);
    // Read hook.
    if (!texture->m_Mipmaps.empty() && texture->m_Mipmaps[0]) {
        texture->mFormat = texture->m_Mipmaps[0]->m_Format;
    }
    for (const Ref<Image>& image : texture->m_Mipmaps) {
        if (image) {
            image->MarkAllDirty();
        }
    }
    texture->UpdateSampler();
    if (upload) {
        texture->Update();
    }
    return texture;
}

} // namespace zq::vireo
