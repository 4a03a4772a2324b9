// Tests for the virtual file system: mounts, resolution, listings, native paths and escapes.
#include "zq/VFS.h"

#include "TempFolder.h"
#include "zq/Path.h"
#include "zq/Platform.h"
#include "zq/PosixFileSystem.h"
#include "zq/message/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using zq::test::ReadFile;
using zq::test::WriteFile;
namespace fs = std::filesystem;

// A POSIX file system whose write policy and watcher a test chooses.
class TestFileSystem : public zq::PosixFileSystem
{
public:
    bool IsReadOnly() override { return mReadOnly; }
    bool CanWrite() override { return mCanWrite; }
    zq::FileWatcher* GetFileWatcher() override { return mpWatcher; }

    bool mReadOnly = false;
    bool mCanWrite = true;
    zq::FileWatcher* mpWatcher = nullptr;
};

std::string Read(zq::IFileSystem& fileSystem, const char* path)
{
    const zq::Ref<zq::IInputStream> in = fileSystem.OpenRead(path);
    if (!in) {
        return "<null>";
    }
    const zq::ByteVector bytes = in->ReadAll();
    return std::string(bytes.begin(), bytes.end());
}

bool Write(zq::IFileSystem& fileSystem, const char* path, std::string_view bytes)
{
    const zq::Ref<zq::IOutputStream> out = fileSystem.OpenWrite(path);
    if (!out) {
        return false;
    }
    out->Write(bytes.data(), bytes.size());
    out->Close();
    return !out->HasError();
}

std::vector<std::string> List(zq::IFileSystem& fileSystem, const zq::String& path)
{
    std::vector<std::string> names;
    fileSystem.ForEach(path, [&](const zq::String& name) { names.emplace_back(name.c_str()); });
    return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

class VFSTest : public ::testing::Test
{
protected:
    // A folder of the scratch area, created, as an engine string.
    zq::String Folder(std::string_view name)
    {
        const zq::String path = mDir / name;
        fs::create_directories(path.c_str());
        return path;
    }

    zq::test::TempFolder mDir;
    zq::Ref<zq::PosixFileSystem> mPosix = zq::MakeRef<zq::PosixFileSystem>();
    zq::Ref<zq::VFS> mVfs = zq::MakeRef<zq::VFS>();
};

TEST_F(VFSTest, NormalisedSpellingsReachOneFileAndMountPointsEndAtSegments)
{
    const zq::String var = Folder("documents/var");
    WriteFile(var + "/settings.sb", "settings");
    WriteFile(mDir / "documents/variant", "not served");
    mVfs->Mount(mPosix, var, "var", false, false);

    for (const char* path : {"var/settings.sb", "/var/settings.sb", "/var/./x/../settings.sb", "\\var\\settings.sb",
                             "//var//settings.sb"}) {
        EXPECT_EQ(Read(*mVfs, path), "settings") << path;
    }
    EXPECT_EQ(Read(*mVfs, "/variant/x"), "<null>");
    EXPECT_EQ(Read(*mVfs, "/variant"), "<null>");
    EXPECT_EQ(Read(*mVfs, "/var/missing"), "<null>");

    zq::FileInfo info;
    EXPECT_FALSE(mVfs->Stat("/", info));
    EXPECT_FALSE(mVfs->Stat("", info));
    ASSERT_TRUE(mVfs->Stat("/var", info));
    EXPECT_TRUE(info.mIsDirectory);
    // The virtual file system's IsFile is true for every existing entry.
    EXPECT_TRUE(mVfs->IsFile("/var"));
    EXPECT_TRUE(mVfs->IsDirectory("/var"));
    EXPECT_TRUE(mVfs->Exists("/var/settings.sb"));
    EXPECT_FALSE(mVfs->IsDirectory("/var/settings.sb"));
}

TEST_F(VFSTest, ReadsGoToTheHighestPriorityThenTheNewestMountHoldingTheFile)
{
    const zq::String high = Folder("high");
    const zq::String low = Folder("low");
    const zq::String newer = Folder("newer");
    WriteFile(high + "/a.txt", "high");
    WriteFile(low + "/a.txt", "low");
    WriteFile(low + "/b.txt", "low b");
    WriteFile(newer + "/a.txt", "newer");
    WriteFile(newer + "/c.txt", "newer c");
    WriteFile(low + "/c.txt", "low c");

    // Mounted lowest first, so the order comes from the priorities, not from mount order.
    mVfs->Mount(mPosix, low, "/published", false, true, 0);
    mVfs->Mount(mPosix, high, "/published", false, true, 10);
    mVfs->Mount(mPosix, newer, "/published", false, true, 0);

    EXPECT_EQ(Read(*mVfs, "/published/a.txt"), "high");
    // Missing above: falls through to the only mount that holds it.
    EXPECT_EQ(Read(*mVfs, "/published/b.txt"), "low b");
    // Equal priorities: the mount made last is consulted first.
    EXPECT_EQ(Read(*mVfs, "/published/c.txt"), "newer c");

    std::vector<std::pair<std::string, int32_t>> order;
    mVfs->ForEachMount(
        [&](const zq::VFS::MountNode& node) { order.emplace_back(node.mSourcePath.c_str(), node.mPriority); });
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {high.c_str(), 10}, {newer.c_str(), 0}, {low.c_str(), 0}};
    EXPECT_EQ(order, expected);

    // The same file system, source and mount point again: still three mounts.
    mVfs->Mount(mPosix, newer, "published/", false, false, 5);
    int count = 0;
    mVfs->ForEachMount([&](const zq::VFS::MountNode&) { ++count; });
    EXPECT_EQ(count, 3);
}

TEST_F(VFSTest, WritesGoToTheFirstWritableMatchingMountWithoutAskingForTheFile)
{
    const zq::String readOnlyFlag = Folder("flagged");
    const zq::String readOnlyFs = Folder("readonlyfs");
    const zq::String busy = Folder("busy");
    const zq::String writable = Folder("writable");
    const zq::String lower = Folder("lower");
    WriteFile(lower + "/save.bin", "old");

    auto readOnly = zq::MakeRef<TestFileSystem>();
    readOnly->mReadOnly = true;
    auto cannotWrite = zq::MakeRef<TestFileSystem>();
    cannotWrite->mCanWrite = false;
    mVfs->Mount(mPosix, lower, "/data", false, false, 0);
    mVfs->Mount(mPosix, writable, "/data", false, false, 1);
    mVfs->Mount(cannotWrite, busy, "/data", false, false, 2);
    mVfs->Mount(readOnly, readOnlyFs, "/data", false, false, 3);
    mVfs->Mount(mPosix, readOnlyFlag, "/data", false, true, 4);

    // The file exists only in the lowest mount; the write still goes to the first
    // writable one and then shadows it.
    ASSERT_TRUE(Write(*mVfs, "/data/save.bin", "new"));
    EXPECT_EQ(ReadFile(writable + "/save.bin"), "new");
    EXPECT_EQ(ReadFile(lower + "/save.bin"), "old");
    EXPECT_EQ(Read(*mVfs, "/data/save.bin"), "new");
    for (const zq::String& skipped : {readOnlyFlag, readOnlyFs, busy}) {
        EXPECT_TRUE(fs::is_empty(skipped.c_str())) << skipped.c_str();
    }

    const zq::Ref<zq::IOutputStream> append = mVfs->OpenAppend("/data/log.txt");
    ASSERT_TRUE(append);
    append->Write("line", 4);
    append->Close();
    EXPECT_EQ(ReadFile(writable + "/log.txt"), "line");

    // Only read-only mounts at the point: nothing to write to.
    const zq::String published = Folder("published");
    mVfs->Mount(readOnly, published, "/published", false, false);
    mVfs->Mount(mPosix, published, "/published", false, true);
    EXPECT_FALSE(mVfs->OpenWrite("/published/new.bin"));
    EXPECT_FALSE(mVfs->OpenReadWrite("/published/new.bin"));
    EXPECT_FALSE(mVfs->OpenAppend("/published/new.bin"));
    EXPECT_FALSE(fs::exists((published + "/new.bin").c_str()));
    // And none under no mount point at all.
    EXPECT_FALSE(mVfs->OpenWrite("/elsewhere/new.bin"));
}

TEST_F(VFSTest, ListingsMergeMountPointsAndEntriesEachNameOnce)
{
    const zq::String var = Folder("var");
    const zq::String tmp = Folder("tmp");
    const zq::String cache = Folder("cache");
    const zq::String base = Folder("base");
    const zq::String patch = Folder("patch");
    WriteFile(var + "/x", "");
    WriteFile(var + "/y", "");
    WriteFile(base + "/shared.txt", "base");
    WriteFile(base + "/base-only.txt", "");
    WriteFile(patch + "/shared.txt", "patch");
    WriteFile(patch + "/patch-only.txt", "");
    Folder("patch/fonts");
    mVfs->Mount(mPosix, var, "/var", false, false);
    mVfs->Mount(mPosix, tmp, "/tmp", false, false);
    mVfs->Mount(mPosix, cache, "/cache", false, false);
    mVfs->Mount(mPosix, base, "/published", false, true, 0);
    mVfs->Mount(mPosix, patch, "/published", false, true, 10);
    // A nested mount names its first segment below the listed folder.
    mVfs->Mount(mPosix, tmp, "/published/fonts/extra", false, false);

    std::vector<std::string> root = List(*mVfs, "/");
    ASSERT_EQ(root.size(), 4u);
    EXPECT_EQ(Sorted(root), (std::vector<std::string>{"cache", "published", "tmp", "var"}));
    EXPECT_EQ(List(*mVfs, ""), root);

    EXPECT_EQ(Sorted(List(*mVfs, "/var")), (std::vector<std::string>{"x", "y"}));

    // "fonts" is both a mount-point segment and a folder of the patch: reported once, first.
    const std::vector<std::string> published = List(*mVfs, "/published/");
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.front(), "fonts");
    EXPECT_EQ(Sorted(published), (std::vector<std::string>{"base-only.txt", "fonts", "patch-only.txt", "shared.txt"}));
    // The patch (priority 10) lists before the base.
    const auto at = [&](const char* name) { return std::find(published.begin(), published.end(), name); };
    EXPECT_LT(at("patch-only.txt"), at("base-only.txt"));

    EXPECT_EQ(List(*mVfs, "/published/fonts"), (std::vector<std::string>{"extra"}));
    EXPECT_TRUE(List(*mVfs, "/nothing").empty());

    // ForEachDirectory acts on the merged view through the virtual Stat.
    std::vector<std::string> directories;
    mVfs->ForEachDirectory("/", [&](const zq::String& name) { directories.emplace_back(name.c_str()); });
    EXPECT_EQ(Sorted(directories), (std::vector<std::string>{"cache", "published", "tmp", "var"}));
}

TEST_F(VFSTest, NativePathsBypassTheMountsAndAreNotNormalised)
{
    // A backslash is an ordinary character of a device file name; normalising would
    // have turned it into a separator.
    const zq::String device = mDir / "odd\\name.txt";
    WriteFile(device, "device");
    const zq::String native = "@" + device;

    EXPECT_EQ(Read(*mVfs, native.c_str()), "device");
    zq::FileInfo info;
    ASSERT_TRUE(mVfs->Stat(native, info));
    EXPECT_EQ(info.mSize, 6u);
    EXPECT_EQ(List(*mVfs, "@" + mDir.Path()), (std::vector<std::string>{"odd\\name.txt"}));
    const zq::Ref<zq::MemoryMap> map = mVfs->MapFile(native, 0, 0);
    ASSERT_TRUE(map);
    EXPECT_EQ(std::string(static_cast<const char*>(map->GetData()), map->GetLength()), "device");

    const zq::String written = "@" + mDir / "out/new.txt";
    ASSERT_TRUE(Write(*mVfs, written.c_str(), "written"));
    EXPECT_EQ(ReadFile(mDir / "out/new.txt"), "written");
    mVfs->Delete(written);
    EXPECT_FALSE(fs::exists((mDir / "out/new.txt").c_str()));

    zq::Ref<zq::IFileSystem> served;
    EXPECT_EQ(mVfs->GetFileSystemPath(native, served), device);
    EXPECT_EQ(served.Get(), zq::Platform::Get().GetFileSystem().Get());
}

TEST_F(VFSTest, GetFileSystemPathResolvesForReadingThenForWriting)
{
    const zq::String readOnly = Folder("ro");
    const zq::String writable = Folder("rw");
    WriteFile(readOnly + "/font.sb", "");
    auto readOnlyFs = zq::MakeRef<TestFileSystem>();
    readOnlyFs->mReadOnly = true;
    mVfs->Mount(readOnlyFs, readOnly, "/published", false, false, 1);
    mVfs->Mount(mPosix, writable, "/published", false, false, 0);
    mVfs->Mount(mPosix, "/", "/root-of-device", false, true);

    zq::Ref<zq::IFileSystem> served;
    EXPECT_EQ(mVfs->GetFileSystemPath("published/font.sb", served), readOnly + "/font.sb");
    EXPECT_EQ(served.Get(), readOnlyFs.Get());
    EXPECT_EQ(mVfs->GetFileSystemPath("/published/new.sb", served), writable + "/new.sb");
    EXPECT_EQ(served.Get(), mPosix.Get());
    EXPECT_EQ(mVfs->GetFileSystemPath("/published", served), readOnly);

    // The mount point equal to the path gives the source path itself; "/" joins cleanly.
    EXPECT_EQ(mVfs->GetFileSystemPath("/root-of-device", served), "/");
    EXPECT_EQ(mVfs->GetFileSystemPath("/root-of-device/tmp", served), "/tmp");

    served = nullptr;
    EXPECT_EQ(mVfs->GetFileSystemPath("/unmounted/x", served), "");
    EXPECT_FALSE(served);
}

// Every way of climbing out of a mounted folder, through every operation: nothing outside
// is read, listed, written or deleted.
TEST_F(VFSTest, PathsCannotClimbOutOfTheirMountFolder)
{
    const zq::String root = Folder("root");
    const zq::String var = Folder("root/var");
    WriteFile(mDir / "secret.txt", "secret");
    WriteFile(root + "/inside.txt", "inside");
    WriteFile(var + "/settings.sb", "settings");
    mVfs->Mount(mPosix, root, "/", false, false);
    mVfs->Mount(mPosix, var, "/var", false, false);

    for (const char* path : {"../secret.txt", "/../secret.txt", "\\..\\secret.txt", "..", "../root/inside.txt",
                             "../../../../../../../tmp", "/var/../../secret.txt"}) {
        SCOPED_TRACE(path);
        zq::FileInfo info;
        // "/var/../../secret.txt" climbs only to the virtual root, which is the mounted
        // "root" folder: it names "/secret.txt" there, which does not exist.
        EXPECT_EQ(Read(*mVfs, path), "<null>");
        EXPECT_FALSE(mVfs->Stat(path, info));
        EXPECT_FALSE(mVfs->MapFile(path, 0, 0));
        EXPECT_TRUE(List(*mVfs, path).empty());
        mVfs->Delete(path);
        zq::Ref<zq::IFileSystem> served;
        if (zq::PathIsEscaping(zq::PathNormalize(path))) {
            EXPECT_EQ(mVfs->GetFileSystemPath(path, served), "");
            EXPECT_FALSE(mVfs->OpenWrite(path));
            EXPECT_FALSE(mVfs->OpenAppend(path));
            EXPECT_FALSE(mVfs->CreateDirectory(path));
        }
    }
    EXPECT_EQ(ReadFile(mDir / "secret.txt"), "secret");
    // The root itself resolves through no mount, the root mount included: it lists the
    // mount points only.
    EXPECT_EQ(List(*mVfs, "/"), (std::vector<std::string>{"var"}));
    EXPECT_EQ(Read(*mVfs, "/inside.txt"), "inside");
    EXPECT_EQ(Read(*mVfs, "/var/../inside.txt"), "inside");

    // Mount points may not be native or climb either.
    mVfs->Mount(mPosix, mDir.Path(), "../up", false, false);
    mVfs->Mount(mPosix, mDir.Path(), "@native", false, false);
    int count = 0;
    mVfs->ForEachMount([&](const zq::VFS::MountNode&) { ++count; });
    EXPECT_EQ(count, 2);
}

TEST_F(VFSTest, DataPathsRefuseNativePathsAndEscapes)
{
    struct Case
    {
        std::string_view mPath;
        bool mAccepted;
        const char* mVirtual;
    };
    const Case cases[] = {
        {"var/settings.sb", true, "/var/settings.sb"},
        {"/published/./fonts/../fonts/fontdb.sb", true, "/published/fonts/fontdb.sb"},
        {"\\published\\a.txt", true, "/published/a.txt"},
        {"@/etc/passwd", false, ""},
        {"@var/settings.sb", false, ""},
        {"../secret", false, ""},
        {"/../secret", false, ""},
        {"/var/../../secret", false, ""},
        {"var/../../var/x", false, ""},
        {std::string_view("var/a\0b", 7), false, ""},
    };
    for (const Case& c : cases) {
        zq::String out = "stale";
        EXPECT_EQ(zq::VFS::MakeDataPath(c.mPath, out), c.mAccepted) << c.mPath;
        EXPECT_EQ(out, c.mVirtual) << c.mPath;
    }
}

// Symbolic links inside a mounted folder are followed only while they stay inside it.
TEST_F(VFSTest, SymbolicLinksLeavingTheMountFolderAreRefused)
{
    const zq::String outside = Folder("outside");
    const zq::String mounted = Folder("mounted");
    const zq::String lower = Folder("lower");
    WriteFile(outside + "/secret.txt", "secret");
    WriteFile(mounted + "/real.txt", "real");
    WriteFile(lower + "/file-link", "lower copy");
    fs::create_directory_symlink(outside.c_str(), (mounted + "/dir-link").c_str());
    fs::create_symlink((outside + "/secret.txt").c_str(), (mounted + "/file-link").c_str());
    fs::create_symlink("../outside/secret.txt", (mounted + "/relative-link").c_str());
    fs::create_symlink((outside + "/created-by-append").c_str(), (mounted + "/dangling").c_str());
    fs::create_symlink("real.txt", (mounted + "/inside-link").c_str());
    fs::create_directory_symlink(".", (mounted + "/self").c_str());
    mVfs->Mount(mPosix, lower, "/m", false, true, 0);
    mVfs->Mount(mPosix, mounted, "/m", false, false, 1);

    EXPECT_EQ(Read(*mVfs, "/m/inside-link"), "real");
    EXPECT_EQ(Read(*mVfs, "/m/self/real.txt"), "real");
    EXPECT_EQ(Read(*mVfs, "/m/dir-link/secret.txt"), "<null>");
    EXPECT_EQ(Read(*mVfs, "/m/relative-link"), "<null>");
    EXPECT_FALSE(mVfs->MapFile("/m/dir-link/secret.txt", 0, 0));
    EXPECT_FALSE(mVfs->Exists("/m/dir-link"));
    EXPECT_TRUE(List(*mVfs, "/m/dir-link").empty());
    // A refused link does not hide a lower mount's file of that name.
    EXPECT_EQ(Read(*mVfs, "/m/file-link"), "lower copy");

    // Writes through a link leaving the folder fail and create nothing outside.
    EXPECT_FALSE(mVfs->OpenWrite("/m/dir-link/new.txt"));
    EXPECT_FALSE(mVfs->OpenAppend("/m/dangling"));
    EXPECT_FALSE(mVfs->OpenAppend("/m/file-link"));
    EXPECT_FALSE(fs::exists((outside + "/new.txt").c_str()));
    EXPECT_FALSE(fs::exists((outside + "/created-by-append").c_str()));
    EXPECT_EQ(ReadFile(outside + "/secret.txt"), "secret");

    // Deleting acts on the links themselves, and the tree walks do not reach through them.
    mVfs->Delete("/m/file-link");
    EXPECT_FALSE(fs::is_symlink((mounted + "/file-link").c_str()));
    EXPECT_EQ(ReadFile(outside + "/secret.txt"), "secret");
    mVfs->DeleteRecursively("/m", 0);
    EXPECT_EQ(ReadFile(outside + "/secret.txt"), "secret");
    EXPECT_FALSE(fs::exists((mounted + "/real.txt").c_str()));
    EXPECT_FALSE(fs::is_symlink((mounted + "/dir-link").c_str()));
    EXPECT_FALSE(fs::is_symlink((mounted + "/dangling").c_str()));
    // The lower mount's file of the same name shows now, and its read-only mark keeps it.
    EXPECT_EQ(ReadFile(lower + "/file-link"), "lower copy");
}

TEST_F(VFSTest, AMountFolderThatIsItselfALinkServesItsTarget)
{
    const zq::String real = Folder("private/tmp");
    WriteFile(real + "/a.txt", "a");
    const zq::String link = mDir / "tmp-link";
    fs::create_directory_symlink(real.c_str(), link.c_str());
    mVfs->Mount(mPosix, link, "/tmp", false, false);

    EXPECT_EQ(Read(*mVfs, "/tmp/a.txt"), "a");
    ASSERT_TRUE(Write(*mVfs, "/tmp/sub/b.txt", "b"));
    EXPECT_EQ(ReadFile(real + "/sub/b.txt"), "b");
    EXPECT_EQ(Sorted(List(*mVfs, "/tmp")), (std::vector<std::string>{"a.txt", "sub"}));
    // The mount's own folder is never deleted as a link.
    mVfs->Delete("/tmp");
    EXPECT_TRUE(fs::is_symlink(link.c_str()));
}

TEST_F(VFSTest, TreeOperationsAndDirectoriesActOnTheMergedView)
{
    const zq::String cache = Folder("cache");
    Folder("cache/a/b");
    WriteFile(cache + "/a/one.bin", "1");
    WriteFile(cache + "/a/b/two.bin", "2");
    mVfs->Mount(mPosix, cache, "/cache", false, false);

    EXPECT_TRUE(mVfs->CreateDirectory("/cache/new"));
    EXPECT_TRUE(fs::is_directory((cache + "/new").c_str()));
    EXPECT_FALSE(mVfs->CreateDirectory("/cache/new"));
    EXPECT_FALSE(mVfs->CreateDirectory("/unmounted/new"));

    EXPECT_TRUE(mVfs->Move("/cache/a/one.bin", "/cache/moved.bin"));
    EXPECT_EQ(ReadFile(cache + "/moved.bin"), "1");
    EXPECT_FALSE(fs::exists((cache + "/a/one.bin").c_str()));

    mVfs->DeleteRecursively("/cache/a", zq::kDeleteKeepDirectory);
    EXPECT_FALSE(fs::exists((cache + "/a/b/two.bin").c_str()));
    EXPECT_TRUE(fs::is_directory((cache + "/a/b").c_str()));

    mVfs->DeleteRecursively("/cache/gone", zq::kDeleteKeepDirectory);
    EXPECT_TRUE(fs::is_directory((cache + "/gone").c_str()));
}

TEST(VFSInstance, InitCreatesTheOneInstanceAndShutdownReleasesItsMounts)
{
    zq::VFS::Shutdown();
    EXPECT_EQ(zq::VFS::Get(), nullptr);

    zq::VFS::Init();
    zq::VFS* first = zq::VFS::Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(zq::VFS::Get(), first);
    EXPECT_EQ(first->GetTypeName(), "VFS");
    EXPECT_TRUE(first->IsReadOnly());
    EXPECT_TRUE(first->CanWrite());
    EXPECT_FALSE(first->CreateDirectories("/x"));

    auto mounted = zq::MakeRef<zq::PosixFileSystem>();
    first->Mount(mounted, "/", "/", false, true);
    EXPECT_EQ(mounted->GetRefCount(), 2);

    // A second Init replaces the instance and releases the first with its mounts.
    zq::VFS::Init();
    EXPECT_NE(zq::VFS::Get(), nullptr);
    EXPECT_EQ(mounted->GetRefCount(), 1);

    zq::VFS::Get()->Mount(mounted, "/", "/", false, true);
    zq::VFS::Shutdown();
    EXPECT_EQ(zq::VFS::Get(), nullptr);
    EXPECT_EQ(mounted->GetRefCount(), 1);
}

TEST(VFSWatch, NativeReportsMapBackToVirtualPathsAtSegmentBoundaries)
{
    zq::VFS::MountNode node;
    node.mSourcePath = "/Documents/var";
    node.mMountPoint = "/var";
    zq::VFS::MountNode root;
    root.mSourcePath = "/";
    root.mMountPoint = "/published";
    struct Case
    {
        const zq::VFS::MountNode* mpNode;
        const char* mReported;
        const char* mVirtual;
    };
    const Case cases[] = {
        {&node, "/Documents/var/settings.sb", "/var/settings.sb"},
        {&node, "/Documents/var", "/var"},
        {&node, "/Documents/var/a/./b", "/var/a/b"},
        {&node, "/Documents/variant/x", ""},
        {&node, "/Other/var/x", ""},
        {&root, "/fonts/fontdb.sb", "/published/fonts/fontdb.sb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zq::VFS::MapNativeToVirtual(*c.mpNode, c.mReported), c.mVirtual) << c.mReported;
    }
}

TEST(VFSWatch, ChangesBelowWatchedMountsArriveAsMessagesWithTheirVirtualPaths)
{
    zq::test::TempFolder dir;
    zq::FileWatcher watcher;
    auto watching = zq::MakeRef<TestFileSystem>();
    watching->mpWatcher = &watcher;
    std::vector<std::tuple<zq::FileWatchAction::Type, std::string, std::string>> received;
    zq::message::SubscriptionList subscriptions;
    zq::message::Subscribe<zq::message::FileWatch>(subscriptions, [&](const zq::message::FileWatch& watch) {
        received.emplace_back(watch.mAction, watch.mPath.c_str(), watch.mNativePath.c_str());
    });

    zq::VFS::Init();
    zq::VFS::Get()->Mount(watching, dir / "var", "/var", true, false);
    zq::VFS::Get()->Mount(watching, dir / "cache", "/cache", false, false); // not watched
    const zq::String settings = dir / "var/settings.sb";
    watcher.Report(zq::FileWatchAction::Modified, settings);
    watcher.Report(zq::FileWatchAction::Added, dir / "cache/x");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::make_tuple(zq::FileWatchAction::Modified, std::string("/var/settings.sb"),
                                           std::string(settings.c_str())));

    // Reports for the mounts of an instance that is gone are dropped.
    zq::VFS::Init();
    watcher.Report(zq::FileWatchAction::Removed, settings);
    zq::VFS::Shutdown();
    watcher.Report(zq::FileWatchAction::Removed, settings);
    EXPECT_EQ(received.size(), 1u);

    // A native report keeps its path; the message goes out while an instance exists.
    zq::VFS::Init();
    zq::VFS::MountNode node;
    zq::VFS::OnFileWatch(zq::FileWatchAction::Added, "@/device/file", &node);
    zq::VFS::Shutdown();
    zq::VFS::OnFileWatch(zq::FileWatchAction::Added, "@/device/file", &node);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(std::get<1>(received[1]), "@/device/file");
}

// Readers resolve while another thread keeps mounting: each sees a whole list, old or new.
TEST(VFSConcurrency, ReadersResolveWhileMountsAreAdded)
{
    zq::test::TempFolder dir;
    WriteFile(dir / "file.txt", "payload");
    auto posix = zq::MakeRef<zq::PosixFileSystem>();
    auto vfs = zq::MakeRef<zq::VFS>();
    vfs->Mount(posix, dir.Path(), "/data", false, true, 0);

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire)) {
                zq::FileInfo info;
                if (!vfs->Stat("/data/file.txt", info) || info.mSize != 7) {
                    failures.fetch_add(1);
                }
                vfs->ForEach("/", [](const zq::String&) {});
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Empty folders of every priority, interleaved with the serving mount.
        vfs->Mount(posix, dir / ("missing" + std::to_string(i)), "/data", false, true, i % 7 - 3);
        vfs->Mount(posix, dir.Path(), "/other" + zq::String(std::to_string(i).c_str()), false, true, i);
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
