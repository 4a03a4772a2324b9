// Tests for the zip file system against archives made by the zip program and minizip's writer.
#include "zq/ZipFileSystem.h"

#include "TempFolder.h"
#include "zq/MemoryStream.h"
#include "zq/Path.h"
#include "zq/PosixFileSystem.h"
#include "zq/stdc/DateTime.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zq::test::ReadFile;
using zq::test::WriteFile;

int Shell(const std::string& command)
{
    return std::system(command.c_str());
}

std::string Noise(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

std::string Text(size_t size)
{
    std::string bytes;
    for (int line = 0; bytes.size() < size; ++line) {
        bytes += "line " + std::to_string(line) + " of a file that deflates well\n";
    }
    bytes.resize(size);
    return bytes;
}

std::string ToString(const zq::String& s)
{
    return std::string(s.data(), s.size());
}

std::string ReadStream(zq::IInputStream& in)
{
    const zq::ByteVector bytes = in.ReadAll();
    return std::string(bytes.begin(), bytes.end());
}

std::string ReadMap(const zq::MemoryMap& map)
{
    return map.GetLength() ? std::string(static_cast<const char*>(map.GetData()), map.GetLength()) : std::string();
}

std::vector<std::string> List(zq::IFileSystem& fs, zq::StringRange path)
{
    std::vector<std::string> names;
    fs.ForEach(path, [&](const zq::String& name) { names.push_back(ToString(name)); });
    return names;
}

zq::Ref<zq::ZipFileSystem> Mount(const std::string& bytes)
{
    // The archive stream owns its copy of the bytes, as a file stream would.
    const zq::Ref<zq::ArrayInputStream> stream = zq::MakeRef<zq::ArrayInputStream>();
    stream->GetBytes().assign(bytes.begin(), bytes.end());
    stream->SyncView();
    return zq::MakeRef<zq::ZipFileSystem>(stream);
}

zq::Ref<zq::ZipFileSystem> MountFile(const zq::String& path)
{
    return zq::MakeRef<zq::ZipFileSystem>(zq::PosixFileSystem().OpenRead(path));
}

// Writes an archive with minizip's own writer: it takes any name, also ones the zip
// program would never store, and the same name twice.
std::string WriteWithMinizip(const zq::test::TempFolder& dir,
                             const std::vector<std::pair<std::string, std::string>>& entries)
{
    const zq::String path = dir / "minizip.zip";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        EXPECT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return ReadFile(path);
}

uint32_t Get32(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t Get16(const std::string& b, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

void Put32(std::string& b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// Where an entry's records and data sit in an archive's bytes.
struct EntryLayout
{
    size_t mCentral = 0; // central-directory record
    size_t mLocal = 0;   // local header
    size_t mData = 0;    // first byte of the stored or deflated data
    uint32_t mCompressedSize = 0;
    uint16_t mMethod = 0;
};

EntryLayout Locate(const std::string& archive, const std::string& name)
{
    EntryLayout layout;
    for (size_t at = archive.find("PK\1\2"); at != std::string::npos; at = archive.find("PK\1\2", at + 1)) {
        if (Get16(archive, at + 28) == name.size() && archive.compare(at + 46, name.size(), name) == 0) {
            layout.mCentral = at;
            layout.mLocal = Get32(archive, at + 42);
            layout.mData = layout.mLocal + 30 + Get16(archive, layout.mLocal + 26) + Get16(archive, layout.mLocal + 28);
            layout.mCompressedSize = Get32(archive, at + 20);
            layout.mMethod = Get16(archive, at + 10);
            return layout;
        }
    }
    ADD_FAILURE() << "no entry " << name;
    return layout;
}

long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A source tree zipped by the zip program: deflated text, stored noise (-n .raw), folders
// with and without files, an empty file, names with spaces and UTF-8.
class ZipProgramArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mSource = std::string(mDir / "src");
        const std::map<std::string, std::string> files = {
            {"readme.txt", Text(20000)},
            {"noise.raw", Noise(5000, 1)},
            {"empty.txt", ""},
            {"name with spaces.txt", "spaced out\n"},
            {"ünïcödé/日本語 テキスト.txt", Text(777)},
            {"docs/guide.txt", Text(3000)},
            {"docs/deep/nested/leaf.bin", Noise(70000, 2) + Text(70000)},
            {"docs/deep/nested/leaf.raw", Noise(100, 3)},
        };
        for (const auto& [name, bytes] : files) {
            fs::create_directories(fs::path(mSource + "/" + name).parent_path());
            WriteFile(mSource + "/" + name, bytes);
        }
        fs::create_directories(mSource + "/emptydir");
        mArchivePath = mDir / "archive.zip";
        ASSERT_EQ(Shell("cd '" + mSource + "' && touch -t 202001021304.06 readme.txt && zip -q -r -n .raw '" +
                        std::string(mArchivePath) + "' ."),
                  0);
        mArchive = ReadFile(mArchivePath);
        // The same tree in the zip64 format (-fz), with its 64-bit size records.
        mArchive64Path = mDir / "archive64.zip";
        ASSERT_EQ(Shell("cd '" + mSource + "' && zip -q -r -fz -n .raw '" + std::string(mArchive64Path) + "' ."), 0);
    }

    void ExpectEveryFileReadsBack(zq::ZipFileSystem& zip);

    // Every file of the source tree, by its path relative to the tree.
    std::map<std::string, std::string> SourceFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(mSource)) {
            if (entry.is_regular_file()) {
                files[fs::relative(entry.path(), mSource).string()] = ReadFile(entry.path().string());
            }
        }
        return files;
    }

    zq::test::TempFolder mDir;
    std::string mSource;
    zq::String mArchivePath;
    zq::String mArchive64Path;
    std::string mArchive;
};

TEST_F(ZipProgramArchive, HoldsStoredAndDeflatedEntriesAndFolders)
{
    // The fixture really exercises both methods and directory entries, as minizip sees them.
    unzFile archive = unzOpen64(mArchivePath.c_str());
    ASSERT_NE(archive, nullptr);
    std::set<uLong> methods;
    int directories = 0;
    for (int status = unzGoToFirstFile(archive); status == UNZ_OK; status = unzGoToNextFile(archive)) {
        unz_file_info64 info;
        char name[256];
        ASSERT_EQ(unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        methods.insert(info.compression_method);
        directories += name[std::strlen(name) - 1] == '/';
    }
    unzClose(archive);
    EXPECT_EQ(methods, (std::set<uLong>{0, Z_DEFLATED}));
    EXPECT_GE(directories, 4);
}

TEST_F(ZipProgramArchive, EveryFileReadsBackEqualToItsSource)
{
    for (const zq::String& archive : {mArchivePath, mArchive64Path}) {
        SCOPED_TRACE(archive.c_str());
        ExpectEveryFileReadsBack(*MountFile(archive));
    }
}

TEST_F(ZipProgramArchive, EncryptedEntriesAreRefused)
{
    // Without a password the bytes would come out as noise.
    ASSERT_EQ(Shell("cd '" + mSource + "' && zip -q -P secret '" + std::string(mDir / "secret.zip") + "' readme.txt"),
              0);
    const zq::Ref<zq::ZipFileSystem> zip = MountFile(mDir / "secret.zip");
    zq::FileInfo info;
    EXPECT_TRUE(zip->IsOpen());
    EXPECT_TRUE(List(*zip, "").empty()) << "an entry that cannot be read is not listed";
    EXPECT_FALSE(zip->Stat("readme.txt", info));
    EXPECT_FALSE(zip->OpenRead("readme.txt"));
    EXPECT_FALSE(zip->MapFile("readme.txt", 0, 0));
}

TEST(ZipFileSystem, EntryWithADamagedZip64FieldIsNeitherListedNorServed)
{
    // The last entry of a zip64 archive made by the zip program keeps its uncompressed size
    // in its zip64 extra field. That field is made to claim more bytes than the archive
    // holds, with its first record claiming more still: the walk over the central
    // directory skips past the damage, but reading the entry's information does not.
    const zq::test::TempFolder dir;
    WriteFile(dir / "a.txt", Text(500));
    WriteFile(dir / "z.txt", Text(700));
    ASSERT_EQ(Shell("cd '" + std::string(dir.Path()) + "' && zip -q -X -fz t.zip a.txt z.txt"), 0);
    std::string bytes = ReadFile(dir / "t.zip");
    const EntryLayout last = Locate(bytes, "z.txt");
    ASSERT_EQ(Get32(bytes, last.mCentral + 24), 0xFFFFFFFFu) << "the size lives in the zip64 field";
    const size_t extra = last.mCentral + 46 + Get16(bytes, last.mCentral + 28);
    ASSERT_EQ(Get16(bytes, extra), 0x0001) << "the zip64 field comes first";
    const auto put16 = [&](size_t at, uint16_t value) {
        bytes[at] = static_cast<char>(value);
        bytes[at + 1] = static_cast<char>(value >> 8);
    };
    put16(last.mCentral + 30, 0x0FFF);
    put16(extra + 2, 0xFFF0);

    const zq::Ref<zq::ZipFileSystem> zip = Mount(bytes);
    ASSERT_TRUE(zip->IsOpen());
    EXPECT_EQ(List(*zip, ""), std::vector<std::string>{"a.txt"});
    zq::FileInfo info;
    EXPECT_FALSE(zip->Stat("z.txt", info));
    EXPECT_FALSE(zip->OpenRead("z.txt"));
    EXPECT_FALSE(zip->MapFile("z.txt", 0, 0));
    ASSERT_TRUE(zip->Stat("a.txt", info));
    EXPECT_EQ(info.mSize, 500u);
    const zq::Ref<zq::IInputStream> in = zip->OpenRead("a.txt");
    ASSERT_TRUE(in);
    EXPECT_EQ(ReadStream(*in), Text(500));
}

void ZipProgramArchive::ExpectEveryFileReadsBack(zq::ZipFileSystem& zip)
{
    EXPECT_TRUE(zip.IsOpen());
    EXPECT_EQ(ToString(zip.GetTypeName()), "ZipFileSystem");
    for (const auto& [name, bytes] : SourceFiles()) {
        SCOPED_TRACE(name);
        const zq::String path(name.data(), name.size());
        const zq::Ref<zq::IInputStream> in = zip.OpenRead(path);
        ASSERT_TRUE(in);
        EXPECT_EQ(in->Tell(), 0);
        EXPECT_EQ(ReadStream(*in), bytes);
        const zq::Ref<zq::MemoryMap> map = zip.MapFile(path, 0, 0);
        ASSERT_TRUE(map);
        EXPECT_FALSE(map->IsExternalMemory());
        EXPECT_EQ(ReadMap(*map), bytes);
        zq::FileInfo info;
        info.mIsDirectory = true;
        ASSERT_TRUE(zip.Stat(path, info));
        EXPECT_FALSE(info.mIsDirectory);
        EXPECT_EQ(info.mSize, bytes.size());
        EXPECT_TRUE(zip.IsFile("/" + path));
    }
}

TEST_F(ZipProgramArchive, ListingsMatchTheSourceTree)
{
    const zq::Ref<zq::ZipFileSystem> zip = MountFile(mArchivePath);
    // Every directory of the source lists the same names, and each child is what it was.
    std::vector<std::string> folders = {""};
    for (const auto& entry : fs::recursive_directory_iterator(mSource)) {
        if (entry.is_directory()) {
            folders.push_back(fs::relative(entry.path(), mSource).string());
        }
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        std::set<std::string> expected;
        for (const auto& entry : fs::directory_iterator(mSource + "/" + folder)) {
            expected.insert(entry.path().filename().string());
        }
        const zq::String path(folder.data(), folder.size());
        const std::vector<std::string> listed = List(*zip, path);
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
        EXPECT_EQ(listed.size(), expected.size());
        zq::FileInfo info;
        ASSERT_TRUE(zip->Stat(path, info));
        EXPECT_TRUE(info.mIsDirectory);
        EXPECT_FALSE(zip->OpenRead(path));
        EXPECT_FALSE(zip->MapFile(path, 0, 0));
    }
    EXPECT_TRUE(List(*zip, "emptydir").empty());
    EXPECT_TRUE(List(*zip, "readme.txt").empty());
    EXPECT_TRUE(List(*zip, "missing").empty());
}

TEST_F(ZipProgramArchive, StatGivesTheRecordedDateAndTime)
{
    const zq::Ref<zq::ZipFileSystem> zip = MountFile(mArchivePath);
    Quarro::StdC::DateTime expected;
    expected.Set(2020, 1, 2, 13, 4, 6, 0);
    zq::FileInfo info;
    ASSERT_TRUE(zip->Stat("readme.txt", info));
    EXPECT_EQ(info.mModificationTime, expected.GetSeconds());
    EXPECT_EQ(info.mSize, 20000u);
}

TEST_F(ZipProgramArchive, IsReadOnly)
{
    const zq::Ref<zq::ZipFileSystem> zip = MountFile(mArchivePath);
    EXPECT_TRUE(zip->IsReadOnly());
    EXPECT_FALSE(zip->OpenWrite("readme.txt"));
    EXPECT_FALSE(zip->OpenWrite("new.txt"));
    EXPECT_FALSE(zip->OpenAppend("readme.txt"));
    EXPECT_FALSE(zip->OpenReadWrite("readme.txt"));
    EXPECT_FALSE(zip->CreateDirectory("newdir"));
    EXPECT_FALSE(zip->CreateDirectories("a/b"));
    EXPECT_FALSE(zip->Move("readme.txt", "moved.txt"));
    zip->Delete("readme.txt");
    zip->DeleteRecursively("", 0);
    const zq::Ref<zq::IInputStream> in = zip->OpenRead("readme.txt");
    ASSERT_TRUE(in);
    EXPECT_EQ(ReadStream(*in), Text(20000));
    zq::PosixFileSystem posix;
    EXPECT_TRUE(zip->CopyTo("docs/guide.txt", posix, mDir / "copy.txt"));
    EXPECT_EQ(ReadFile(mDir / "copy.txt"), Text(3000));
}

TEST_F(ZipProgramArchive, MapsOnlyWholeEntries)
{
    zq::Ref<zq::ZipFileSystem> zip = MountFile(mArchivePath);
    EXPECT_FALSE(zip->MapFile("readme.txt", 0, 10));
    EXPECT_FALSE(zip->MapFile("readme.txt", 10, 0));
    EXPECT_FALSE(zip->MapFileAt("readme.txt", 4, 4));
    const zq::Ref<zq::MemoryMap> map = zip->MapFile("readme.txt", 0, 0);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetLength(), 20000u);
    const zq::Ref<zq::MemoryMap> empty = zip->MapFile("empty.txt", 0, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetLength(), 0u);

    // Streams and maps own their bytes: they outlive the file system.
    const zq::Ref<zq::IInputStream> in = zip->OpenRead("docs/guide.txt");
    const zq::Ref<zq::MemoryMap> guide = zip->MapFile("docs/guide.txt", 0, 0);
    ASSERT_TRUE(in && guide);
    zip = nullptr;
    EXPECT_EQ(ReadStream(*in), Text(3000));
    EXPECT_EQ(ReadMap(*guide), Text(3000));
}

TEST_F(ZipProgramArchive, TruncatedArchiveIsEmpty)
{
    // Every proper prefix loses some of the end-of-central-directory record: nothing is
    // served. Every cut near the end, a sample of the others.
    for (size_t length = 0; length < mArchive.size(); length += length + 200 < mArchive.size() ? 61 : 1) {
        const zq::Ref<zq::ZipFileSystem> zip = Mount(mArchive.substr(0, length));
        ASSERT_FALSE(zip->IsOpen()) << length;
        ASSERT_TRUE(List(*zip, "").empty()) << length;
        zq::FileInfo info;
        ASSERT_TRUE(zip->Stat("/", info));
        ASSERT_TRUE(info.mIsDirectory);
        ASSERT_FALSE(zip->OpenRead("readme.txt"));
    }
}

TEST_F(ZipProgramArchive, DamagedCentralDirectoryGivesAnEmptyFileSystem)
{
    const EntryLayout middle = Locate(mArchive, "docs/guide.txt");
    const size_t endRecord = mArchive.rfind("PK\5\6");
    ASSERT_NE(endRecord, std::string::npos);
    const struct
    {
        const char* mWhat;
        size_t mAt;
        uint32_t mValue;
    } damages[] = {
        {"a record's signature", middle.mCentral, 0x12345678},
        {"a record's name length", middle.mCentral + 28, 0xFFFF},
        {"the directory's offset", endRecord + 16, Get32(mArchive, endRecord + 16) + 1},
        {"the directory's size", endRecord + 12, Get32(mArchive, endRecord + 12) + 50},
        {"the entry counts", endRecord + 8, Get32(mArchive, endRecord + 8) + 0x10001},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.mWhat);
        std::string bytes = mArchive;
        Put32(bytes, damage.mAt, damage.mValue);
        const zq::Ref<zq::ZipFileSystem> zip = Mount(bytes);
        EXPECT_FALSE(zip->IsOpen());
        EXPECT_TRUE(List(*zip, "").empty());
        EXPECT_FALSE(zip->OpenRead("readme.txt"));
    }
}

TEST_F(ZipProgramArchive, DamagedEntryDataFailsTheReadNotTheArchive)
{
    // A byte changed in deflated data (an inflate error or a CRC mismatch) and in stored
    // data (a CRC mismatch): the entry is refused, its neighbours still read. In the zip64
    // archive the large entry's sizes are ones minizip misses, so the CRC is ours to check.
    const std::string archive64 = ReadFile(mArchive64Path);
    const struct
    {
        const std::string* mArchive;
        const char* mName;
    } cases[] = {
        {&mArchive, "readme.txt"},
        {&mArchive, "noise.raw"},
        {&mArchive, "docs/deep/nested/leaf.bin"},
        {&archive64, "docs/deep/nested/leaf.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        const EntryLayout entry = Locate(*c.mArchive, c.mName);
        // Not the last byte of deflated data: its end-of-block code may break with every
        // byte already out, and those bytes pass the CRC.
        for (const size_t at : {size_t(0), size_t(entry.mCompressedSize / 2)}) {
            std::string bytes = *c.mArchive;
            bytes[entry.mData + at] = static_cast<char>(bytes[entry.mData + at] ^ 0x55);
            const zq::Ref<zq::ZipFileSystem> zip = Mount(bytes);
            EXPECT_TRUE(zip->IsOpen());
            EXPECT_FALSE(zip->OpenRead(c.mName)) << at;
            EXPECT_FALSE(zip->MapFile(c.mName, 0, 0)) << at;
            const zq::Ref<zq::IInputStream> other = zip->OpenRead("docs/guide.txt");
            ASSERT_TRUE(other);
            EXPECT_EQ(ReadStream(*other), Text(3000));
        }
    }
}

TEST_F(ZipProgramArchive, RecordedSizesMustFitTheArchive)
{
    const EntryLayout deflated = Locate(mArchive, "readme.txt");
    const EntryLayout stored = Locate(mArchive, "noise.raw");
    ASSERT_EQ(deflated.mMethod, Z_DEFLATED);
    ASSERT_EQ(stored.mMethod, 0);
    // Each lie is written to both the central record and the local header, so that only
    // the size check stands between it and an allocation.
    const struct
    {
        const char* mWhat;
        EntryLayout mEntry;
        int mField; // 0 compressed, 1 uncompressed
        uint32_t mValue;
    } lies[] = {
        {"deflated, claiming almost 2 GiB", deflated, 1, 0x7FFF0000},
        {"deflated, claiming 4 GiB", deflated, 1, 0xFFFFFFF0},
        {"deflated, more than its bytes can expand to", deflated, 1, deflated.mCompressedSize * 1033},
        {"stored, one byte more than its bytes", stored, 1, 5001},
        {"stored, reaching past the archive", stored, 0, 0x40000000},
        {"deflated, compressed bytes past the archive", deflated, 0, static_cast<uint32_t>(mArchive.size())},
    };
    const long peakBefore = PeakResidentKilobytes();
    for (const auto& lie : lies) {
        SCOPED_TRACE(lie.mWhat);
        std::string bytes = mArchive;
        const size_t centralField = lie.mEntry.mCentral + (lie.mField ? 24 : 20);
        const size_t localField = lie.mEntry.mLocal + (lie.mField ? 22 : 18);
        Put32(bytes, centralField, lie.mValue);
        Put32(bytes, localField, lie.mValue);
        if (lie.mEntry.mMethod == 0 && lie.mField == 0) {
            Put32(bytes, centralField + 4, lie.mValue);
            Put32(bytes, localField + 4, lie.mValue);
        }
        const zq::Ref<zq::ZipFileSystem> zip = Mount(bytes);
        ASSERT_TRUE(zip->IsOpen());
        const char* name = lie.mEntry.mLocal == deflated.mLocal ? "readme.txt" : "noise.raw";
        EXPECT_FALSE(zip->OpenRead(name));
        EXPECT_FALSE(zip->MapFile(name, 0, 0));
        EXPECT_TRUE(zip->OpenRead("docs/guide.txt"));
    }
    EXPECT_LT(PeakResidentKilobytes() - peakBefore, 256 * 1024) << "a lying size was allocated";
}

TEST(ZipFileSystem, TreeFromEntryNames)
{
    // The entries a/b.txt and a/c/ (a directory entry) and x/y/z.bin alone, as zip stores
    // files and folders named one by one.
    zq::test::TempFolder dir;
    fs::create_directories(std::string(dir / "a/c"));
    fs::create_directories(std::string(dir / "x/y"));
    WriteFile(dir / "a/b.txt", "bee");
    WriteFile(dir / "x/y/z.bin", "zed");
    ASSERT_EQ(Shell("cd '" + std::string(dir.Path()) + "' && zip -q t.zip a/b.txt a/c/ x/y/z.bin"), 0);
    const zq::Ref<zq::ZipFileSystem> zip = MountFile(dir / "t.zip");
    EXPECT_EQ(List(*zip, ""), (std::vector<std::string>{"a", "x"}));
    EXPECT_EQ(List(*zip, "/"), (std::vector<std::string>{"a", "x"}));
    EXPECT_EQ(List(*zip, "a"), (std::vector<std::string>{"b.txt", "c"}));
    EXPECT_EQ(List(*zip, "x"), (std::vector<std::string>{"y"}));
    EXPECT_EQ(List(*zip, "x/y"), (std::vector<std::string>{"z.bin"}));
    for (const char* folder : {"a", "a/c", "x", "/x/y"}) {
        zq::FileInfo info;
        info.mSize = 99;
        ASSERT_TRUE(zip->Stat(folder, info)) << folder;
        EXPECT_TRUE(info.mIsDirectory) << folder;
        EXPECT_EQ(info.mSize, 99u) << folder;
        EXPECT_FALSE(zip->OpenRead(folder)) << folder;
    }
    // Lookups: a leading '/' is skipped; matching is byte for byte and case-sensitive;
    // "." and ".." are not interpreted.
    const struct
    {
        const char* mPath;
        const char* mBytes; // null: not found
    } lookups[] = {
        {"a/b.txt", "bee"},   {"/a/b.txt", "bee"},   {"x/y/z.bin", "zed"},   {"A/b.txt", nullptr},
        {"a/B.txt", nullptr}, {"a//b.txt", nullptr}, {"a/./b.txt", nullptr}, {"x/../a/b.txt", nullptr},
        {"a/b.txt/", "bee"},  {"a/b", nullptr},
    };
    for (const auto& lookup : lookups) {
        SCOPED_TRACE(lookup.mPath);
        const zq::Ref<zq::IInputStream> in = zip->OpenRead(lookup.mPath);
        ASSERT_EQ(static_cast<bool>(in), lookup.mBytes != nullptr);
        if (in) {
            EXPECT_EQ(ReadStream(*in), lookup.mBytes);
        }
    }
}

TEST(ZipFileSystem, LaterEntryOfTheSameNameWins)
{
    zq::test::TempFolder dir;
    const zq::Ref<zq::ZipFileSystem> zip =
        Mount(WriteWithMinizip(dir, {{"same.txt", "first"}, {"other.txt", "x"}, {"same.txt", "second!"}}));
    EXPECT_EQ(List(*zip, ""), (std::vector<std::string>{"same.txt", "other.txt"}));
    const zq::Ref<zq::IInputStream> in = zip->OpenRead("same.txt");
    ASSERT_TRUE(in);
    EXPECT_EQ(ReadStream(*in), "second!");
    zq::FileInfo info;
    ASSERT_TRUE(zip->Stat("same.txt", info));
    EXPECT_EQ(info.mSize, 7u);
}

TEST(ZipFileSystem, EntryNamesStayInsideTheArchive)
{
    zq::test::TempFolder dir;
    const std::string longName = std::string(256, 'n');
    const zq::Ref<zq::ZipFileSystem> zip = Mount(WriteWithMinizip(dir, {
                                                                           {"../evil.txt", "1"},
                                                                           {"a/../../evil.txt", "2"},
                                                                           {"..", "3"},
                                                                           {"/abs/x.txt", "4"},
                                                                           {"@native.txt", "5"},
                                                                           {"ok/./y.txt", "6"},
                                                                           {"win\\z.txt", "7"},
                                                                           {"a/../back.txt", "8"},
                                                                           {".", "9"},
                                                                           {"deep//er/", ""},
                                                                           {longName, "10"},
                                                                           {std::string(255, 'm'), "11"},
                                                                       }));
    ASSERT_TRUE(zip->IsOpen());
    EXPECT_EQ(List(*zip, ""),
              (std::vector<std::string>{"abs", "ok", "win", "back.txt", "deep", std::string(255, 'm')}));
    const struct
    {
        const char* mPath;
        const char* mBytes;
    } reads[] = {{"abs/x.txt", "4"}, {"ok/y.txt", "6"}, {"win/z.txt", "7"}, {"back.txt", "8"}};
    for (const auto& read : reads) {
        const zq::Ref<zq::IInputStream> in = zip->OpenRead(read.mPath);
        ASSERT_TRUE(in) << read.mPath;
        EXPECT_EQ(ReadStream(*in), read.mBytes);
    }
    EXPECT_TRUE(zip->IsDirectory("deep/er"));

    // Copying the whole archive out, name by name, puts nothing beside the target folder.
    zq::PosixFileSystem posix;
    const zq::String out = dir / "sandbox/out";
    ASSERT_TRUE(posix.CreateDirectories(out));
    std::function<void(const zq::String&)> copy = [&](const zq::String& path) {
        zip->ForEach(path, [&](const zq::String& name) {
            EXPECT_NE(ToString(name), "..");
            EXPECT_NE(ToString(name), ".");
            EXPECT_FALSE(name.empty());
            const zq::String child = zq::PathJoin(path, name);
            if (zip->IsDirectory(child)) {
                posix.CreateDirectories(out + child);
                copy(child);
            } else {
                EXPECT_TRUE(zip->CopyTo(child, posix, out + child));
            }
        });
    };
    copy("");
    EXPECT_EQ(List(posix, dir / "sandbox"), (std::vector<std::string>{"out"}));
    EXPECT_EQ(ReadFile(out + "/abs/x.txt"), "4");
}

TEST(ZipFileSystem, StreamsThatAreNoArchiveGiveAnEmptyFileSystem)
{
    zq::test::TempFolder dir;
    const std::string emptyArchive = WriteWithMinizip(dir, {});
    const struct
    {
        const char* mWhat;
        zq::Ref<zq::ZipFileSystem> mZip;
        bool mOpen;
    } cases[] = {
        {"text", Mount("this is not a zip archive"), false},
        {"nothing", Mount(""), false},
        {"no stream", zq::MakeRef<zq::ZipFileSystem>(nullptr), false},
        // Only its end record, at offset 0, where minizip's search takes it for none.
        {"an archive without entries", Mount(emptyArchive), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        EXPECT_EQ(c.mZip->IsOpen(), c.mOpen);
        EXPECT_TRUE(List(*c.mZip, "").empty());
        zq::FileInfo info;
        ASSERT_TRUE(c.mZip->Stat("", info));
        EXPECT_TRUE(info.mIsDirectory);
        EXPECT_FALSE(c.mZip->Stat("a", info));
        EXPECT_FALSE(c.mZip->OpenRead("a"));
        EXPECT_FALSE(c.mZip->MapFile("a", 0, 0));
        EXPECT_FALSE(c.mZip->OpenRead(""));
    }
}

TEST(ZipFileSystemConcurrency, ThreadsReadOneArchiveAtOnce)
{
    zq::test::TempFolder dir;
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 8; ++i) {
        entries.emplace_back("f" + std::to_string(i), Text(4000 + i * 1000) + Noise(3000, i));
    }
    const zq::Ref<zq::ZipFileSystem> zip = Mount(WriteWithMinizip(dir, entries));
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const auto& [name, bytes] = entries[(t + round) % entries.size()];
                const zq::String path(name.data(), name.size());
                zq::FileInfo info;
                const zq::Ref<zq::IInputStream> in = zip->OpenRead(path);
                const zq::Ref<zq::MemoryMap> map = zip->MapFile(path, 0, 0);
                if (!in || !map || ReadStream(*in) != bytes || ReadMap(*map) != bytes || !zip->Stat(path, info) ||
                    info.mSize != bytes.size() || List(*zip, "").size() != entries.size()) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
