// Records of declarations, buffers and images written with the database writer and read back, also through a saved
// file.
#include "zq/vireo/GeometryRecords.h"
#include "zq/MemoryStream.h"
#include "zq/reflect/Enum.h"
#include "zq/vireo/DeviceCapabilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zq::vireo {
namespace {

using serialization::Database;
using serialization::FieldType;
using serialization::Object;

using U = VertexStreamUsage;
using E = VertexStreamElementType;

void SetInt(const Object& object, const char* name, int32_t value, uint32_t kind = reflect::PrimitiveTypeInt32)
{
    uint8_t* field = object.SetField(name, FieldType(kind));
    ASSERT_NE(field, nullptr);
    std::memcpy(field, &value, 4);
}

void SetFloat(const Object& object, const char* name, float value)
{
    uint8_t* field = object.SetField(name, FieldType(reflect::PrimitiveTypeFloat));
    ASSERT_NE(field, nullptr);
    std::memcpy(field, &value, 4);
}

void SetBulk(Database& db, const Object& object, const char* name, const void* bytes, uint32_t length)
{
    SetInt(object, name, db.AddBulkItem(bytes, length, false), reflect::PrimitiveTypeBulkItem);
}

// Saves and loads again, so records are also read from a real file image.
Ref<Database> RoundTrip(Database& db)
{
    std::vector<uint8_t> bytes(1 << 20);
    MemoryOutputStream out(bytes.data(), bytes.size());
    EXPECT_TRUE(db.Write(&out, false));
    bytes.resize(size_t(out.Tell()));
    MemoryInputStream in(bytes.data(), bytes.size());
    Ref<Database> loaded(new Database(&in, Database::kLoadRead, true));
    EXPECT_TRUE(loaded->IsLoaded());
    return loaded;
}

VertexDeclaration* Declaration()
{
    VertexStream streams[3];
    streams[0].mUsage = int32_t(U::Position);
    streams[0].mElementType = int32_t(E::S16);
    streams[0].mElementCount = 3;
    streams[0].mScaleBiasIndex = 0;
    streams[1].mUsage = int32_t(U::TexCoord);
    streams[1].mElementType = int32_t(E::U8);
    streams[1].mElementCount = 2;
    streams[1].mScaleBiasIndex = -1;
    streams[2].mUsage = int32_t(U::Color);
    streams[2].mElementType = int32_t(E::U8);
    streams[2].mElementCount = 4;
    streams[2].mBuffer = 1;
    return VertexDeclaration::Get(streams, 3, 4);
}

TEST(GeometryRecords, DeclarationsWrittenAndReadBackAreTheSameObject)
{
    Ref<Database> db(new Database());
    const Object record = db->CreateObject();
    VertexDeclaration* written = Declaration();
    WriteVertexDeclaration(*written, record);
    EXPECT_TRUE(db->FindStruct("VertexStream").IsValid());
    EXPECT_EQ(ReadVertexDeclaration(record),
              VertexDeclaration::GetWithLayout(written->GetStreams(), 3, written->GetStride(), 4, 0));
    EXPECT_EQ(ReadVertexDeclaration(record)->GetStream(2).GetBufferIndex(), 1);
    SetInt(db->GetRoot(), "decl", record.GetItem(), reflect::PrimitiveTypeReference);

    Ref<Database> loaded = RoundTrip(*db);
    Object again;
    ASSERT_TRUE(loaded->GetRoot().GetObjectField("decl", again));
    VertexDeclaration* read = ReadVertexDeclaration(again);
    EXPECT_EQ(read->GetStreamCount(), 3);
    EXPECT_EQ(read->GetStride(), written->GetStride());
    EXPECT_EQ(read->GetBonePaletteSize(), 4);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read->GetStream(i).mUsage, written->GetStream(i).mUsage);
        EXPECT_EQ(read->GetStream(i).mElementType, written->GetStream(i).mElementType);
        EXPECT_EQ(read->GetStream(i).mOffset, written->GetStream(i).mOffset);
    }

    // Without streams: no streams, the stored stride, no entries.
    const Object empty = db->CreateObject();
    SetInt(empty, "stride", 12);
    EXPECT_EQ(ReadVertexDeclaration(empty)->GetStreamCount(), 0);
    EXPECT_EQ(ReadVertexDeclaration(empty)->GetStride(), 12);
}

TEST(GeometryRecords, AStoredNameTheProgramLacksReadsAsMinusOne)
{
    Ref<Database> db(new Database());
    const serialization::EnumEntry usages[] = {{"Position", 0}, {"Sparkle", 1}};
    const serialization::Enum usage = db->AddEnum("VertexStreamUsage", usages, 2);
    serialization::Struct stream = db->AddStruct("VertexStream");
    stream.AddEnumField("usage", usage);
    stream.AddField("element_count", FieldType(reflect::PrimitiveTypeInt32));
    serialization::Array streams = db->CreateStructArray(stream, 2);
    const int32_t sparkle = 1;
    std::memcpy(streams.GetObject(1).FindField("usage"), &sparkle, 4);
    const Object record = db->CreateObject();
    SetInt(record, "streams", streams.GetItem(), reflect::PrimitiveTypeArray);
    VertexDeclaration* read = ReadVertexDeclaration(record);
    ASSERT_EQ(read->GetStreamCount(), 2);
    EXPECT_EQ(read->GetStream(0).mUsage, -1); // sorted first
    EXPECT_EQ(read->GetStream(1).mUsage, int32_t(U::Position));
}

TEST(GeometryRecords, VertexBuffersTakeTheirBytesAndScaleBiasEntries)
{
    Ref<Database> db(new Database());
    const Object declaration = db->CreateObject();
    WriteVertexDeclaration(*Declaration(), declaration);
    const Object record = db->CreateObject();
    SetInt(record, "vertex_declaration", declaration.GetItem(), reflect::PrimitiveTypeReference);
    const VertexDeclaration* layout = ReadVertexDeclaration(declaration);
    std::vector<uint8_t> vertices(size_t(layout->GetStride()) * 3 + 5, 0x42); // 5 stray bytes
    SetBulk(*db, record, "data", vertices.data(), uint32_t(vertices.size()));
    serialization::Array entries = db->CreateArray(FieldType(reflect::PrimitiveTypeReference), 1);
    const Object entry = db->CreateObject();
    const Object scale = db->CreateObject();
    SetFloat(scale, "x", 2.0f);
    SetFloat(scale, "w", 5.0f);
    SetInt(entry, "scale", scale.GetItem(), reflect::PrimitiveTypeReference);
    const int32_t entryItem = entry.GetItem();
    std::memcpy(entries.At(0), &entryItem, 4);
    SetInt(record, "scale_bias_entries", entries.GetItem(), reflect::PrimitiveTypeArray);

    Ref<Database> loaded = RoundTrip(*db);
    const Object stored = loaded->GetObject(record.GetItem());
    Ref<VertexBuffer> buffer = ReadVertexBuffer(stored);
    EXPECT_EQ(buffer->GetVertexDeclaration(), layout);
    // The stride is the last buffer run's (colour alone, 4 bytes); stray bytes make no vertex.
    const int32_t count = int32_t(vertices.size()) / layout->GetStride();
    EXPECT_EQ(buffer->GetVertexCount(), count);
    EXPECT_EQ(buffer->GetFlags(), uint32_t(kBufferDefaultFlags));
    ASSERT_NE(buffer->GetData()->GetScaleBiasTable(), nullptr);
    EXPECT_EQ(buffer->GetData()->GetScaleBiasTable()[0].mScale[0], 2.0f);
    EXPECT_EQ(buffer->GetData()->GetScaleBiasTable()[0].mScale[3], 5.0f);
    EXPECT_EQ(buffer->GetData()->GetScaleBiasTable()[0].mBias[0], 0.0f);
    EXPECT_EQ(buffer->GetData()->GetDirty().mCount, count);
}

TEST(GeometryRecords, IndexBuffersAndTheirTypes)
{
    Ref<Database> db(new Database());
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const Object plain = db->CreateObject();
    SetBulk(*db, plain, "data", indices, sizeof(indices));
    SetInt(plain, "count", 6);
    Ref<IndexBuffer> buffer = ReadIndexBuffer(plain);
    EXPECT_EQ(buffer->GetIndexType(), int32_t(E::U16));
    EXPECT_EQ(buffer->GetIndexCount(), 6);

    // "indextype" without the enum description cannot be mapped.
    const Object typed = db->CreateObject();
    SetInt(typed, "indextype", 3);
    EXPECT_EQ(ReadIndexBuffer(typed)->GetIndexType(), -1);
    EXPECT_EQ(ReadIndexBuffer(typed)->GetIndexCount(), -1); // no "count"
    EXPECT_TRUE(ReadIndexBuffer(typed)->Lock(kLockWrite, 0, 1)->IsEmpty());

    db->AddEnum("VertexStreamElementType", *reflect::GetEnum<VertexStreamElementType>());
    SetInt(typed, "indextype", int32_t(E::U32));
    EXPECT_EQ(ReadIndexBuffer(typed)->GetIndexType(), int32_t(E::U32));

    // A count beyond the bytes is cut to what they hold.
    const Object claims = db->CreateObject();
    SetBulk(*db, claims, "data", indices, sizeof(indices));
    SetInt(claims, "count", 1000000);
    EXPECT_EQ(ReadIndexBuffer(claims)->GetIndexCount(), 6);
}

TEST(GeometryRecords, ImagesWhoseSizesDisagreeWithTheirBytesAreRefused)
{
    Ref<Database> db(new Database());
    db->AddEnum("ImageFormat", *reflect::GetEnum<ImageFormat>());
    std::vector<uint8_t> pixels(4 * 4 * 4, 7);
    struct Case
    {
        int32_t mWidth, mHeight;
        uint32_t mBytes;
        bool mRead;
    };
    detail::WritableDeviceCapabilities().mMaxTextureDimension = 2048;
    for (const Case& c : {Case{4, 4, 64, true}, Case{4, 5, 64, false}, Case{-4, 4, 64, false}, Case{4096, 1, 64, false},
                          Case{0, 0, 0, true}}) {
        const Object record = db->CreateObject();
        SetInt(record, "format", int32_t(ImageFormat::RGBA), reflect::PrimitiveTypeInt32);
        SetInt(record, "width", c.mWidth);
        SetInt(record, "height", c.mHeight);
        SetBulk(*db, record, "data", pixels.data(), c.mBytes);
        Ref<Image> image = ReadImage(record);
        EXPECT_EQ(bool(image), c.mRead) << c.mWidth << "x" << c.mHeight;
        if (image) {
            EXPECT_EQ(image->m_Format, ImageFormat::RGBA);
            EXPECT_EQ(image->GetDirty().mWidth, c.mWidth);
        }
    }
    detail::WritableDeviceCapabilities() = DeviceCapabilities();
}

TEST(GeometryRecords, TexturesReadTheirImageChains)
{
    Ref<Database> db(new Database());
    db->AddEnum("ImageFormat", *reflect::GetEnum<ImageFormat>());
    db->AddEnum("TextureWrap", *reflect::GetEnum<TextureWrap>());
    serialization::Array levels = db->CreateArray(FieldType(reflect::PrimitiveTypeReference), 3);
    std::vector<uint8_t> pixels(8 * 8 * 4, 9);
    const int32_t sizes[3] = {8, 4, 64}; // the last level claims more pixels than it carries
    for (int32_t i = 0; i < 3; ++i) {
        const Object image = db->CreateObject();
        SetInt(image, "format", int32_t(ImageFormat::RGBA));
        SetInt(image, "width", sizes[i]);
        SetInt(image, "height", sizes[i]);
        SetBulk(*db, image, "data", pixels.data(), uint32_t(sizes[i] <= 8 ? sizes[i] * sizes[i] * 4 : 16));
        const int32_t item = image.GetItem();
        std::memcpy(levels.At(i), &item, 4);
    }
    const Object record = db->CreateObject();
    SetInt(record, "mipmaps", levels.GetItem(), reflect::PrimitiveTypeArray);
    SetInt(record, "width", 8);
    SetInt(record, "height", 8);
    SetInt(record, "wrap_s", int32_t(TextureWrap::ClampToEdge), reflect::PrimitiveTypeInt32);
    SetInt(record, "file_height", 100);

    std::unique_ptr<Texture> texture = ReadTexture(record, false);
    ASSERT_EQ(texture->GetHeldLevelCount(), 3);
    EXPECT_EQ(texture->GetMipCount(), 3);
    EXPECT_EQ(texture->GetFormat(), ImageFormat::RGBA);
    EXPECT_EQ(texture->m_WrapS, TextureWrap::ClampToEdge);
    EXPECT_EQ(texture->m_WrapT, TextureWrap::Repeat);
    EXPECT_EQ(texture->mFileWidth, 8);
    EXPECT_EQ(texture->mFileHeight, 100);
    ASSERT_TRUE(texture->m_Mipmaps[1]);
    EXPECT_EQ(texture->m_Mipmaps[1]->GetDirty().mWidth, 4);
    EXPECT_FALSE(texture->m_Mipmaps[2]); // refused: 64 x 64 pixels in 16 bytes
}

// One database holding a record of every kind under the root ("decl", "vb", "ib", "image").
Ref<Database> SampleDatabase()
{
    Ref<Database> db(new Database());
    db->AddEnum("ImageFormat", *reflect::GetEnum<ImageFormat>());
    const Object root = db->GetRoot();
    const Object declaration = db->CreateObject();
    WriteVertexDeclaration(*Declaration(), declaration);
    SetInt(root, "decl", declaration.GetItem(), reflect::PrimitiveTypeReference);

    const Object vb = db->CreateObject();
    SetInt(vb, "vertex_declaration", declaration.GetItem(), reflect::PrimitiveTypeReference);
    std::vector<uint8_t> vertices(48);
    for (size_t i = 0; i < vertices.size(); ++i) {
        vertices[i] = uint8_t(i * 7);
    }
    SetBulk(*db, vb, "data", vertices.data(), uint32_t(vertices.size()));
    SetInt(root, "vb", vb.GetItem(), reflect::PrimitiveTypeReference);

    const Object ib = db->CreateObject();
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    SetBulk(*db, ib, "data", indices, sizeof(indices));
    SetInt(ib, "count", 6);
    SetInt(ib, "indextype", int32_t(E::U16));
    SetInt(root, "ib", ib.GetItem(), reflect::PrimitiveTypeReference);

    const Object image = db->CreateObject();
    std::vector<uint8_t> pixels(2 * 3 * 4, 0x80);
    SetBulk(*db, image, "data", pixels.data(), uint32_t(pixels.size()));
    SetInt(image, "format", int32_t(ImageFormat::RGBA));
    SetInt(image, "width", 2);
    SetInt(image, "height", 3);
    SetInt(root, "image", image.GetItem(), reflect::PrimitiveTypeReference);
    return db;
}

TEST(GeometryRecords, EveryKindReadsBackFromOneSavedDatabase)
{
    Ref<Database> saved = SampleDatabase();
    Ref<Database> db = RoundTrip(*saved);
    Object record;
    Object declaration;
    ASSERT_TRUE(db->GetRoot().GetObjectField("decl", declaration));
    ASSERT_TRUE(db->GetRoot().GetObjectField("vb", record));
    EXPECT_EQ(ReadVertexBuffer(record)->GetVertexDeclaration(), ReadVertexDeclaration(declaration));
    // The reflected types read the same records.
    EXPECT_EQ(VertexDeclaration::StaticType()->mDbConstructor(nullptr, declaration).Get(),
              ReadVertexDeclaration(declaration));
    EXPECT_NE(VertexBuffer::StaticType()->mDbConstructor(nullptr, record), nullptr);
    ASSERT_TRUE(db->GetRoot().GetObjectField("ib", record));
    EXPECT_EQ(ReadIndexBuffer(record)->GetIndexCount(), 6);
    EXPECT_NE(IndexBuffer::StaticType()->mDbConstructor(nullptr, record), nullptr);
    ASSERT_TRUE(db->GetRoot().GetObjectField("image", record));
    Ref<Image> image = ReadImage(record);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->m_Height, 3);
    EXPECT_NE(Image::StaticType()->mDbConstructor(nullptr, record), nullptr);

    // Seeds for the records fuzz target: ZQ_WRITE_FUZZ_SEEDS=<folder> writes the database,
    // plain and compressed, with this writer.
    if (const char* folder = std::getenv("ZQ_WRITE_FUZZ_SEEDS")) {
        for (const bool compress : {false, true}) {
            std::vector<uint8_t> bytes(1 << 16);
            MemoryOutputStream out(bytes.data(), bytes.size());
            ASSERT_TRUE(saved->Write(&out, compress));
            const std::string path = std::string(folder) + (compress ? "/records.zbds" : "/records.sb");
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fwrite(bytes.data(), 1, size_t(out.Tell()), file);
            std::fclose(file);
        }
    }
}

} // namespace
} // namespace zq::vireo
