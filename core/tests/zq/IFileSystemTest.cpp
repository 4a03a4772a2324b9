// Tests for the shared tree walks, moves and copies of file systems, run over the POSIX file system.
#include "zq/IFileSystem.h"

#include "TempFolder.h"
#include "zq/MemoryStream.h"
#include "zq/PosixFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

using zq::test::ReadFile;
using zq::test::WriteFile;
namespace fs = std::filesystem;

// Every file below `root`, relative, sorted; directories end with '/'.
std::vector<std::string> Tree(std::string_view root)
{
    std::vector<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(root))) {
        entries.push_back(fs::relative(e.path(), fs::path(root)).string() +
                          (e.is_directory() && !e.is_symlink() ? "/" : ""));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

class FileSystemComposites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(mDir / "tree/sub/deeper");
        fs::create_directories(mDir / "tree/empty");
        WriteFile(mDir / "tree/top.txt", "top");
        WriteFile(mDir / "tree/sub/mid.txt", "mid");
        WriteFile(mDir / "tree/sub/deeper/low.txt", "low");
    }

    zq::test::TempFolder mDir;
    zq::Ref<zq::PosixFileSystem> mFs = zq::MakeRef<zq::PosixFileSystem>();
};

TEST_F(FileSystemComposites, ForEachDirectoryReportsOnlyDirectoryNames)
{
    std::vector<std::string> names;
    mFs->ForEachDirectory(mDir / "tree", [&](const zq::String& n) { names.emplace_back(n.c_str()); });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty", "sub"}));
    names.clear();
    mFs->ForEachDirectory(mDir / "tree/sub/deeper", [&](const zq::String& n) { names.emplace_back(n.c_str()); });
    EXPECT_TRUE(names.empty());
}

TEST_F(FileSystemComposites, DeletesRemoveEveryFileAndKeepEveryDirectory)
{
    mFs->DeleteAllFiles(mDir / "tree");
    EXPECT_EQ(Tree(mDir / "tree"), (std::vector<std::string>{"empty/", "sub/", "sub/deeper/"}));

    WriteFile(mDir / "tree/sub/again.txt", "x");
    mFs->DeleteRecursively(mDir / "tree", 0);
    EXPECT_EQ(Tree(mDir / "tree"), (std::vector<std::string>{"empty/", "sub/", "sub/deeper/"}));

    mFs->DeleteRecursively(mDir / "missing", 0);
    EXPECT_FALSE(fs::exists(mDir / "missing"));
    mFs->DeleteRecursively(mDir / "missing", zq::kDeleteKeepDirectory);
    EXPECT_TRUE(fs::is_directory(mDir / "missing"));
}

TEST_F(FileSystemComposites, TreeDeletesRemoveSymbolicLinksWithoutReachingThroughThem)
{
    fs::create_directory(mDir / "outside");
    WriteFile(mDir / "outside/precious.txt", "keep me");
    fs::create_directory_symlink(mDir / "outside", mDir / "tree/sub/link");
    fs::create_directory_symlink(mDir / "tree", mDir / "tree/sub/loop"); // a cycle must not recurse forever

    mFs->DeleteRecursively(mDir / "tree", zq::kDeleteKeepDirectory);
    EXPECT_EQ(ReadFile(mDir / "outside/precious.txt"), "keep me");
    EXPECT_EQ(Tree(mDir / "tree"), (std::vector<std::string>{"empty/", "sub/", "sub/deeper/"}));
}

TEST_F(FileSystemComposites, MoveFilesCreatesSubdirectoriesAsItMeetsThem)
{
    fs::create_directory(mDir / "dest");
    mFs->MoveFiles(mDir / "tree", mDir / "dest");
    EXPECT_EQ(Tree(mDir / "dest"), (std::vector<std::string>{"empty/", "sub/", "sub/deeper/", "sub/deeper/low.txt",
                                                             "sub/mid.txt", "top.txt"}));
    EXPECT_EQ(ReadFile(mDir / "dest/sub/deeper/low.txt"), "low");
    EXPECT_EQ(Tree(mDir / "tree"), (std::vector<std::string>{"empty/", "sub/", "sub/deeper/"}));
}

TEST_F(FileSystemComposites, SharedMoveCopiesThenDeletesAndFailsWithoutTouchingAnything)
{
    zq::IFileSystem& base = *mFs;
    EXPECT_TRUE(base.IFileSystem::Move(mDir / "tree/top.txt", mDir / "moved.txt"));
    EXPECT_EQ(ReadFile(mDir / "moved.txt"), "top");
    EXPECT_FALSE(fs::exists(mDir / "tree/top.txt"));

    EXPECT_FALSE(base.IFileSystem::Move(mDir / "missing", mDir / "nowhere"));
    EXPECT_FALSE(fs::exists(mDir / "nowhere"));
}

TEST_F(FileSystemComposites, CopyToWritesEmptyFilesAndAnotherFileSystem)
{
    WriteFile(mDir / "empty", "");
    EXPECT_TRUE(mFs->CopyTo(mDir / "empty", *mFs, mDir / "copy/empty"));
    EXPECT_TRUE(fs::is_regular_file(mDir / "copy/empty"));
    EXPECT_EQ(fs::file_size(mDir / "copy/empty"), 0u);

    const zq::Ref<zq::PosixFileSystem> other = zq::MakeRef<zq::PosixFileSystem>();
    EXPECT_TRUE(mFs->CopyTo(mDir / "tree/sub/mid.txt", *other, mDir / "copy/mid.txt"));
    EXPECT_EQ(ReadFile(mDir / "copy/mid.txt"), "mid");
    EXPECT_EQ(ReadFile(mDir / "tree/sub/mid.txt"), "mid");
}

// A target whose streams take only a few bytes, as a full device would.
class SmallTargetFileSystem : public zq::PosixFileSystem
{
public:
    zq::Ref<zq::IOutputStream> OpenWrite(zq::StringRange) override
    {
        return zq::MakeRef<zq::MemoryOutputStream>(mBytes, sizeof mBytes);
    }
    char mBytes[2] = {};
};

TEST_F(FileSystemComposites, CopyToAndMoveFailWhenTheTargetTakesTooLittle)
{
    SmallTargetFileSystem small;
    EXPECT_FALSE(mFs->CopyTo(mDir / "tree/top.txt", small, "/anywhere"));
    EXPECT_FALSE(small.IFileSystem::Move(mDir / "tree/top.txt", "/anywhere"));
    EXPECT_EQ(ReadFile(mDir / "tree/top.txt"), "top") << "a failed copy must not cost the source";
}

} // namespace
