// Textures and Images as reflected types and assets: fields, the fallback texture, render-target
// views, loading from databases and their script form.
#include "zq/asset/AssetCollection.h"
#include "zq/asset/AssetManager.h"
#include "zq/lua/lua.h"
#include "zq/script/LuaBinding.h"
#include "zq/script/ScriptContext.h"
#include "zq/serialization/Database.h"
#include "zq/vireo/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zq::vireo {
namespace {

using serialization::Database;
using serialization::FieldType;
using serialization::Object;

// Key -> member name of a type's own fields.
std::map<std::string, std::string> Fields(const reflect::Type* type)
{
    std::map<std::string, std::string> fields;
    for (const auto& [name, field] : type->GetFields()) {
        fields[field.mpKey] = field.mpName;
    }
    return fields;
}

void SetInt(const Object& object, const char* name, int32_t value, uint32_t kind = reflect::PrimitiveTypeInt32)
{
    uint8_t* field = object.SetField(name, FieldType(kind));
    ASSERT_NE(field, nullptr);
    std::memcpy(field, &value, 4);
}

class TextureAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reflect::TypeRegistry::Init();
        thalo::AssetManager::Init(true);
        mpManager = thalo::AssetManager::Get();
    }
    void TearDown() override
    {
        Texture::StaticType()->ReleaseDefaultAsset();
        thalo::AssetManager::DeInit();
        thalo::AssetManager::SetFileAccess({});
    }

    thalo::AssetManager* mpManager = nullptr;
};

TEST_F(TextureAssetTest, ReflectedFieldsUseThePersistedKeys)
{
    EXPECT_EQ(Texture::StaticType()->GetBase(), BaseTexture::StaticType());
    EXPECT_EQ(BaseTexture::StaticType()->GetBase(), thalo::Asset::StaticType());
    EXPECT_NE(Texture::StaticType()->GetAssetTypeIndex(), 0);
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(Fields(BaseTexture::StaticType()), (Map{{"filter_min", "m_FilterMin"},
                                                      {"filter_mag", "m_FilterMag"},
                                                      {"wrap_s", "m_WrapS"},
                                                      {"wrap_t", "m_WrapT"},
                                                      {"width", "m_Width"},
                                                      {"height", "m_Height"}}));
    EXPECT_EQ(Fields(Texture::StaticType()), (Map{{"mipmaps", "m_Mipmaps"}}));
    EXPECT_EQ(Fields(Image::StaticType()),
              (Map{{"data", "m_Data"}, {"format", "m_Format"}, {"width", "m_Width"}, {"height", "m_Height"}}));
    // The per-asset predicate reports whether the device resource exists.
    Texture texture;
    const auto& ready = BaseTexture::StaticType()->GetAssetReadyTest();
    ASSERT_TRUE(ready);
    EXPECT_FALSE(ready(&texture));
    texture.AddFlags(kTextureResourceCreated);
    EXPECT_TRUE(ready(&texture));
    // Databases can create Images through the type.
    EXPECT_TRUE(Image::StaticType()->CreateInstance());
}

TEST_F(TextureAssetTest, UnresolvedHandlesGiveTheZeroedEightByEightFallback)
{
    auto* fallback = static_cast<Texture*>(static_cast<thalo::Asset*>(Texture::StaticType()->GetDefaultAsset()));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(ResolveTexture(0), fallback);
    EXPECT_EQ(ResolveTexture(0x12345), fallback);
    ASSERT_EQ(fallback->GetHeldLevelCount(), 1);
    const Image& pixels = *fallback->m_Mipmaps[0];
    EXPECT_EQ(pixels.m_Format, ImageFormat::RGBA);
    EXPECT_EQ(pixels.m_Width, 8);
    ASSERT_EQ(pixels.m_Data.GetSize(), 8u * 8u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(pixels.m_Data.GetData(), pixels.m_Data.GetData() + 256), std::vector<uint8_t>(256));

    RenderTexture2D view(0, 1);
    EXPECT_EQ(view.GetTexture(), fallback);
    EXPECT_EQ(view.GetWidth(), 4);
    EXPECT_EQ(view.GetHeight(), 4);
}

TEST_F(TextureAssetTest, RenderTargetViewsHalveEachSideDownToOne)
{
    auto* texture = new Texture(100, 30, ImageFormat::RGBA, 0, 1);
    Ref<thalo::AssetCollection> collection = thalo::AssetCollection::Create("views", 0);
    const thalo::Handle_t handle =
        mpManager->AddAsset({}, {}, texture, Texture::StaticType(), collection.Get(), false, false);
    ASSERT_NE(handle, 0u);
    struct Case
    {
        int32_t mLevel, mWidth, mHeight;
    };
    for (const Case& c : {Case{0, 100, 30}, Case{3, 12, 3}, Case{6, 1, 1}, Case{1000000000, 1, 1}}) {
        RenderTexture2D view(handle, c.mLevel);
        EXPECT_EQ(view.GetTexture(), texture);
        EXPECT_EQ(view.GetWidth(), c.mWidth) << c.mLevel;
        EXPECT_EQ(view.GetHeight(), c.mHeight) << c.mLevel;
    }
}

// A database whose root's "default" is a "Texture" record with a two-level chain of Images.
Ref<Database> TextureDatabase()
{
    Ref<Database> db(new Database());
    db->AddEnum("ImageFormat", *reflect::GetEnum<ImageFormat>());
    db->AddEnum("TextureWrap", *reflect::GetEnum<TextureWrap>());
    serialization::Array levels = db->CreateArray(FieldType(reflect::PrimitiveTypeReference), 2);
    std::vector<uint8_t> pixels(4 * 4 * 4, 7);
    for (int32_t i = 0; i < 2; ++i) {
        const Object image = db->CreateObject();
        const int32_t side = 4 >> i;
        SetInt(image, "format", int32_t(ImageFormat::RGBA));
        SetInt(image, "width", side);
        SetInt(image, "height", side);
        SetInt(image, "data", db->AddBulkItem(pixels.data(), uint32_t(side * side * 4), false),
               reflect::PrimitiveTypeBulkItem);
        const int32_t item = image.GetItem();
        std::memcpy(levels.At(uint32_t(i)), &item, 4);
    }
    serialization::Struct shape = db->AddStruct("Texture");
    shape.AddField("width", FieldType(reflect::PrimitiveTypeInt32));
    shape.AddField("height", FieldType(reflect::PrimitiveTypeInt32));
    shape.AddField("mipmaps", FieldType(reflect::PrimitiveTypeArray));
    shape.AddField("wrap_s", FieldType(reflect::PrimitiveTypeInt32));
    const Object record = db->CreateStructObject(shape);
    SetInt(record, "width", 4);
    SetInt(record, "height", 4);
    SetInt(record, "mipmaps", levels.GetItem(), reflect::PrimitiveTypeArray);
    SetInt(record, "wrap_s", int32_t(TextureWrap::ClampToEdge));
    SetInt(db->GetRoot(), "default", record.GetItem(), reflect::PrimitiveTypeReference);
    return db;
}

TEST_F(TextureAssetTest, AssetLoadsReadTheImageChainOfATextureRecord)
{
    Ref<Database> texture = TextureDatabase();
    Ref<Database> other(new Database());
    SetInt(other->GetRoot(), "count", 3);
    thalo::AssetManager::SetFileAccess({[](const char*) { return true; },
                                        [texture, other](const char* path) -> Ref<Database> {
                                            return std::string(path) == "/t.sb" ? texture : other;
                                        }});
    Ref<thalo::AssetCollection> collection = thalo::AssetCollection::Create("textures", 0);
    const thalo::Handle_t handle = mpManager->LoadAsset<Texture>("/t.sb", collection.Get());
    ASSERT_NE(handle, 0u);
    auto* loaded = dynamic_cast<Texture*>(mpManager->GetAsset(handle));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetHeldLevelCount(), 2);
    EXPECT_EQ(loaded->GetMipCount(), 2);
    EXPECT_EQ(loaded->GetFormat(), ImageFormat::RGBA);
    EXPECT_EQ(loaded->m_Width, 4);
    EXPECT_EQ(loaded->m_WrapS, TextureWrap::ClampToEdge);
    EXPECT_EQ(loaded->mFileWidth, 4);
    ASSERT_TRUE(loaded->m_Mipmaps[1]);
    EXPECT_EQ(loaded->m_Mipmaps[1]->m_Width, 2);
    EXPECT_EQ(loaded->m_Mipmaps[1]->GetDirty().mWidth, 2);
    // A database that holds no texture is not taken for an empty one.
    EXPECT_EQ(mpManager->LoadAsset<Texture>("/other.sb", collection.Get()), 0u);
}

TEST_F(TextureAssetTest, DebugDescriptionNamesSizeFormatWrapsAndFilters)
{
    Texture texture(8, 4, ImageFormat::RGBA, 1, 1);
    EXPECT_EQ(DescribeTexture(texture, "/ui/icon.png"), "Texture: 8 x 4 RGBA (4 mips)\n"
                                                        "Path: /ui/icon.png\n"
                                                        "Wrap: S: Repeat,  T: Repeat\n"
                                                        "Filtering: Min: LinearMipmapNearest,  Mag: Linear");
}

TEST_F(TextureAssetTest, ScriptsSeeTexturesAndImagesWithTheirTypeNames)
{
    script::ScriptContext context;
    lua_State* state = context.GetState();
    Texture texture(2, 2, ImageFormat::RGBA, 0, 1);
    script::PushValue(state, static_cast<reflect::Value*>(&texture));
    lua_setglobal(state, "t");
    script::PushValue(state, texture.m_Mipmaps[0].Get());
    lua_setglobal(state, "i");
    const std::string code = "assert(t == t and tostring(t):find('Texture') and tostring(i):find('Image'))";
    EXPECT_TRUE(context.DoBuffer(code.data(), uint32_t(code.size()), "=test"));
    lua_pushnil(state);
    lua_setglobal(state, "t");
    lua_pushnil(state);
    lua_setglobal(state, "i");
    lua_gc(state, LUA_GCCOLLECT, 0);
}

} // namespace
} // namespace zq::vireo
