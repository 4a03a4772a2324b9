// Tests of the live-edit bridge handler: lookup, property paths, conversions, validators and replies.
#include "zq/asset/AssetBridgeHandler.h"
#include "zq/asset/AssetManager.h"

#include "../reflect/ReflectTestTypes.h"

#include <gtest/gtest.h>

namespace zq::thalo::test {

using namespace assetbridge;

struct EditableAsset : Asset
{
    ZQ_REFLECT_CLASS(EditableAsset, Asset)
    int32_t m_Count = 0;
    uint32_t m_Mask = 0;
    float m_Scale = 0.f;
    reflect::Vector<int32_t> m_Values;
};

ZQ_REFLECT_DEFINE(EditableAsset, "BridgeEditableAsset")
{
    type.SetAssetType(0);
    ZQ_FIELD(m_Count, "Count");
    ZQ_FIELD(m_Mask, "Mask");
    ZQ_FIELD(m_Scale, "Scale");
    ZQ_FIELD(m_Values, "Values");
}

class AssetBridgeHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reflect::test::ReflectTest::EnsureRegistry();
        AssetManager::Init(true);
        Register();
        mAsset = new EditableAsset();
        mAsset->m_Values = {1, 2, 3};
        mHandle = AssetManager::Get()->AddAsset("/db/edit.sb", {}, mAsset, nullptr, nullptr, false, false);
        AddDatabase("/db/edit.sb");
    }
    void TearDown() override
    {
        Unregister();
        AssetManager::DeInit();
    }

    static AssetSetValueRequest Request(const char* path, int32_t valueType)
    {
        AssetSetValueRequest request;
        request.mDatabase = "/db/edit.sb";
        request.mPropertyPath = path;
        request.mValueType = valueType;
        return request;
    }

    EditableAsset* mAsset = nullptr;
    Handle_t mHandle = 0;
};

TEST_F(AssetBridgeHandlerTest, StoresConvertedValuesAndAcks)
{
    int notified = 0;
    void* changed = nullptr;
    std::string changedPath;
    AddSubscription("/db/edit.sb", {[](Handle_t, const std::string&) { return true; },
                                    [&](Handle_t h, const std::string& path, void* field) {
                                        EXPECT_EQ(h, mHandle);
                                        changedPath = path;
                                        changed = field;
                                        ++notified;
                                    }});
    AssetSetValueRequest scale = Request("default/Scale", reflect::PrimitiveTypeFloat);
    scale.mFloats[0] = 2.5f;
    AssetSetValueReply reply = HandleSetValue(scale);
    EXPECT_EQ(reply.mName, "core.assetmanager.Ack");
    EXPECT_EQ(mAsset->m_Scale, 2.5f);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(changed, &mAsset->m_Scale);
    EXPECT_EQ(changedPath, "default/Scale");

    AssetSetValueRequest mask = Request("default/m_Mask", reflect::PrimitiveTypeFloat);
    mask.mFloats[0] = 7.9f; // truncated toward zero
    EXPECT_EQ(HandleSetValue(mask).mName, "core.assetmanager.Ack");
    EXPECT_EQ(mAsset->m_Mask, 7u);
    AssetSetValueRequest element = Request("default/m_Values/2", reflect::PrimitiveTypeInt32);
    element.mInt = -4;
    EXPECT_EQ(HandleSetValue(element).mName, "core.assetmanager.Ack");
    EXPECT_EQ(mAsset->m_Values[2], -4);
    EXPECT_EQ(changed, &mAsset->m_Values[2]);
    EXPECT_EQ(notified, 3);
}

TEST_F(AssetBridgeHandlerTest, RefusalsAnswerNakWithTheirErrors)
{
    struct Case
    {
        const char* database;
        const char* path;
        int32_t type;
        const char* error;
    } cases[] = {
        {"/db/other.sb", "default/Count", reflect::PrimitiveTypeInt32,
         "Could not find a database asset registered under the path \"/db/other.sb\"."},
        {"/db/edit.sb", "default", reflect::PrimitiveTypeInt32,
         "Property path \"default\" must have at least 2 path parts (separated by \"/\") with the first path "
         "starting with \"default\"."},
        {"/db/edit.sb", "default2/Count", reflect::PrimitiveTypeInt32,
         "Property path \"default2/Count\" must have at least 2 path parts (separated by \"/\") with the first path "
         "starting with \"default\"."},
        {"/db/edit.sb", "default/m_Values/3/x", reflect::PrimitiveTypeInt32,
         "The path part \"3/x\" could not be found in the full path \"default/m_Values/3/x\"."},
        {"/db/edit.sb", "default/Nope", reflect::PrimitiveTypeInt32,
         "The path part \"Nope\" could not be found in the full path \"default/Nope\"."},
        {"/db/edit.sb", "default/Scale", reflect::PrimitiveTypeFloat2,
         "Could not set value; value provided was of type \"PrimitiveTypeFloat2\", which is either not supported or "
         "does not match the actual type \"PrimitiveTypeFloat\"."},
    };
    for (const Case& c : cases) {
        AssetSetValueRequest request = Request(c.path, c.type);
        request.mDatabase = c.database;
        request.mInt = 9;
        AssetSetValueReply reply = HandleSetValue(request);
        EXPECT_EQ(reply.mName, "core.assetmanager.Nak") << c.path;
        EXPECT_EQ(reply.mError, c.error);
    }
    EXPECT_EQ(mAsset->m_Scale, 0.f);
    EXPECT_EQ(mAsset->m_Count, 0);

    AddSubscription("/db/edit.sb", {[](Handle_t, const std::string&) { return false; }, nullptr});
    AssetSetValueReply rejected = HandleSetValue(Request("default/Count", reflect::PrimitiveTypeInt32));
    EXPECT_EQ(rejected.mError,
              "Live editing of the property path \"default/Count\" in \"/db/edit.sb\" has been rejected.");

    Unregister();
    EXPECT_EQ(HandleSetValue(Request("default/Count", reflect::PrimitiveTypeInt32)).mError,
              "The Thalo Bridge has not been initialised.");
}

} // namespace zq::thalo::test
