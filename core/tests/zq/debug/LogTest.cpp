// Tests of the log fan-out: channel records, the listener list, the print routine's cut and line feed, the console
// listener.
#include "zq/debug/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using zq::log::LogLevel;

struct Message
{
    uint32_t mLevel;
    const char* mpName;
    uint64_t mNameLength;
    std::string mText;
};

// Records what it receives; registers itself for its lifetime.
class RecordingListener : public zq::log::ILogListener
{
public:
    explicit RecordingListener(std::vector<std::string>* order = nullptr, const char* tag = "")
        : mpOrder(order), mpTag(tag)
    {
        zq::log::AddListener(this);
    }
    ~RecordingListener() override { zq::log::RemoveListener(this); }

    void Write(uint32_t level, const char* name, uint64_t nameLength, const char* text, uint64_t length) override
    {
        mMessages.push_back({level, name, nameLength, std::string(text, length)});
        if (mpOrder) {
            mpOrder->push_back(mpTag);
        }
    }

    std::vector<Message> mMessages;

private:
    std::vector<std::string>* mpOrder;
    const char* mpTag;
};

TEST(LogRegistry, RecordKeepsTheLowestLevelRegistered)
{
    const zq::Symbol name("LogTest/io");
    zq::log::ChannelRecord* record = zq::log::RegisterChannel(name, "LogTest/io", LogLevel::Warn);
    EXPECT_EQ(record->GetLevel(), LogLevel::Warn);
    EXPECT_EQ(zq::log::RegisterChannel(name, "LogTest/io", LogLevel::Info), record);
    EXPECT_EQ(record->GetLevel(), LogLevel::Info);
    EXPECT_EQ(zq::log::RegisterChannel(name, "LogTest/io", LogLevel::Error), record);
    EXPECT_EQ(record->GetLevel(), LogLevel::Info);

    EXPECT_EQ(record->mNameKey, name);
    EXPECT_EQ(record->mnNameLength, 10u);
    EXPECT_EQ(record->mName, "LogTest/io");

    // Another name gets its own record.
    EXPECT_NE(zq::log::RegisterChannel("LogTest/other", "LogTest/other", LogLevel::Warn), record);
}

TEST(LogRegistry, LevelNames)
{
    EXPECT_STREQ(LogLevel::GetName(LogLevel::Trace), "Trace");
    EXPECT_STREQ(LogLevel::GetName(LogLevel::Fatal), "Fatal");
    EXPECT_STREQ(LogLevel::GetName(LogLevel::Max), "Max");
    EXPECT_EQ(LogLevel::GetName(6), nullptr);
    EXPECT_EQ(LogLevel::GetName(-1), nullptr);
}

TEST(LogListeners, DispatchCallsListenersInOrderAndRemoveTakesEveryCopy)
{
    std::vector<std::string> order;
    RecordingListener first(&order, "first");
    RecordingListener second(&order, "second");
    zq::log::AddListener(&first); // listed twice now

    zq::log::Dispatch(3, "chan", 4, "text\n", 5);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "first"}));
    ASSERT_EQ(second.mMessages.size(), 1u);
    EXPECT_EQ(second.mMessages[0].mLevel, 3u);
    EXPECT_STREQ(second.mMessages[0].mpName, "chan");
    EXPECT_EQ(second.mMessages[0].mNameLength, 4u);
    EXPECT_EQ(second.mMessages[0].mText, "text\n");

    order.clear();
    zq::log::RemoveListener(&first);
    zq::log::RemoveListener(&first); // absent now: ignored
    zq::log::Dispatch(1, "chan", 4, "x", 1);
    EXPECT_EQ(order, (std::vector<std::string>{"second"}));
}

TEST(LogPrint, ListenersGetTheBareMessageAndALineFeed)
{
    RecordingListener listener;
    const zq::Symbol name("LogTest/print");
    zq::log::Print(LogLevel::Error, name, 13, "value %d of %s", 42, "six");
    ASSERT_EQ(listener.mMessages.size(), 1u);
    EXPECT_EQ(listener.mMessages[0].mText, "value 42 of six\n");
    EXPECT_EQ(listener.mMessages[0].mLevel, uint32_t(LogLevel::Error));
    EXPECT_EQ(listener.mMessages[0].mpName, name.c_str());
    EXPECT_EQ(listener.mMessages[0].mNameLength, 13u);
}

TEST(LogPrint, MessageLongerThanTheBufferIsCutAndStillEndsWithALineFeed)
{
    RecordingListener listener;
    const std::string longText(20000, 'a');
    zq::log::Print(LogLevel::Warn, "LogTest/long", 12, "%s", longText.c_str());
    ASSERT_EQ(listener.mMessages.size(), 1u);
    const std::string& text = listener.mMessages[0].mText;
    EXPECT_LT(text.size(), 8192u);
    EXPECT_EQ(text, std::string(8183, 'a') + "<...>\n\n");
}

TEST(LogPrint, ListenerMayLogFromInsideWrite)
{
    struct Echo : RecordingListener
    {
        void Write(uint32_t level, const char* name, uint64_t nameLength, const char* text, uint64_t length) override
        {
            RecordingListener::Write(level, name, nameLength, text, length);
            if (mMessages.size() == 1) {
                zq::log::Print(LogLevel::Info, "LogTest/echo", 12, "echo");
            }
        }
    } echo;
    zq::log::Print(LogLevel::Info, "LogTest/echo", 12, "first");
    ASSERT_EQ(echo.mMessages.size(), 2u);
    EXPECT_EQ(echo.mMessages[1].mText, "echo\n");
}

TEST(LogConsole, WritesTheTextUnchangedToStandardError)
{
    zq::log::ConsoleListener& console = zq::log::ConsoleListener::Get();
    EXPECT_EQ(&console, &zq::log::ConsoleListener::Get());
    testing::internal::CaptureStderr();
    console.SetColor(14);
    console.Write(2, "io", 2, "plain text\nrest", 11);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain text\n");
}

TEST(LogConcurrency, PrintingWhileListenersComeAndGo)
{
    struct Counting : zq::log::ILogListener
    {
        void Write(uint32_t, const char*, uint64_t, const char*, uint64_t length) override
        {
            mBytes.fetch_add(length, std::memory_order_relaxed);
        }
        std::atomic<uint64_t> mBytes{0};
    } steady;
    zq::log::AddListener(&steady);

    std::atomic<bool> stop{false};
    std::thread churn([&stop] {
        Counting passing;
        while (!stop.load()) {
            zq::log::AddListener(&passing);
            zq::log::RemoveListener(&passing);
        }
    });
    std::vector<std::thread> printers;
    for (int t = 0; t < 4; ++t) {
        printers.emplace_back([t] {
            const zq::Symbol name(("LogConcurrency/" + std::to_string(t)).c_str());
            zq::log::ChannelRecord* record = zq::log::RegisterChannel(name, "", LogLevel::Info);
            for (int i = 0; i < 500; ++i) {
                zq::log::Print(LogLevel::Info, record->mNameKey, record->mnNameLength, "%04d", i);
            }
        });
    }
    for (std::thread& printer : printers) {
        printer.join();
    }
    stop = true;
    churn.join();
    zq::log::RemoveListener(&steady);
    EXPECT_EQ(steady.mBytes.load(), 4u * 500u * 5u);
}

} // namespace
