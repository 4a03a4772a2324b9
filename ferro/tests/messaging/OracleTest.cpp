// Our bytes against the reference runtimes: Debian's python3-protobuf and protoc --decode
// read what we write, and we read what python writes, for filled messages of every file.
#include "WireTestSupport.h"
#include "ferro/messaging/ProtocolWire.h"
#include "rtm_protocol.pb.h"
#include "social_protocol.pb.h"

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace ferro_test;
using Quarro::Ferro::Messaging::EncodeMessage;
using Quarro::Ferro::Messaging::ParseMessage;
using Quarro::Ferro::Messaging::WireResult;

const char* const kSchemas[] = {"chat_protocol.proto",       "common_protocol.proto",       "error_protocol.proto",
                                "moderation_protocol.proto", "notification_protocol.proto", "point_to_point.proto",
                                "preference_protocol.proto", "presence_protocol.proto",     "rtm_protocol.proto",
                                "social_protocol.proto"};

struct Sample
{
    std::string type;
    std::string text; // text format; empty when bytes is given
    std::string bytes = {};
};

std::vector<Sample> Samples()
{
    const std::string r = kRtmPackage, l = kLegacyPackage;
    return {
        // common_protocol
        {r + "ChannelMuteListV1",
         R"(channelId: "c" mutedUsers { personaId: "p1" displayName: "Ann" } mutedUsers { personaId: "p2" }
            mutedBy { mutedBy: ADMIN_MUTED mutedBy: USER_MUTED })"},
        {r + "StickyMessageV1", R"(stickyAuthorPersonaId: "a" timestamp: "2017-03-01T12:30:05"
            textMessage { fromPersonaId: "f" text: "h\303\251" } messageId: "m")"},
        {r + "ChannelV1", R"(channelId: "c" channelName: "n" type: VANTOR_GROUP_SERVICE)"},
        // chat_protocol
        {r + "ChatMembersRequestV1", R"(channelId: "c1" channelType: WORLD_CHAT fromIndex: 0 pageSize: 25)"},
        {r + "WorldChatResponseV1", R"(channelId: "w" remainingDailyShardSwitchCount: -3 shardIndex: -1
            worldName: "x" previousShardIndex: 2147483647 muteList { channelId: "w" } channelName: "N")"},
        {r + "WorldChatChannelsResponseV1", R"(worldName: "w" shard { index: 0 size: 9 } shard { index: 1 }
            totalShardCount: 2)"},
        {r + "StickyMessageChangedV1",
         R"(stickyMessageChangeType: STICKY_MESSAGE_REMOVED stickyMessage { messageId: "m" } index: 0)"},
        {r + "ChatInitiateV1", R"(personaIds: "a" personaIds: "a" personaIds: "")"},
        // error_protocol
        {r + "ErrorV1", R"(errorCode: "SESSION_NOT_FOUND" errorMessage: "gone"
            validationError { fieldViolation { fieldName: "f" violationMessage: "v" } fieldViolation { } })"},
        {r + "AssignErrorV1", R"(worldName: "w" shardIndex: -1)"},
        // moderation_protocol
        {r + "GetRolesResponse", R"(roles: MODERATION_ROLE_EMPLOYEE roles: MODERATION_ROLE_VOLUNTEER)"},
        // notification_protocol
        {r + "UserMembershipChangeV1", R"(type: REMOVED channel { channelId: "c" type: INVITE_CHANNEL })"},
        {r + "NotificationV1", R"(type: "CHAT_INVITE" payload: "{\"from\":{\"personaId\":\"1\"}}")"},
        // point_to_point
        {r + "PointToPointMessageV1", R"(from { domain: USER id: "a" } to { domain: USER id: "b" }
            customMessage { type: "t" payload: "\000\377\001" payloadType: "bin" })"},
        // preference_protocol
        {r + "UpdatePreferenceRequestV1", R"(translation { autoTranslate: false language: "" })"},
        {r + "GetPreferenceResponseV1", R"(translationPreference { autoTranslate: true language: "en" })"},
        // presence_protocol
        {r + "PresenceV1", R"(personaId: "p" status: "online" timestamp: "2017-03-01T12:30:05")"},
        {r + "PresenceSubscriptionErrorV1", R"(personaId: "p" errorCode: "E" errorMessage: "m")"},
        // rtm_protocol
        {r + "Communication", R"(v1 { requestId: "7" loginRequest { token: "" heartbeat: true } })"},
        {r + "Communication", R"(v1 { heartbeat { } })"},
        {r + "Communication", R"(v1 { reconnectRequest { } })"},
        {r + "Communication", R"(v1 { requestId: "3" chatChannels { channels { channelId: "c" }
            muteList { channelId: "c" mutedUsers { personaId: "m" } } } })"},
        {r + "Communication", R"(v1 { presenceSubscribe { personaId: "a" personaId: "b" personaId: "a" } })"},
        // social_protocol
        {l + "Communication", R"(header { type: CHANNEL_MESSAGE } channelMessage { messageId: "1" channelId: "c"
            timestamp: "2017-03-01T12:30:05" type: STICKY_MESSAGE_CHANGED
            stickyMessageChanged { stickyMessageChangeType: STICKY_MESSAGE_ADDED index: 2 } })"},
        {l + "Communication", R"(header { type: HISTORY_RESPONSE requestId: "9" } historyResponse { success: true
            messages { type: CUSTOM_MESSAGE customMessage { payload: "" } }
            messages { type: BINARY_MESSAGE binaryMessage { blob: "\200" } } })"},
        {l + "SubscribeResponse", R"(channelId: "c" success: true mutedUsers { personaId: "p" mutedBy: USER_MUTED })"},
        {l + "PublishTextRequest", R"(channelId: "a" text: "b" messageType: STICKY_MESSAGE index: 0)"},
        {l + "LoginResponse", R"(success: false channels { type: GAME } muteList { mutedUsers { mutedBy: ADMIN } }
            errorCode: "x")"},
        {l + "HistoryRequest", R"(channelId: "c" timestamp: "1970-01-01T00:00:00Z" recordCount: -1)"},
        // Received bytes with unknown fields, undefined enum numbers and packed runs.
        {r + "MutedSetV1", "", FromHex("0a03010302")},
        {r + "CommunicationV1", "", FromHex("0801 b80201 a20100")},
        {r + "GetRolesResponse", "", FromHex("0803 0a020102")},
        {r + "AddressV1", "", FromHex("0802 120178")},
        {l + "MutedUser", "", FromHex("0a027031 1203010302")},
        {r + "ErrorV1", "", FromHex("1a00 2a00 2a021001")},
    };
}

std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return output;
}

class RtmOracle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/rtm-oracle-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_schemas = std::string(" -I") + FERRO_RTM_SCHEMA_DIR;
        for (const char* schema : kSchemas) {
            m_schemas += std::string(" ") + FERRO_RTM_SCHEMA_DIR + "/" + schema;
        }
        RunCommand(std::string(FERRO_PROTOC) + " --python_out=" + m_dir.string() + m_schemas + " 2>/dev/null");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
    std::string m_schemas;
};

std::string TextOf(const google::protobuf::Message& message)
{
    std::string text;
    google::protobuf::TextFormat::PrintToString(message, &text);
    return text;
}

TEST_F(RtmOracle, ReferenceRuntimesAgreeWithOurBytes)
{
    const std::vector<Sample> samples = Samples();
    std::vector<std::unique_ptr<google::protobuf::Message>> ours;
    std::vector<std::string> ourBytes;
    std::ofstream requests(m_dir / "requests.txt");
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& sample = samples[i];
        auto message = NewMessage(sample.type);
        if (sample.text.empty()) {
            ASSERT_EQ(ParseMessage(sample.bytes.data(), sample.bytes.size(), *message), WireResult::Ok) << i;
        } else {
            ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(sample.text, message.get())) << sample.text;
        }
        std::string bytes;
        ASSERT_EQ(EncodeMessage(*message, bytes), WireResult::Ok);
        // protoc --decode reads our bytes to the same text as ours.
        const auto file = m_dir / ("sample" + std::to_string(i) + ".bin");
        std::ofstream(file, std::ios::binary) << bytes;
        EXPECT_EQ(RunCommand(std::string(FERRO_PROTOC) + " --decode=" + sample.type + m_schemas + " < " +
                             file.string() + " 2>/dev/null"),
                  TextOf(*message))
            << sample.type << " #" << i;
        requests << sample.type << " " << (bytes.empty() ? "" : ToHex(bytes)) << " " << ToHex(sample.text) << "\n";
        ours.push_back(std::move(message));
        ourBytes.push_back(bytes);
    }
    requests.close();

    std::istringstream replies(RunCommand(std::string(FERRO_PYTHON3) + " " + ZQ_SOURCE_DIR +
                                          "/ferro/tests/messaging/wire_oracle.py " + m_dir.string() + " < " +
                                          (m_dir / "requests.txt").string()));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples[i].type + " #" + std::to_string(i));
        std::string reserialized, fromText, shown;
        ASSERT_TRUE(replies >> reserialized >> fromText >> shown);
        auto hex = [](const std::string& h) { return h == "-" ? std::string() : h; };
        // Python reads our bytes and writes them back unchanged, unknown fields included.
        EXPECT_EQ(hex(reserialized), ToHex(ourBytes[i]));
        EXPECT_EQ(FromHex(hex(shown)), TextOf(*ours[i]));
        if (samples[i].text.empty()) {
            continue;
        }
        // Python's bytes for the same text parse here to an equal message.
        const std::string pythonBytes = FromHex(hex(fromText));
        auto parsed = NewMessage(samples[i].type);
        ASSERT_EQ(ParseMessage(pythonBytes.data(), pythonBytes.size(), *parsed), WireResult::Ok);
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*parsed, *ours[i]));
        EXPECT_EQ(pythonBytes, ourBytes[i]);
    }
}

} // namespace
