// Wire behaviour of the generated messages: what is kept, replaced, merged and written, on
// byte fixtures, and the exact bytes of the frames the messaging service sends.
#include "WireTestSupport.h"
#include "ferro/messaging/ProtocolWire.h"
#include "rtm_protocol.pb.h"
#include "social_protocol.pb.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace rtm = com::quarro::vantor::zephra::rtm::protocol;
namespace legacy = com::quarro::vantor::zephra::protocol;
using namespace ferro_test;
using Quarro::Ferro::Messaging::EncodeMessage;
using Quarro::Ferro::Messaging::ParseMessage;
using Quarro::Ferro::Messaging::WireResult;

struct RoundTrip
{
    const char* what;
    std::string type; // full name
    const char* in;   // hex
    const char* out;  // hex written back after parsing
};

// Parse, then serialise again: unknown fields and undefined enum numbers come back after the
// known fields, packed runs come back unpacked, repeated singular fields and oneofs keep the last.
TEST(RtmWire, ParsedMessagesSerialiseBackAsTheRulesSay)
{
    const std::string r = kRtmPackage, l = kLegacyPackage;
    const RoundTrip cases[] = {
        {"nothing set", r + "ChannelV1", "", ""},
        {"undefined enum kept as unknown", r + "ChannelV1", "1805", "1805"},
        {"packed repeated enum, undefined element", r + "MutedSetV1", "0a03010302", "080108020803"},
        {"defaults written when present", r + "ChatMembersRequestV1", "0a02633110031800 2019", "0a02633110031800 2019"},
        {"channelType 7", r + "ChatMembersRequestV1", "1007", "1007"},
        {"last singular string wins", r + "ChatLeaveV1", "0a01610a0162", "0a0162"},
        {"enum 3 after users", r + "ChannelMembershipChangeV1", "0803 1200", "1200 0803"},
        {"roles packed", r + "GetRolesResponse", "0a020102", "08010802"},
        {"roles unpacked in order", r + "GetRolesResponse", "08020801", "08020801"},
        {"undefined role", r + "GetRolesResponse", "0803 0801", "0801 0803"},
        {"bool 2 reads true", r + "TranslationPreferenceV1", "0802", "0801"},
        {"oneof: last member wins", r + "ErrorV1", "1a00 2a00", "2a00"},
        {"oneof: same member merges", r + "ErrorV1", "2205 0a030a0161 2205 0a030a0162", "220a 0a030a0161 0a030a0162"},
        {"unknown field after known", r + "FieldViolationV1", "2801 0a0161", "0a0161 2801"},
        {"domain 2", r + "AddressV1", "0802 120178", "120178 0802"},
        {"body: chatLeave replaces chatInitiate", r + "CommunicationV1", "4a00 5200", "5200"},
        {"body: two presences merge", r + "CommunicationV1", "3a03 0a0161 3a03 120173", "3a06 0a0161 120173"},
        {"field 39 kept", r + "CommunicationV1", "b80201", "b80201"},
        {"requestId with wire type 0", r + "CommunicationV1", "0801 a20100", "a20100 0801"},
        {"legacy header type 14", l + "Header", "080e 120131", "120131 080e"},
        {"legacy packed mutedBy", l + "MutedUser", "0a027031 1203010302", "0a027031 100110021003"},
        {"messageType 3", l + "PublishTextRequest", "1803 0a0161", "0a0161 1803"},
        {"fields out of order", l + "HistoryResponse", "2a0165 1a00 1001 0a0163", "0a0163 1001 1a00 2a0165"},
        {"legacy body: last member wins", l + "Communication", "2200 4200", "4200"},
        {"negative int32 in ten bytes", r + "WorldChatResponseV1", "18ffffffffffffffffff01", "18ffffffffffffffffff01"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        auto message = NewMessage(c.type);
        ASSERT_EQ(ParseMessage(FromHex(c.in).data(), FromHex(c.in).size(), *message), WireResult::Ok);
        std::string bytes;
        ASSERT_EQ(EncodeMessage(*message, bytes), WireResult::Ok);
        EXPECT_EQ(ToHex(bytes), ToHex(FromHex(c.out)));
    }
}

template <typename T>
T Parsed(const std::string& hex)
{
    T message;
    const std::string bytes = FromHex(hex);
    EXPECT_EQ(ParseMessage(bytes.data(), bytes.size(), message), WireResult::Ok);
    return message;
}

TEST(RtmWire, UndefinedEnumNumbersLeaveTheFieldAsItWas)
{
    const auto channel = Parsed<rtm::ChannelV1>("1805");
    EXPECT_FALSE(channel.has_type());
    EXPECT_EQ(channel.type(), rtm::VANTOR_GROUP_SERVICE);

    // A defined value read first stays when an undefined one follows.
    const auto header = Parsed<legacy::Header>("0803 080e");
    EXPECT_TRUE(header.has_type());
    EXPECT_EQ(header.type(), legacy::PUBLISH_TEXT_REQUEST);

    const auto muted = Parsed<rtm::MutedSetV1>("0a03010302");
    ASSERT_EQ(muted.mutedby_size(), 2);
    EXPECT_EQ(muted.mutedby(0), rtm::ADMIN_MUTED);
    EXPECT_EQ(muted.mutedby(1), rtm::USER_MUTED);

    const auto change = Parsed<rtm::ChannelMembershipChangeV1>("0803 1200");
    EXPECT_FALSE(change.has_type());
    EXPECT_EQ(change.type(), rtm::ADDED);
    EXPECT_EQ(change.users_size(), 1);

    const auto message = Parsed<legacy::ChannelMessage>("2063 2a00");
    EXPECT_EQ(message.type(), legacy::TEXT_MESSAGE);
    EXPECT_EQ(message.content_case(), legacy::ChannelMessage::kTextMessage);
}

TEST(RtmWire, DefaultsReadWhileUnsetAndComeBackOnClear)
{
    rtm::ChatMembersRequestV1 members;
    EXPECT_EQ(members.channeltype(), rtm::INVITE_CHANNEL);
    EXPECT_EQ(members.pagesize(), 25);
    rtm::WorldChatAssignV1 assign;
    rtm::AssignErrorV1 assignError;
    rtm::RemoveStickyMessageRequestV1 remove;
    EXPECT_EQ(assign.shardindex(), -1);
    EXPECT_EQ(assignError.shardindex(), -1);
    EXPECT_EQ(remove.index(), -1);
    EXPECT_EQ(rtm::WorldChatChannelsRequestV1().pagesize(), 10);
    EXPECT_EQ(legacy::PublishTextRequest().messagetype(), rtm::REGULAR_MESSAGE);
    EXPECT_EQ(legacy::Channel().type(), rtm::VANTOR_GROUP_SERVICE);
    EXPECT_EQ(rtm::UserMembershipChangeV1().type(), rtm::ADDED);
    EXPECT_EQ(rtm::PointToPointMessageV1().from().domain(), rtm::USER);

    members.set_pagesize(3);
    members.set_channeltype(rtm::WORLD_CHAT);
    assign.set_shardindex(4);
    members.Clear();
    assign.Clear();
    EXPECT_EQ(members.pagesize(), 25);
    EXPECT_EQ(members.channeltype(), rtm::INVITE_CHANNEL);
    EXPECT_FALSE(assign.has_shardindex());
    EXPECT_EQ(assign.shardindex(), -1);

    // An unset sub-message reads as its type's default instance.
    const auto sticky = Parsed<rtm::StickyMessageV1>("");
    EXPECT_FALSE(sticky.has_textmessage());
    EXPECT_EQ(&sticky.textmessage(), &rtm::TextMessageV1::default_instance());
}

TEST(RtmWire, MergeAppendsRepeatedAndCopiesOnlySetFields)
{
    rtm::WorldChatChannelsResponseV1 into, from;
    into.set_worldname("w");
    for (int i = 0; i < 3; ++i) {
        into.add_shard()->set_index(i);
    }
    for (int i = 10; i < 12; ++i) {
        from.add_shard()->set_index(i);
    }
    from.set_totalshardcount(7);
    into.MergeFrom(from);
    ASSERT_EQ(into.shard_size(), 5);
    EXPECT_EQ(into.shard(3).index(), 10);
    EXPECT_EQ(into.worldname(), "w");
    EXPECT_EQ(into.totalshardcount(), 7);

    rtm::ErrorV1 error, other;
    error.mutable_chatmembersrequesterror()->set_channelid("c");
    other.mutable_assignerror()->set_worldname("w");
    error.MergeFrom(other);
    EXPECT_EQ(error.body_case(), rtm::ErrorV1::kAssignError);
}

// The exact bytes that the messaging service puts on the wire for its own frames.
TEST(RtmWire, SentFramesHaveTheirExactBytes)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<google::protobuf::Message>()> build;
        const char* hex;
    };
    const Case cases[] = {
        {"heartbeat answer",
         [] {
             auto m = std::make_unique<rtm::Communication>();
             m->mutable_v1()->mutable_heartbeat();
             return m;
         },
         "0a03a20100"},
        {"login with empty token",
         [] {
             auto m = std::make_unique<rtm::Communication>();
             auto* login = m->mutable_v1()->mutable_loginrequest();
             login->set_token("");
             login->set_heartbeat(true);
             m->mutable_v1()->set_requestid("0");
             return m;
         },
         "0a0a 0a0130 9a0104 0a00 1801"},
        {"login after reconnect",
         [] {
             auto m = std::make_unique<rtm::Communication>();
             auto* login = m->mutable_v1()->mutable_loginrequest();
             login->set_token("t");
             login->set_reconnect(true);
             login->set_heartbeat(true);
             m->mutable_v1()->set_requestid("12");
             return m;
         },
         "0a0e 0a023132 9a0107 0a0174 1001 1801"},
        {"reconnect false is still written",
         [] {
             auto m = std::make_unique<rtm::LoginRequestV1>();
             m->set_reconnect(false);
             return m;
         },
         "1000"},
        {"empty request keeps its member",
         [] {
             auto m = std::make_unique<rtm::CommunicationV1>();
             m->mutable_chatchannelsrequest();
             return m;
         },
         "8a0100"},
        {"translation preference",
         [] {
             auto m = std::make_unique<rtm::CommunicationV1>();
             auto* translation = m->mutable_preferencerequest()->mutable_translation();
             translation->set_autotranslate(true);
             translation->set_language("en");
             return m;
         },
         "a20208 0a06 0801 1202656e"},
        {"shard index -1",
         [] {
             auto m = std::make_unique<rtm::WorldChatAssignV1>();
             m->set_shardindex(-1);
             return m;
         },
         "10ffffffffffffffffff01"},
        {"sticky index 0",
         [] {
             auto m = std::make_unique<rtm::StickyMessageChangedV1>();
             m->set_index(0);
             return m;
         },
         "1800"},
        {"custom message with empty payload",
         [] {
             auto m = std::make_unique<rtm::PointToPointMessageV1>();
             m->mutable_to()->set_domain(rtm::USER);
             m->mutable_to()->set_id("p");
             m->mutable_custommessage()->set_type("t");
             m->mutable_custommessage()->set_payload("");
             return m;
         },
         "1205 0801120170 1a05 0a0174 1200"},
        {"legacy logout",
         [] {
             auto m = std::make_unique<legacy::Communication>();
             m->mutable_logoutrequest();
             m->mutable_header()->set_type(legacy::LOGOUT_REQUEST);
             return m;
         },
         "0a02080d 7200"},
        {"legacy subscribe, request id set before type",
         [] {
             auto m = std::make_unique<legacy::Communication>();
             m->mutable_subscriberequest()->set_channelid("c1");
             m->mutable_header()->set_requestid("0");
             m->mutable_header()->set_type(legacy::SUBSCRIBE_REQUEST);
             return m;
         },
         "0a05 0807 120130 4204 0a026331"},
        {"legacy sticky publish",
         [] {
             auto m = std::make_unique<legacy::PublishTextRequest>();
             m->set_channelid("a");
             m->set_text("b");
             m->set_messagetype(rtm::STICKY_MESSAGE);
             m->set_index(0);
             return m;
         },
         "0a0161 120162 1802 2000"},
        {"empty envelope", [] { return std::make_unique<rtm::Communication>(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        ASSERT_EQ(EncodeMessage(*c.build(), bytes), WireResult::Ok);
        EXPECT_EQ(ToHex(bytes), ToHex(FromHex(c.hex)));
    }
}

} // namespace
