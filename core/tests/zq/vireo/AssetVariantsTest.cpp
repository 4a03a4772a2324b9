// Tests for the asset-variant list and the native-path lookup through its folder variants.
#include "zq/vireo/AssetVariants.h"

#include "../TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using zq::test::WriteFile;
namespace fs = std::filesystem;

class AssetVariantsTest : public ::testing::Test
{
protected:
    void SetUp() override { zq::vireo::ClearAssetVariants(); }
    void TearDown() override { zq::vireo::ClearAssetVariants(); }

    zq::test::TempFolder mDir;
};

TEST_F(AssetVariantsTest, TheListKeepsOrderAndIgnoresEmptyNames)
{
    zq::vireo::AppendAssetVariant("texture_etc");
    zq::vireo::AppendAssetVariant("");
    zq::vireo::AppendAssetVariant("texture_pvrtc");
    const std::vector<zq::String> expected = {"texture_etc", "texture_pvrtc"};
    EXPECT_EQ(zq::vireo::GetAssetVariants(), expected);
    zq::vireo::ClearAssetVariants();
    EXPECT_TRUE(zq::vireo::GetAssetVariants().empty());
}

TEST_F(AssetVariantsTest, NativePathsTryTheVariantFoldersOfAPublishedSegmentLastFirst)
{
    fs::create_directories((mDir / "published.texture_etc/ui").c_str());
    fs::create_directories((mDir / "published.texture_pvrtc/ui").c_str());
    fs::create_directories((mDir / "published/ui").c_str());
    WriteFile(mDir / "published.texture_etc/ui/a.png", "");
    WriteFile(mDir / "published.texture_pvrtc/ui/a.png", "");
    WriteFile(mDir / "published.texture_etc/ui/b.png", "");
    WriteFile(mDir / "published/ui/plain.png", "");
    zq::vireo::AppendAssetVariant("texture_etc");
    zq::vireo::AppendAssetVariant("texture_pvrtc");
    zq::vireo::AppendAssetVariant("2x");

    const zq::String dir = mDir.Path();
    struct Case
    {
        zq::String mPath;
        zq::String mResolved;
    };
    const Case cases[] = {
        // Virtual paths come back unchanged.
        {"/published/ui/a.png", "/published/ui/a.png"},
        // An existing device path is itself.
        {"@" + dir + "/published/ui/plain.png", dir + "/published/ui/plain.png"},
        // The last variant that has the file wins; "2x" has none.
        {"@" + dir + "/published/ui/a.png", dir + "/published.texture_pvrtc/ui/a.png"},
        {"@" + dir + "/published/ui/b.png", dir + "/published.texture_etc/ui/b.png"},
        // Nowhere: the device path as given.
        {"@" + dir + "/published/ui/none.png", dir + "/published/ui/none.png"},
        // "published" must be a whole segment.
        {"@" + dir + "/publishedx/ui/a.png", dir + "/publishedx/ui/a.png"},
        {"@published/ui/a.png", "published/ui/a.png"},
        {"@", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zq::ResolveNativePath(c.mPath), c.mResolved) << c.mPath.c_str();
    }
}

} // namespace
