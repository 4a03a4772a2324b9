// Tests of the blocking file hook: path building, descriptors, reads, short reads and concurrent engine threads.
#include "SoundTestFixture.h"

#include "zq/wwise/WwiseIOHookBlocking.h"

#include <atomic>
#include <thread>

namespace zq::sound::test {

namespace wwise = host::wwise;

class IOHookTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        mStreams = wwise::StreamMgr::Create({});
        ASSERT_NE(mStreams, nullptr);
    }
    void TearDown() override
    {
        mHook.Term();
        mStreams->Destroy();
        SoundTest::TearDown();
    }
    void WriteText(const std::string& folder, const std::string& name, const std::string& text)
    {
        WriteBytes(folder, name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The whole file read through the hook, or "<fail>".
    std::string ReadAll(wwise::FileDesc& desc)
    {
        std::string text(size_t(desc.fileSize), '\0');
        wwise::TransferInfo transfer{0, uint32_t(text.size()), uint32_t(text.size())};
        return mHook.Read(desc, {}, text.data(), transfer) == wwise::kSuccess ? text : "<fail>";
    }

    wwise::StreamMgr* mStreams = nullptr;
    WwiseIOHookBlocking mHook;
};

TEST_F(IOHookTest, InitRefusesNonBlockingSchedulerAndBecomesTheResolver)
{
    wwise::DeviceSettings deferred;
    deferred.schedulerTypeFlags = 0x02;
    EXPECT_EQ(mHook.Init(deferred, "/published/", "sound/", "audio/"), wwise::kFail);
    EXPECT_EQ(mStreams->GetFileLocationResolver(), nullptr);

    EXPECT_EQ(mHook.Init({}, "/published/", "sound/", "audio/"), wwise::kSuccess);
    EXPECT_EQ(mStreams->GetFileLocationResolver(), &mHook);
    EXPECT_GE(mHook.GetDeviceId(), 0);
    mHook.Term();
    EXPECT_EQ(mStreams->GetFileLocationResolver(), nullptr);
}

TEST_F(IOHookTest, OpenByNameReadsUnderBaseAndBankPath)
{
    WriteText("sound", "Foo.bnk", "foo bank");
    ASSERT_EQ(mHook.Init({}, "/published/", "sound/", "audio/"), wwise::kSuccess);
    wwise::FileSystemFlags flags;
    wwise::FileDesc desc;
    bool sync = true;
    ASSERT_EQ(mHook.OpenByName("Foo.bnk", wwise::OpenMode::Read, &flags, sync, desc), wwise::kSuccess);
    EXPECT_EQ(desc.fileSize, 8);
    EXPECT_EQ(desc.deviceId, mHook.GetDeviceId());
    EXPECT_NE(desc.fileHandle, 0u);
    EXPECT_EQ(ReadAll(desc), "foo bank");
    EXPECT_EQ(mHook.Close(desc), wwise::kSuccess);
    EXPECT_EQ(mHook.GetOpenFileCount(), 0u);

    // Refused before any path is built: a foreign format owner, missing flags or name, no file.
    flags.companyId = 2;
    EXPECT_EQ(mHook.OpenByName("Foo.bnk", wwise::OpenMode::Read, &flags, sync, desc), wwise::kFail);
    EXPECT_EQ(mHook.OpenByName("Foo.bnk", wwise::OpenMode::Read, nullptr, sync, desc), wwise::kFail);
    flags.companyId = 1;
    EXPECT_EQ(mHook.OpenByName(nullptr, wwise::OpenMode::Read, &flags, sync, desc), wwise::kFail);
    EXPECT_EQ(mHook.OpenByName("Missing.bnk", wwise::OpenMode::Read, &flags, sync, desc), wwise::kFail);
    EXPECT_EQ(mHook.GetOpenFileCount(), 0u);
}

TEST_F(IOHookTest, OpenByIdNamesFilesBySigned32BitIdAndCodec)
{
    WriteText("audio", "12345.bnk", "bank");
    WriteText("audio", "12345.wem", "media");
    WriteText("audio", "-1.bnk", "largest id");
    ASSERT_EQ(mHook.Init({}, "/published/", "audio/", "audio/"), wwise::kSuccess);
    struct Case
    {
        uint32_t id;
        uint32_t codec;
        bool languageSpecific;
        const char* expected;
    } cases[] = {
        {12345, 0, false, "bank"},
        {12345, 0, true, "bank"},
        {12345, 7, false, "media"},
        {0xFFFFFFFFu, 0, false, "largest id"},
    };
    for (const Case& c : cases) {
        wwise::FileSystemFlags flags;
        flags.codecId = c.codec;
        flags.isLanguageSpecific = c.languageSpecific;
        wwise::FileDesc desc;
        bool sync = true;
        ASSERT_EQ(mHook.OpenById(c.id, wwise::OpenMode::Read, &flags, sync, desc), wwise::kSuccess) << c.id;
        EXPECT_EQ(ReadAll(desc), c.expected) << c.id;
        mHook.Close(desc);
    }
}

TEST_F(IOHookTest, OpenByIdRefusesPathsLongerThan260)
{
    const std::string longFolder(250, 'x');
    fs::create_directories(mRoot / "published" / longFolder);
    WriteText(longFolder, "12345.bnk", "bank");
    ASSERT_EQ(mHook.Init({}, "/published/", String((longFolder + "/").c_str()), "audio/"), wwise::kSuccess);
    wwise::FileSystemFlags flags;
    wwise::FileDesc desc;
    bool sync = true;
    EXPECT_EQ(mHook.OpenById(12345, wwise::OpenMode::Read, &flags, sync, desc), wwise::kFail);
    EXPECT_EQ(mHook.OpenById(1, wwise::OpenMode::Read, &flags, sync, desc), wwise::kFail);
}

TEST_F(IOHookTest, ShortReadFailsAndReportsWhatWasRead)
{
    WriteText("audio", "Short.bnk", "0123456789");
    ASSERT_EQ(mHook.Init({}, "/published/", "audio/", "audio/"), wwise::kSuccess);
    wwise::FileSystemFlags flags;
    wwise::FileDesc desc;
    bool sync = true;
    ASSERT_EQ(mHook.OpenByName("Short.bnk", wwise::OpenMode::Read, &flags, sync, desc), wwise::kSuccess);

    char buffer[16] = {};
    wwise::TransferInfo transfer{6, 16, 8};
    EXPECT_EQ(mHook.Read(desc, {}, buffer, transfer), wwise::kFail);
    EXPECT_EQ(transfer.transferredSize, 4u);
    EXPECT_EQ(std::string(buffer, 4), "6789");

    transfer = {2, 16, 3};
    EXPECT_EQ(mHook.Read(desc, {}, buffer, transfer), wwise::kSuccess);
    EXPECT_EQ(transfer.transferredSize, 3u);
    EXPECT_EQ(std::string(buffer, 3), "234");

    // A request larger than the buffer would overrun it.
    transfer = {0, 4, 8};
    EXPECT_EQ(mHook.Read(desc, {}, buffer, transfer), wwise::kFail);
}

TEST_F(IOHookTest, ClosedOrUnknownHandlesAndWrites)
{
    WriteText("audio", "A.bnk", "a");
    ASSERT_EQ(mHook.Init({}, "/published/", "audio/", "audio/"), wwise::kSuccess);
    wwise::FileSystemFlags flags;
    wwise::FileDesc desc;
    bool sync = true;
    ASSERT_EQ(mHook.OpenByName("A.bnk", wwise::OpenMode::Read, &flags, sync, desc), wwise::kSuccess);
    wwise::FileDesc unknown;
    unknown.fileHandle = 0x1234;
    EXPECT_EQ(mHook.Close(unknown), wwise::kSuccess);
    EXPECT_EQ(mHook.GetOpenFileCount(), 1u);
    char byte = 0;
    wwise::TransferInfo transfer{0, 1, 1};
    EXPECT_EQ(mHook.Read(unknown, {}, &byte, transfer), wwise::kFail);
    EXPECT_EQ(mHook.Write(desc, {}, &byte, transfer), wwise::kFail);
    EXPECT_EQ(mHook.Close(desc), wwise::kSuccess);
    EXPECT_EQ(mHook.Read(desc, {}, &byte, transfer), wwise::kFail);
    EXPECT_EQ(mHook.GetBlockSize(desc), 1u);
    EXPECT_EQ(mHook.GetDeviceData(), 0u);
}

TEST_F(IOHookTest, DeviceDescriptionCutsTheNameTo16Units)
{
    ASSERT_EQ(mHook.Init({}, "/published/", "audio/", "audio/"), wwise::kSuccess);
    wwise::DeviceDesc desc;
    mHook.GetDeviceDescription(desc);
    EXPECT_EQ(desc.deviceId, mHook.GetDeviceId());
    EXPECT_TRUE(desc.canRead);
    EXPECT_FALSE(desc.canWrite);
    EXPECT_EQ(std::u16string(desc.deviceName, 16), u"WWISE_IO_BLOCKIN");
    EXPECT_EQ(desc.deviceNameSize, 17u);
}

// Several engine I/O threads open, read and close through one hook at once.
class IOHookConcurrency : public IOHookTest
{
};

TEST_F(IOHookConcurrency, EngineThreadsReadManyFilesThroughOneHook)
{
    constexpr int kFiles = 8;
    for (int i = 0; i < kFiles; ++i) {
        WriteText("audio", "F" + std::to_string(i) + ".bnk", std::string(40000 + i * 1000, char('a' + i)));
    }
    wwise::DeviceSettings settings;
    settings.ioThreadCount = 4;
    settings.granularity = 4096;
    ASSERT_EQ(mHook.Init(settings, "/published/", "audio/", "audio/"), wwise::kSuccess);

    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t) {
        callers.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const int i = (t + round) % kFiles;
                auto bytes = mStreams->ReadFile(("F" + std::to_string(i) + ".bnk").c_str());
                if (!bytes || bytes->size() != size_t(40000 + i * 1000) ||
                    std::count(bytes->begin(), bytes->end(), uint8_t('a' + i)) != std::ptrdiff_t(bytes->size())) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mHook.GetOpenFileCount(), 0u);
}

} // namespace zq::sound::test
