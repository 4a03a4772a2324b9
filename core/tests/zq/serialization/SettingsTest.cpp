// Tests of the settings store: loading or creating "var/settings.sb", typed reads, saving and surviving a failed
// rewrite.
#include "zq/serialization/Settings.h"

#include "zq/PosixFileSystem.h"
#include "zq/debug/Log.h"
#include "zq/serialization/Conversion.h"

#include "../TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zq::serialization::test {
namespace {

using zq::test::TempFolder;

// Every logged line's text, for the reasons settings start empty.
struct LogLines : zq::log::ILogListener
{
    LogLines() { zq::log::AddListener(this); }
    ~LogLines() override { zq::log::RemoveListener(this); }
    void Write(uint32_t, const char*, uint64_t, const char* text, uint64_t length) override
    {
        lines.emplace_back(text, length);
    }
    bool Contains(std::string_view part) const
    {
        for (const std::string& line : lines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;
};

// Points the process-wide settings at a fresh documents folder for one test.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::SetDocumentsPath(mDocuments.Path());
        Settings::Release();
    }
    void TearDown() override
    {
        Settings::Release();
        Settings::SetDocumentsPath("");
    }

    std::string SettingsFile() const { return std::string((mDocuments / "var/settings.sb").c_str()); }

    // Stores an Int32 into the "general_user" object and saves at once, as users do.
    static bool StoreVolume(int32_t value)
    {
        const Object user = Settings::GetObject(Settings::GetDatabase(), "general_user");
        uint8_t* storage = user.SetField("volume", FieldType(reflect::PrimitiveTypeInt32));
        return storage &&
               ConvertFromInt32(user.GetDatabase(), storage, FieldType(reflect::PrimitiveTypeInt32), value) &&
               Settings::SaveDefault();
    }
    static int32_t ReadVolumeFresh()
    {
        Settings::Release();
        return Settings::GetObject(Settings::GetDatabase(), "general_user").GetInt32("volume");
    }

    TempFolder mDocuments;
};

TEST_F(SettingsTest, AFreshInstallGivesAnEmptyDatabaseAndDefaults)
{
    LogLines log;
    Settings::Holder& holder = Settings::GetDatabase();
    EXPECT_TRUE(log.Contains("no readable settings file"));
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->IsLoaded());
    EXPECT_EQ(holder->GetRoot().GetFieldCount(), 0u);
    EXPECT_EQ(&Settings::GetDatabase(), &holder); // loaded once

    const Object user = Settings::GetObject(holder, "general_user");
    ASSERT_TRUE(user.IsValid());
    EXPECT_EQ(holder->GetRoot().GetFieldCount(), 1u);
    EXPECT_EQ(Settings::GetObject(holder, "general_user"), user); // found, not made again
    EXPECT_EQ(user.GetInt32("user_age_over_minimum"), 0);
    EXPECT_STREQ(user.GetCData("missing"), "");
    EXPECT_EQ(user.GetString("missing", "fallback"), "fallback");
    EXPECT_FALSE(user.GetArray("missing").IsValid());
    EXPECT_FALSE(std::filesystem::exists(SettingsFile())); // nothing changed, nothing written

    Settings::Holder none;
    EXPECT_FALSE(Settings::GetObject(none, "general_user").IsValid());
}

TEST_F(SettingsTest, TypedReadsConvertOrFallBack)
{
    const Object user = Settings::GetObject(Settings::GetDatabase(), "general_user");
    Database* db = user.GetDatabase();
    ConvertFromCString(db, user.SetField("name", FieldType(reflect::PrimitiveTypeCString)),
                       FieldType(reflect::PrimitiveTypeCString), String("Kai"));
    ConvertFromFloat(db, user.SetField("audio_music_volume", FieldType(reflect::PrimitiveTypeFloat)),
                     FieldType(reflect::PrimitiveTypeFloat), 0.75f);
    Array list = db->CreateArray(FieldType(reflect::PrimitiveTypeInt32), 2);
    ConvertFromArray(db, user.SetField("list", FieldType(reflect::PrimitiveTypeReference)),
                     FieldType(reflect::PrimitiveTypeReference), list);

    EXPECT_EQ(user.GetString("name", "x"), "Kai");
    EXPECT_STREQ(user.GetCData("name"), "Kai");
    EXPECT_EQ(user.GetInt32("name"), 0); // text is no number
    EXPECT_EQ(user.GetInt32("audio_music_volume"), 0);
    EXPECT_EQ(user.GetString("audio_music_volume", "d"), "d");
    EXPECT_STREQ(user.GetCData("audio_music_volume"), "");
    EXPECT_EQ(user.GetArray("list"), list);
    EXPECT_FALSE(Object().GetArray("list").IsValid());
    EXPECT_EQ(Object().GetString("name", "d"), "d");

    // A field of another kind is replaced by a reference to a new object.
    const Object child = user.GetOrCreateObject("name");
    ASSERT_TRUE(child.IsValid());
    EXPECT_EQ(user.GetOrCreateObject("name"), child);
    EXPECT_FALSE(Object().GetOrCreateObject("x").IsValid());
}

TEST_F(SettingsTest, EveryChangeIsSavedAndReadBackByTheNextLoad)
{
    ASSERT_TRUE(StoreVolume(41));
    const std::string image = zq::test::ReadFile(SettingsFile());
    ASSERT_GE(image.size(), 8u);
    EXPECT_EQ(image.substr(0, 4), "SBIN"); // plain, uncompressed
    EXPECT_EQ(ReadVolumeFresh(), 41);

    ASSERT_TRUE(StoreVolume(42));
    EXPECT_EQ(ReadVolumeFresh(), 42);

    // Another holder with the file system and folder given directly sees the same.
    PosixFileSystem fileSystem;
    Settings::Holder holder;
    Settings::Load(fileSystem, mDocuments.Path(), holder, Settings::kDefaultPath);
    EXPECT_EQ(Settings::GetObject(holder, "general_user").GetInt32("volume"), 42);
    Settings::Load(fileSystem, mDocuments.Path(), holder, "other.sb"); // a full holder is kept
    EXPECT_EQ(Settings::GetObject(holder, "general_user").GetInt32("volume"), 42);
}

TEST_F(SettingsTest, DamagedFilesAreIgnoredAndReplacedAtTheNextSave)
{
    ASSERT_TRUE(StoreVolume(7));
    const std::string good = zq::test::ReadFile(SettingsFile());
    const std::string damaged[] = {good.substr(0, good.size() / 2), "ZZZZ" + good.substr(4), std::string(),
                                   good.substr(0, 40) + std::string(good.size() - 40, '\x5A')};
    const std::string aside = SettingsFile() + Settings::kCorruptSuffix;
    for (const std::string& bytes : damaged) {
        zq::test::WriteFile(SettingsFile(), bytes);
        LogLines log;
        EXPECT_EQ(ReadVolumeFresh(), 0);
        EXPECT_TRUE(log.Contains("is not a valid settings database; starting with empty settings (kept as"));
        EXPECT_EQ(Settings::GetDatabase()->GetRoot().GetFieldCount(), 1u); // just the new user object
        // The damaged bytes are kept aside, never overwritten by the next save.
        EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
        EXPECT_EQ(zq::test::ReadFile(aside), bytes);
    }
    ASSERT_TRUE(StoreVolume(8));
    EXPECT_EQ(ReadVolumeFresh(), 8);
}

TEST_F(SettingsTest, ADirectoryAtTheSettingsPathGivesAnEmptyDatabaseAndStaysInPlace)
{
    std::filesystem::create_directories(SettingsFile());
    EXPECT_TRUE(Settings::GetDatabase()->IsLoaded());
    EXPECT_EQ(Settings::GetDatabase()->GetRoot().GetFieldCount(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(SettingsFile()));
    EXPECT_FALSE(std::filesystem::exists(SettingsFile() + Settings::kCorruptSuffix));
}

TEST_F(SettingsTest, WithoutADocumentsFolderNothingIsReadOrWritten)
{
    Settings::SetDocumentsPath("");
    Settings::Release();
    EXPECT_TRUE(Settings::GetDatabase()->IsLoaded());
    EXPECT_FALSE(StoreVolume(3));
    EXPECT_FALSE(Settings::Save(Settings::Holder(), Settings::kDefaultPath));
}

// A file system whose rewrite streams kill the process after `limit` bytes reached the file.
class KillingFileSystem : public PosixFileSystem
{
public:
    explicit KillingFileSystem(uint64_t limit) : mLimit(limit) {}

    Ref<IOutputStream> OpenWrite(StringRange path) override
    {
        Ref<IOutputStream> inner = PosixFileSystem::OpenWrite(path);
        return inner ? Ref<IOutputStream>(new Stream(inner, mLimit)) : nullptr;
    }

private:
    class Stream : public IOutputStream
    {
    public:
        Stream(Ref<IOutputStream> inner, uint64_t limit) : mInner(std::move(inner)), mLimit(limit) {}
        uint64_t Write(const void* source, uint64_t n) override
        {
            const uint64_t taken = mInner->Write(source, std::min(n, mLimit));
            mInner->Flush();
            kill(getpid(), SIGKILL);
            return taken;
        }
        void Flush() override { mInner->Flush(); }
        void Close() override { mInner->Close(); }
        bool IsClosed() override { return mInner->IsClosed(); }
        int64_t Tell() override { return mInner->Tell(); }
        void Seek(int64_t offset, int whence) override { mInner->Seek(offset, whence); }
        bool HasError() override { return mInner->HasError(); }

    private:
        Ref<IOutputStream> mInner;
        uint64_t mLimit;
    };

    uint64_t mLimit;
};

// Runs `body` in a child process and returns its wait status.
template <class F>
int RunInChild(F body)
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(SettingsTest, AProcessKilledMidRewriteLeavesThePreviousSettings)
{
    ASSERT_TRUE(StoreVolume(100));
    const std::string before = zq::test::ReadFile(SettingsFile());
    for (const uint64_t limit : {uint64_t(0), uint64_t(5), before.size() / 2, before.size() - 1}) {
        SCOPED_TRACE(limit);
        const int status = RunInChild([&] {
            Settings::Holder& holder = Settings::GetDatabase();
            const Object user = Settings::GetObject(holder, "general_user");
            StoreLittleEndian(user.SetField("volume", FieldType(reflect::PrimitiveTypeInt32)), 200);
            user.SetField("added_to_grow_the_file", FieldType(reflect::PrimitiveTypeDouble));
            KillingFileSystem fileSystem(limit);
            Settings::Save(fileSystem, Settings::GetDocumentsPath(), holder, Settings::kDefaultPath);
            return 0; // not reached
        });
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        EXPECT_EQ(zq::test::ReadFile(SettingsFile()), before);
        EXPECT_EQ(ReadVolumeFresh(), 100);
    }
}

TEST_F(SettingsTest, AWriteThatFailsPartWayKeepsThePreviousSettings)
{
    ASSERT_TRUE(StoreVolume(100));
    const std::string before = zq::test::ReadFile(SettingsFile());
    // The file-size limit makes the real write fail after 64 bytes, inside the child only.
    const int status = RunInChild([] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 2;
        }
        return StoreVolume(200) ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0); // the save reported its failure
    EXPECT_EQ(zq::test::ReadFile(SettingsFile()), before);
    EXPECT_EQ(ReadVolumeFresh(), 100);
    // No temporary file is left behind by a failure the process lived through.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(std::string((mDocuments / "var").c_str()))) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

} // namespace
} // namespace zq::serialization::test
