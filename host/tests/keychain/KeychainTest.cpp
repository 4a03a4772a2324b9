// The keychain stand-in: item statuses, the owner-only store file and its damaged forms.
#include "keychain/Keychain.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace host::keychain {
namespace {

class KeychainStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "keychain-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = root + "/Keychains";
        SetStoreFolder(folder);
    }
    void TearDown() override
    {
        SetStoreFolder("");
        std::filesystem::remove_all(root);
    }
    static mode_t Mode(const std::string& path)
    {
        struct stat info
        {
        };
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }
    std::string root, folder;
};

TEST_F(KeychainStore, ItemsAreKeptPerGroupAndIdentifierWithThePlatformStatuses)
{
    const ItemQuery plain{"", "id"}, grouped{"group", "id"};
    Bytes data;
    EXPECT_EQ(ItemCopy(plain, &data), kStatusItemNotFound);
    EXPECT_EQ(ItemUpdate(plain, {1}), kStatusItemNotFound);
    EXPECT_EQ(ItemAdd(plain, {1, 2}), kStatusSuccess);
    EXPECT_EQ(ItemAdd(plain, {9}), kStatusDuplicateItem);
    EXPECT_EQ(ItemExists(grouped), kStatusItemNotFound);
    EXPECT_EQ(ItemAdd(grouped, {3}), kStatusSuccess);
    EXPECT_EQ(ItemUpdate(plain, {4, 5, 6}), kStatusSuccess);
    ASSERT_EQ(ItemCopy(plain, &data), kStatusSuccess);
    EXPECT_EQ(data, (Bytes{4, 5, 6}));
    ASSERT_EQ(ItemCopy(grouped, &data), kStatusSuccess);
    EXPECT_EQ(data, (Bytes{3}));
    EXPECT_EQ(ItemDelete(plain), kStatusSuccess);
    EXPECT_EQ(ItemDelete(plain), kStatusItemNotFound);
    EXPECT_EQ(ItemExists(grouped), kStatusSuccess);

    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(folder + "/" + kStoreFileName), 0600u);
}

TEST_F(KeychainStore, DamagedStoreFilesAreRefusedNotGuessed)
{
    const Bytes good = EncodeItems({{"g", "id", {7, 8}}});
    std::vector<Item> items;
    ASSERT_TRUE(DecodeItems(good.data(), good.size(), &items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].data, (Bytes{7, 8}));

    Bytes wrongMagic = good, hugeCount = good, longField = good, trailing = good;
    wrongMagic[0] = 'X';
    hugeCount[7] = 0x7f;
    longField[8] = 0xff;
    trailing.push_back(0);
    for (const Bytes& bad : {wrongMagic, hugeCount, longField, trailing, Bytes(good.begin(), good.end() - 1)}) {
        EXPECT_FALSE(DecodeItems(bad.data(), bad.size(), &items));
        EXPECT_TRUE(items.empty());
    }

    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + kStoreFileName, std::ios::binary) << "garbage";
    Bytes data;
    EXPECT_EQ(ItemCopy({"", "id"}, &data), kStatusDecode);
    EXPECT_EQ(ItemAdd({"", "id"}, {1}), kStatusDecode) << "a damaged store is not overwritten";
}

} // namespace
} // namespace host::keychain
