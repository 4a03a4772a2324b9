// Tests for the POSIX file system and its file input stream, in a scratch folder.
#include "zq/PosixFileSystem.h"

#include "TempFolder.h"
#include "zq/Platform.h"
#include "zq/stdc/DateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {

using zq::test::ReadFile;
using zq::test::WriteFile;
namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test
{
protected:
    std::vector<std::string> List(const zq::String& path)
    {
        std::vector<std::string> names;
        mFs->ForEach(path, [&](const zq::String& name) { names.emplace_back(name.c_str()); });
        std::sort(names.begin(), names.end());
        return names;
    }

    zq::test::TempFolder mDir;
    zq::Ref<zq::PosixFileSystem> mFs = zq::MakeRef<zq::PosixFileSystem>();
};

TEST_F(PosixFileSystemTest, OpenReadGivesSizeAndBytesAndRefusesMissingFilesAndDirectories)
{
    WriteFile(mDir / "data.bin", "0123456789");
    WriteFile(mDir / "empty", "");
    fs::create_directory(mDir / "sub");

    EXPECT_FALSE(mFs->OpenRead(mDir / "missing"));
    EXPECT_FALSE(mFs->OpenRead(mDir / "sub"));

    const zq::Ref<zq::IInputStream> empty = mFs->OpenRead(mDir / "empty");
    ASSERT_TRUE(empty);
    char byte;
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_EQ(empty->Read(&byte, 1), 0u);
    EXPECT_FALSE(empty->HasError());

    const zq::Ref<zq::IInputStream> in = mFs->OpenRead(mDir / "data.bin");
    ASSERT_TRUE(in);
    EXPECT_EQ(in->GetSize(), 10);
    char buffer[4];
    EXPECT_EQ(in->Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    in->Seek(-2, zq::kSeekEnd);
    EXPECT_EQ(in->Tell(), 8);
    EXPECT_EQ(in->Read(buffer, 4), 2u);
    in->Seek(3, zq::kSeekSet);
    const zq::ByteVector rest = in->ReadAll();
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "3456789");
}

TEST_F(PosixFileSystemTest, OpenWriteCreatesMissingParentsButNotForBareNames)
{
    const zq::String path = mDir / "a/b/c/file.bin";
    {
        const zq::Ref<zq::IOutputStream> out = mFs->OpenWrite(path);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->Write("payload", 7), 7u);
    }
    EXPECT_EQ(ReadFile(path), "payload");
    EXPECT_EQ(fs::status(mDir / "a/b").permissions() & fs::perms::owner_all, fs::perms::owner_all);

    EXPECT_FALSE(mFs->OpenWrite("bare-name.bin"));
    EXPECT_FALSE(fs::exists("bare-name.bin"));
    EXPECT_FALSE(mFs->CreateDirectories("bare"));
    EXPECT_FALSE(fs::exists("bare"));
    EXPECT_FALSE(mFs->OpenWrite(mDir.Path())) << "a directory cannot be replaced by a file";
}

TEST_F(PosixFileSystemTest, RewriteReplacesTheFileOnlyWhenTheStreamCloses)
{
    const zq::String path = mDir / "settings.sb";
    WriteFile(path, "old content");
    chmod(path.c_str(), 0640);

    zq::Ref<zq::IOutputStream> out = mFs->OpenWrite(path);
    ASSERT_TRUE(out);
    out->Write("new", 3);
    out->Flush();
    EXPECT_EQ(ReadFile(path), "old content") << "readers see the old file while the new one is written";
    out->Close();
    EXPECT_FALSE(out->HasError());
    EXPECT_EQ(ReadFile(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
    EXPECT_EQ(List(mDir.Path()), std::vector<std::string>{"settings.sb"}) << "no temporary file stays behind";

    // OpenReadWrite replaces the same way and can seek back over what it wrote.
    out = mFs->OpenReadWrite(path);
    ASSERT_TRUE(out);
    out->Write("abcdef", 6);
    out->Seek(0, zq::kSeekSet);
    out->Write("X", 1);
    out = nullptr; // releasing the last reference commits too
    EXPECT_EQ(ReadFile(path), "Xbcdef");
}

TEST_F(PosixFileSystemTest, RewritesFilesWhoseNamesReachTheLimit)
{
    const zq::String path = mDir / std::string(255, 'n');
    const zq::Ref<zq::IOutputStream> out = mFs->OpenWrite(path);
    ASSERT_TRUE(out);
    out->Write("x", 1);
    out->Close();
    EXPECT_FALSE(out->HasError());
    EXPECT_EQ(ReadFile(path), "x");
}

TEST_F(PosixFileSystemTest, AProcessDyingMidWriteLeavesTheOldFile)
{
    const zq::String path = mDir / "save.bin";
    WriteFile(path, "complete save");
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const zq::Ref<zq::IOutputStream> out = mFs->OpenWrite(path);
        out->Write("half a sa", 9);
        out->Flush();
        _exit(0); // dies without closing
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(ReadFile(path), "complete save");
}

TEST_F(PosixFileSystemTest, AFailedCommitKeepsTheOldFileAndReportsTheError)
{
    const zq::String path = mDir / "target";
    const zq::Ref<zq::IOutputStream> out = mFs->OpenWrite(path);
    ASSERT_TRUE(out);
    out->Write("bytes", 5);
    // Something else takes the name as a non-empty directory, which rename cannot replace.
    fs::create_directories(mDir / "target/inside");
    out->Close();
    EXPECT_TRUE(out->HasError());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(List(mDir.Path()), std::vector<std::string>{"target"}) << "the temporary file is removed";
}

TEST_F(PosixFileSystemTest, AppendKeepsContent)
{
    const zq::String path = mDir / "log.txt";
    WriteFile(path, "one;");
    mFs->OpenAppend(path)->Write("two;", 4);
    EXPECT_EQ(ReadFile(path), "one;two;");
    mFs->OpenAppend(mDir / "new/log.txt")->Write("x", 1);
    EXPECT_EQ(ReadFile(mDir / "new/log.txt"), "x");
}

TEST_F(PosixFileSystemTest, ForEachSkipsDotAndDoubleDotNamesOnly)
{
    WriteFile(mDir / ".hidden", "");
    WriteFile(mDir / "..weird", "");
    WriteFile(mDir / "file", "");
    fs::create_directory(mDir / "dir");
    EXPECT_EQ(List(mDir.Path()), (std::vector<std::string>{".hidden", "dir", "file"}));
    EXPECT_TRUE(List(mDir / "missing").empty());
}

TEST_F(PosixFileSystemTest, MapFileViewsRangesAndRefusesWhatCannotBeMapped)
{
    std::string bytes(70100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7);
    }
    WriteFile(mDir / "big", bytes);
    WriteFile(mDir / "empty", "");

    const zq::Ref<zq::MemoryMap> whole = mFs->MapFile(mDir / "big", 0, 0);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->GetLength(), bytes.size());
    EXPECT_EQ(std::string(static_cast<const char*>(whole->GetData()), bytes.size()), bytes);

    const zq::Ref<zq::MemoryMap> range = mFs->MapFileAt(mDir / "big", 70000, 100);
    ASSERT_TRUE(range && range->GetData());
    EXPECT_EQ(std::string(static_cast<const char*>(range->GetData()), 100), bytes.substr(70000, 100));

    const zq::Ref<zq::MemoryMap> empty = mFs->MapFile(mDir / "empty", 0, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetLength(), 0u);
    EXPECT_FALSE(mFs->MapFile(mDir.Path(), 0, 0));
    EXPECT_FALSE(mFs->MapFile(mDir / "missing", 0, 100));

    // Writing through the private map leaves the file alone.
    static_cast<char*>(whole->GetData())[0] = 'Z';
    EXPECT_EQ(ReadFile(mDir / "big")[0], '\0');
}

TEST_F(PosixFileSystemTest, StatReportsSizeKindAndTimeInTheEngineCalendar)
{
    WriteFile(mDir / "f", "12345");
    const utimbuf times{0, 86400 * 2}; // 1970-01-03 00:00:00
    utime((mDir / "f").c_str(), &times);

    zq::FileInfo info;
    info.mIsDirectory = true;
    ASSERT_TRUE(mFs->Stat(mDir / "f", info));
    EXPECT_EQ(info.mSize, 5u);
    EXPECT_FALSE(info.mIsDirectory);
    // Two days past the calendar's day zero, carried forward by 1970 years.
    Quarro::StdC::DateTime expected;
    expected.Set(1971, 1, 2, 0, 0, 0, 0);
    EXPECT_EQ(info.mModificationTime, expected.GetSeconds());

    ASSERT_TRUE(mFs->Stat(mDir.Path(), info));
    EXPECT_TRUE(info.mIsDirectory);
    EXPECT_FALSE(mFs->Stat(mDir / "missing", info));
    EXPECT_TRUE(mFs->Exists(mDir.Path()));
    EXPECT_TRUE(mFs->IsDirectory(mDir.Path()));
    EXPECT_FALSE(mFs->IsFile(mDir.Path()));
    EXPECT_TRUE(mFs->IsFile(mDir / "f"));
    zq::String withZero = mDir / "f";
    withZero.push_back('\0');
    withZero += "x";
    EXPECT_FALSE(mFs->Exists(withZero)) << "a zero byte names nothing";
}

TEST_F(PosixFileSystemTest, DeleteMoveAndDirectoryCreation)
{
    WriteFile(mDir / "a", "A");
    fs::create_directory(mDir / "d");
    mFs->Delete(mDir / "d"); // directories are not removed
    EXPECT_TRUE(fs::exists(mDir / "d"));

    EXPECT_TRUE(mFs->Move(mDir / "a", mDir / "d/b"));
    EXPECT_EQ(ReadFile(mDir / "d/b"), "A");
    EXPECT_FALSE(fs::exists(mDir / "a"));
    EXPECT_FALSE(mFs->Move(mDir / "a", mDir / "c"));

    mFs->Delete(mDir / "d/b");
    EXPECT_FALSE(fs::exists(mDir / "d/b"));

    EXPECT_TRUE(mFs->CreateDirectory(mDir / "e"));
    EXPECT_FALSE(mFs->CreateDirectory(mDir / "e"));
    EXPECT_FALSE(mFs->CreateDirectory(mDir / "x/y"));
    EXPECT_TRUE(mFs->CreateDirectories(mDir / "x/y/z"));
    EXPECT_TRUE(fs::is_directory(mDir / "x/y/z"));
    EXPECT_FALSE(mFs->CreateDirectories(mDir / "x/y/z"));
}

TEST_F(PosixFileSystemTest, MoveAcrossDevicesFailsAndKeepsTheSource)
{
    struct stat here, shm;
    if (stat(mDir.Path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no second device to move to";
    }
    WriteFile(mDir / "a", "A");
    const zq::String target = ("/dev/shm/zq_move_test_" + std::to_string(getpid())).c_str();
    EXPECT_FALSE(mFs->Move(mDir / "a", target));
    EXPECT_EQ(ReadFile(mDir / "a"), "A");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(PosixFileSystemTest, IsPathInsideResolvesLinksAgainstTheRootsRealFolder)
{
    fs::create_directories((mDir / "root/sub").c_str());
    fs::create_directories((mDir / "outside").c_str());
    fs::create_directory_symlink((mDir / "root").c_str(), (mDir / "root-link").c_str());
    fs::create_directory_symlink("../outside", (mDir / "root/out").c_str());
    fs::create_symlink("sub", (mDir / "root/in").c_str());
    fs::create_symlink("missing-target", (mDir / "root/dangling").c_str());
    fs::create_symlink("loop", (mDir / "root/loop").c_str());
    const zq::String root = mDir / "root";
    struct Case
    {
        const char* mRoot;
        const char* mRest;
        bool mFollow;
        bool mInside;
    };
    const Case cases[] = {
        {"root", "", true, true},
        {"root", "/sub/file", true, true},
        {"root", "/not/yet/made", true, true},
        {"root", "/in/file", true, true},
        {"root", "/out", true, false},
        {"root", "/out/new", true, false},
        {"root", "/out", false, true}, // the link itself lies inside
        {"root", "/out/new", false, false},
        {"root", "/dangling", true, false},
        {"root", "/dangling", false, true},
        {"root", "/loop", true, false},
        {"root", "", false, false}, // the mount's folder is never acted on as a link
        {"root-link", "/sub", true, true},
        {"root-link", "/out", true, false},
        {"root/sub", "/../../outside", true, false},
    };
    for (const Case& c : cases) {
        const zq::String base = mDir / c.mRoot;
        EXPECT_EQ(mFs->IsPathInside(base, base + c.mRest, c.mFollow), c.mInside)
            << c.mRoot << c.mRest << (c.mFollow ? " follow" : " no-follow");
    }
    EXPECT_TRUE(mFs->IsPathInside("/", root, true));
    EXPECT_FALSE(mFs->IsPathInside(root, mDir / "root2/x", true));
}

TEST_F(PosixFileSystemTest, IsPathInsideTakesARootWithTrailingSeparatorsAsWithout)
{
    fs::create_directories((mDir / "root/sub").c_str());
    const zq::String root = mDir / "root";
    for (const zq::String& rootSpelling : {root, root + "/", root + "//"}) {
        for (const zq::String& itself : {root, root + "/", root + "//"}) {
            // The mount's folder is never acted on as a link, however either is spelt.
            EXPECT_FALSE(mFs->IsPathInside(rootSpelling, itself, false)) << rootSpelling << " " << itself;
            EXPECT_TRUE(mFs->IsPathInside(rootSpelling, itself, true)) << rootSpelling << " " << itself;
        }
        EXPECT_TRUE(mFs->IsPathInside(rootSpelling, root + "/sub", false)) << rootSpelling;
        EXPECT_TRUE(mFs->IsPathInside(rootSpelling, root + "//sub/", false)) << rootSpelling;
    }
}

TEST(PlatformFileSystem, IsOneSharedPosixFileSystem)
{
    const zq::Ref<zq::PosixFileSystem> a = zq::Platform::Get().GetFileSystem();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, zq::Platform::Get().GetFileSystem());
    EXPECT_EQ(a->GetTypeName(), "PosixFileSystem");
    EXPECT_FALSE(a->IsReadOnly());
}

} // namespace
