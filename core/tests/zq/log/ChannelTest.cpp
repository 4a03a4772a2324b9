// Tests of log channels: shared records, the level check before any formatting, the standard channels.
#include "zq/log/Channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zq::log::LogLevel;

class RecordingListener : public zq::log::ILogListener
{
public:
    RecordingListener() { zq::log::AddListener(this); }
    ~RecordingListener() override { zq::log::RemoveListener(this); }

    void Write(uint32_t level, const char* name, uint64_t nameLength, const char* text, uint64_t length) override
    {
        mLevels.push_back(level);
        mNames.push_back(std::string(name, nameLength));
        mTexts.push_back(std::string(text, length));
    }

    std::vector<uint32_t> mLevels;
    std::vector<std::string> mNames;
    std::vector<std::string> mTexts;
};

// An argument whose formatting is counted.
int gFormatCalls = 0;
const char* Describe(const char* what)
{
    ++gFormatCalls;
    return what;
}

zq::log::Channel gWarnChannel("ChannelTest/shared", LogLevel::Warn);
zq::log::Channel gInfoChannel("ChannelTest/shared", LogLevel::Info);
zq::log::Channel gQuietChannel("ChannelTest/quiet", LogLevel::Warn);

TEST(LogChannel, ChannelsOfOneNameShareTheLowestLevel)
{
    EXPECT_EQ(gWarnChannel.GetInfo(), gInfoChannel.GetInfo());
    EXPECT_EQ(gWarnChannel.GetInfo()->GetLevel(), LogLevel::Info);

    RecordingListener listener;
    gWarnChannel.Info("through %s", "warn");
    ZQ_LOG(gInfoChannel, LogLevel::Info, "through %s", "info");
    EXPECT_EQ(listener.mTexts, (std::vector<std::string>{"through warn\n", "through info\n"}));
    EXPECT_EQ(listener.mNames, (std::vector<std::string>{"ChannelTest/shared", "ChannelTest/shared"}));
    EXPECT_EQ(listener.mLevels, (std::vector<uint32_t>{LogLevel::Info, LogLevel::Info}));
}

TEST(LogChannel, MessageBelowTheLevelIsNeverFormatted)
{
    RecordingListener listener;
    gFormatCalls = 0;
    ZQ_LOG(gQuietChannel, LogLevel::Trace, "%s", Describe("trace"));
    ZQ_LOG(gQuietChannel, LogLevel::Info, "%s", Describe("info"));
    EXPECT_EQ(gFormatCalls, 0);
    gQuietChannel.Trace("%s", "trace");
    gQuietChannel.Print(LogLevel::Info, "%s", "info");
    EXPECT_TRUE(listener.mTexts.empty());

    // At and above the level the message goes out, formatted once.
    ZQ_LOG(gQuietChannel, LogLevel::Warn, "%s", Describe("warn"));
    gQuietChannel.Error("%s", "error");
    gQuietChannel.Fatal("%d", 4);
    EXPECT_EQ(gFormatCalls, 1);
    EXPECT_EQ(listener.mTexts, (std::vector<std::string>{"warn\n", "error\n", "4\n"}));
}

TEST(LogChannel, LevelChangesTakeEffectAtOnce)
{
    static zq::log::Channel channel("ChannelTest/adjustable", LogLevel::Error);
    RecordingListener listener;
    channel.Warn("dropped");
    channel.GetInfo()->SetLevel(LogLevel::Trace);
    channel.Trace("kept");
    channel.GetInfo()->SetLevel(LogLevel::Error);
    EXPECT_EQ(listener.mTexts, (std::vector<std::string>{"kept\n"}));
}

TEST(LogChannel, LongMessageIsCutAndDeliveredOnce)
{
    RecordingListener listener;
    const std::string longText(9000, 'x');
    gWarnChannel.Warn("%s", longText.c_str());
    ASSERT_EQ(listener.mTexts.size(), 1u);
    const std::string& text = listener.mTexts[0];
    EXPECT_EQ(text.substr(text.size() - 7), "<...>\n\n");
    EXPECT_LT(text.size(), 8192u);
}

TEST(LogChannel, StandardChannelsAreListedInConstructionOrder)
{
    EXPECT_EQ(zq::log::gPrintChannel.GetInfo()->mName, "");
    EXPECT_EQ(zq::log::gPrintChannel.GetInfo()->mnNameLength, 0u);
    EXPECT_EQ(zq::log::gPrintChannel.GetInfo()->GetLevel(), LogLevel::Info);
    EXPECT_EQ(zq::log::gDefaultChannel.GetInfo()->GetLevel(), LogLevel::Warn);
    EXPECT_EQ(zq::log::gAssetChannel.GetInfo()->mName, "asset");

    std::vector<std::string> names;
    zq::log::Channel::ForEach([&names](zq::log::Channel& c) { names.push_back(std::string(c.GetInfo()->mName)); });
    const std::vector<std::string> standard = {"default", "",      "debug",  "io", "lua",  "network",
                                               "render",  "sound", "system", "ui", "asset"};
    // The standard channels appear in their order (other units' channels may come between).
    size_t next = 0;
    for (const std::string& name : names) {
        if (next < standard.size() && name == standard[next]) {
            ++next;
        }
    }
    EXPECT_EQ(next, standard.size());

    // The empty name prints like any other channel.
    RecordingListener listener;
    zq::log::gPrintChannel.Info("to print");
    EXPECT_EQ(listener.mTexts, (std::vector<std::string>{"to print\n"}));
    EXPECT_EQ(listener.mNames, (std::vector<std::string>{""}));
}

} // namespace
