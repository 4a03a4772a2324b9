// Tests of the host environment: folders under the data root, the bundle's published tree, vendor id and free space.
#include "foundation/Environment.h"

#include "FoundationTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host::foundation {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<Environment> Make(HostOptions options, std::string* error = nullptr)
{
    return Environment::Create(options, error);
}

TEST(Environment, FoldersAreMadeUnderTheDataRootWithoutTrailingSlashes)
{
    test::TempFolder root;
    HostOptions options;
    options.dataRoot = root.Path() + "/nested/data/";
    std::string error;
    auto env = Make(options, &error);
    ASSERT_TRUE(env) << error;
    EXPECT_EQ(Environment::Current(), env.get());
    const Folders& f = env->GetFolders();
    std::string base = root.Path() + "/nested/data";
    EXPECT_EQ(f.GetDocumentsPath(), base + "/Documents");
    EXPECT_EQ(f.GetCachesPath(), base + "/Library/Caches");
    EXPECT_EQ(f.GetTemporaryPath(), base + "/tmp");
    for (const std::string& path : {f.GetDocumentsPath(), f.GetCachesPath(), f.GetTemporaryPath(),
                                    f.GetPreferencesPath(), env->GetBundle().GetResourcePath()}) {
        EXPECT_TRUE(fs::is_directory(path)) << path;
    }
    struct stat st
    {
    };
    ASSERT_EQ(stat(f.GetDocumentsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    env.reset();
    EXPECT_EQ(Environment::Current(), nullptr);
}

TEST(Environment, ThePublishedTreeIsReachedThroughTheResourceFolder)
{
    test::TempFolder root;
    fs::create_directories(root.Path() + "/published/fonts");
    {
        std::FILE* f = std::fopen((root.Path() + "/published/hbn").c_str(), "w");
        std::fputs("57\r\n", f);
        std::fclose(f);
    }
    HostOptions options;
    options.dataRoot = root.Path() + "/data";
    options.publishedPath = root.Path() + "/published";
    options.infoSettings = {{"CFBundleVersion", "3.1"}};
    std::string error;
    auto env = Make(options, &error);
    ASSERT_TRUE(env) << error;
    const Bundle& bundle = env->GetBundle();
    EXPECT_TRUE(fs::exists(bundle.GetResourcePath() + "/published/hbn"));
    EXPECT_EQ(bundle.GetInfoString("CFBundleVersion"), "3.1");
    EXPECT_EQ(bundle.GetInfoString("CFBundleDisplayName"), "Pallo");
    EXPECT_EQ(bundle.GetInfoString("NoSuchKey"), "");
    EXPECT_EQ(bundle.PathForResource("Settings", "bundle"), "");
    EXPECT_EQ(bundle.PathForResource("published", ""), bundle.GetResourcePath() + "/published");

    // A later start with another tree relinks it.
    fs::create_directories(root.Path() + "/other");
    env.reset();
    options.publishedPath = root.Path() + "/other";
    env = Make(options, &error);
    ASSERT_TRUE(env) << error;
    EXPECT_FALSE(fs::exists(env->GetBundle().GetPublishedPath() + "/hbn"));
    EXPECT_TRUE(fs::equivalent(env->GetBundle().GetPublishedPath(), root.Path() + "/other"));
}

TEST(Environment, StartUpProblemsAreReportedNotGuessedAround)
{
    test::TempFolder root;
    HostOptions options;
    options.dataRoot = root.Path();
    options.publishedPath = root.Path() + "/missing";
    std::string error;
    EXPECT_FALSE(Make(options, &error));
    EXPECT_NE(error.find("missing"), std::string::npos);

    options.publishedPath.clear();
    options.profileSettings = {{"idiom", "watch"}};
    EXPECT_FALSE(Make(options, &error));
    EXPECT_NE(error.find("idiom"), std::string::npos);

    options.profileSettings.clear();
    fs::create_directories(root.Path() + "/file-parent");
    std::FILE* f = std::fopen((root.Path() + "/file-parent/plain").c_str(), "w");
    std::fclose(f);
    options.dataRoot = root.Path() + "/file-parent/plain";
    EXPECT_FALSE(Make(options, &error));
    EXPECT_NE(error.find("plain"), std::string::npos);
}

TEST(Environment, TheVendorIdStaysTheSameAcrossRunsOfOneDataFolder)
{
    test::TempFolder root;
    HostOptions options;
    options.dataRoot = root.Path();
    std::string first = Make(options)->GetVendorIdentifier();
    EXPECT_EQ(first.size(), 36u);
    EXPECT_EQ(first[14], '4');
    EXPECT_EQ(Make(options)->GetVendorIdentifier(), first);
    options.profileSettings = {{"vendor_id", "FIXED"}};
    EXPECT_EQ(Make(options)->GetVendorIdentifier(), "FIXED");
}

TEST(Environment, StandardUserDefaultsLiveInThePreferencesFolder)
{
    test::TempFolder root;
    HostOptions options;
    options.dataRoot = root.Path();
    {
        auto env = Make(options);
        env->GetStandardUserDefaults().Set("version_key", std::string("1.0"));
        ASSERT_TRUE(env->GetStandardUserDefaults().Synchronize(nullptr));
        EXPECT_EQ(env->GetStandardUserDefaults().GetPath().rfind(env->GetFolders().GetPreferencesPath(), 0), 0u);
    }
    EXPECT_EQ(Make(options)->GetStandardUserDefaults().GetString("version_key"), "1.0");
}

TEST(Folders, FreeSpaceAgreesWithTheStandardLibrary)
{
    test::TempFolder root;
    auto free = Folders::GetFreeBytes(root.Path());
    ASSERT_TRUE(free.has_value());
    uint64_t available = fs::space(root.Path()).available;
    // Other processes write meanwhile; the two readings agree to within 64 MiB.
    uint64_t difference = *free > available ? *free - available : available - *free;
    EXPECT_LT(difference, 64ull << 20);
    EXPECT_FALSE(Folders::GetFreeBytes("/nonexistent/folder").has_value());
}

TEST(Folders, TheBackupFlagNeedsAnExistingPath)
{
    test::TempFolder root;
    Folders folders;
    ASSERT_TRUE(folders.Create(root.Path(), nullptr));
    EXPECT_TRUE(folders.SetExcludedFromBackup(folders.GetCachesPath(), true, nullptr));
    EXPECT_TRUE(folders.IsExcludedFromBackup(folders.GetCachesPath()));
    EXPECT_TRUE(folders.SetExcludedFromBackup(folders.GetCachesPath(), false, nullptr));
    EXPECT_FALSE(folders.IsExcludedFromBackup(folders.GetCachesPath()));
    std::string error;
    EXPECT_FALSE(folders.SetExcludedFromBackup(root.Path() + "/gone", true, &error));
    EXPECT_NE(error.find("gone"), std::string::npos);
}

TEST(Folders, ReadFileTakesOnlyRegularFilesWithinTheLimit)
{
    test::TempFolder root;
    const std::string fifo = root.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string exact = root.Path() + "/exact";
    const std::string over = root.Path() + "/over";
    const std::string huge = root.Path() + "/huge";
    ASSERT_TRUE(WriteFileAtomically(exact, std::string(100, 'e'), nullptr));
    ASSERT_TRUE(WriteFileAtomically(over, std::string(101, 'o'), nullptr));
    // Sparse: its size alone refuses it, before any byte is read.
    {
        std::ofstream(huge).close();
    }
    fs::resize_file(huge, uint64_t(1) << 33);
    struct Case
    {
        std::string path;
        size_t limit;
        const char* refusal; // null: read
    };
    const Case cases[] = {
        {exact, 100, nullptr},
        {over, 100, "larger than 100 bytes"},
        {huge, kMaxOptionFileBytes, "larger than 1 MiB"},
        {root.Path(), kMaxOptionFileBytes, "is a folder"},
        {"/dev/zero", kMaxOptionFileBytes, "not a regular file"},
        {fifo, kMaxOptionFileBytes, "not a regular file"}, // and no wait for a writer
        {root.Path() + "/missing", kMaxOptionFileBytes, "No such file"},
    };
    for (const Case& c : cases) {
        std::string data = "untouched";
        std::string error;
        const bool read = ReadFile(c.path, &data, &error, c.limit);
        if (!c.refusal) {
            EXPECT_TRUE(read) << c.path << ": " << error;
            EXPECT_EQ(data, std::string(100, 'e'));
            continue;
        }
        EXPECT_FALSE(read) << c.path;
        EXPECT_EQ(data, "untouched") << c.path;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        EXPECT_EQ(error.rfind(c.path, 0), 0u) << error;
    }
}

TEST(Folders, ADataFolderHasOneOwnerUntilItIsReleased)
{
    test::TempFolder root;
    HostOptions options;
    options.dataRoot = root.Path();
    std::string error;
    auto first = Make(options, &error);
    ASSERT_TRUE(first) << error;
    // A second owner in this process opens the lock file anew, so it meets the lock as another
    // process would.
    EXPECT_FALSE(Make(options, &error));
    EXPECT_NE(error.find(root.Path() + " is in use by another process (pid " + std::to_string(getpid()) + ")"),
              std::string::npos)
        << error;
    FolderLock lock;
    EXPECT_FALSE(lock.Acquire(root.Path(), &error));
    EXPECT_FALSE(lock.IsHeld());

    first.reset();
    EXPECT_TRUE(lock.Acquire(root.Path(), &error)) << error;
    lock.Release();
    EXPECT_TRUE(Make(options, &error)) << error;
}

} // namespace
} // namespace host::foundation
