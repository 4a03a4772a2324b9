// The checked parse and encode: caps, refusals with their logged reasons, the UTF-8 check
// in every build, text made safe for the engine, and telling the two envelopes apart.
#include "ferro/messaging/ProtocolWire.h"
#include "LogCapture.h"
#include "WireTestSupport.h"
#include "rtm_protocol.pb.h"
#include "social_protocol.pb.h"

#include <gtest/gtest.h>

namespace {

namespace rtm = com::quarro::vantor::zephra::rtm::protocol;
namespace legacy = com::quarro::vantor::zephra::protocol;
using namespace ferro_test;
using namespace Quarro::Ferro::Messaging;

std::size_t CountContaining(const LogCapture& log, const std::string& text)
{
    std::size_t count = 0;
    for (const LogLine& line : log.lines()) {
        count += line.message.find(text) != std::string::npos;
    }
    return count;
}

TEST(RtmProtocolWire, MalformedInputIsRefusedWithAReason)
{
    std::string deepGroups(200, '\x0b'); // start-group of field 1, nested past the runtime's limit
    deepGroups += std::string(200, '\x0c');
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated varint", FromHex("0880")},
        {"over-long varint", FromHex("08ffffffffffffffffffff01")},
        {"length beyond the input", FromHex("0a0561")},
        {"zero tag", FromHex("00")},
        {"stray end group", FromHex("0c")},
        {"undefined wire type", FromHex("0e")},
        {"nested sub-message truncated", FromHex("0a03a20201")},
        {"groups nested too deep", deepGroups},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        rtm::Communication envelope;
        EXPECT_EQ(ParseMessage(c.bytes.data(), c.bytes.size(), envelope), WireResult::Malformed);
        EXPECT_EQ(CountContaining(log, "Refusing com.quarro.vantor.zephra.rtm.protocol.Communication"), 1u)
            << log.all();
    }
}

TEST(RtmProtocolWire, SizeCapIsInclusiveAndRefusesLarger)
{
    rtm::Communication envelope;
    envelope.mutable_v1()->set_requestid("12345");
    std::string bytes;
    ASSERT_EQ(EncodeMessage(envelope, bytes), WireResult::Ok);
    ASSERT_EQ(bytes.size(), 9u);

    rtm::Communication parsed;
    EXPECT_EQ(ParseMessage(bytes.data(), bytes.size(), parsed, 9), WireResult::Ok);
    EXPECT_EQ(parsed.v1().requestid(), "12345");
    LogCapture log;
    EXPECT_EQ(ParseMessage(bytes.data(), bytes.size(), parsed, 8), WireResult::TooLarge);
    EXPECT_TRUE(log.contains("over the limit of 8 bytes")) << log.all();
    EXPECT_FALSE(parsed.has_v1());

    std::string out = "stale";
    EXPECT_EQ(EncodeMessage(envelope, out, 8), WireResult::TooLarge);
    EXPECT_TRUE(out.empty());
    // The default cap takes a 1 MiB body.
    envelope.mutable_v1()->set_requestid(std::string(1 << 20, 'a'));
    ASSERT_EQ(EncodeMessage(envelope, bytes), WireResult::Ok);
    EXPECT_EQ(ParseMessage(bytes.data(), bytes.size(), parsed), WireResult::Ok);
}

TEST(RtmProtocolWire, EmptyInputIsAnEmptyMessage)
{
    rtm::Communication envelope;
    envelope.mutable_v1();
    EXPECT_EQ(ParseMessage(nullptr, 0, envelope), WireResult::Ok);
    EXPECT_FALSE(envelope.has_v1());
}

TEST(RtmProtocolWire, InvalidUtf8InAStringIsLoggedOnceAndKept)
{
    LogCapture log;
    rtm::Communication envelope;
    const std::string bytes = FromHex("0a0b 0a01ff 9a0105 0a03 61c062");
    ASSERT_EQ(ParseMessage(bytes.data(), bytes.size(), envelope), WireResult::Ok);
    EXPECT_EQ(envelope.v1().requestid(), "\xff");
    EXPECT_EQ(envelope.v1().loginrequest().token(), "a\xc0"
                                                    "b");
    EXPECT_EQ(log.lines().size(), 2u) << log.all();
    EXPECT_EQ(CountContaining(log, "'com.quarro.vantor.zephra.rtm.protocol.CommunicationV1.requestId' contains "
                                   "invalid UTF-8 data when parsing"),
              1u);
    EXPECT_EQ(CountContaining(log, "'com.quarro.vantor.zephra.rtm.protocol.LoginRequestV1.token'"), 1u);

    log.clear();
    std::string out;
    ASSERT_EQ(EncodeMessage(envelope, out), WireResult::Ok);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(CountContaining(log, "when serializing"), 2u) << log.all();

    // The check runs in the generated code itself, so a direct serialisation is logged too.
    log.clear();
    rtm::PresenceV1 presence;
    presence.set_status("\xc3");
    presence.SerializeAsString();
    EXPECT_EQ(CountContaining(log, "'com.quarro.vantor.zephra.rtm.protocol.PresenceV1.status'"), 1u) << log.all();

    // Bytes fields carry anything without a word.
    log.clear();
    rtm::CustomMessage custom;
    custom.set_payload("\xff\xfe");
    ASSERT_EQ(EncodeMessage(custom, out), WireResult::Ok);
    ASSERT_EQ(ParseMessage(out.data(), out.size(), custom), WireResult::Ok);
    EXPECT_TRUE(log.lines().empty()) << log.all();
}

TEST(RtmProtocolWire, EngineTextReplacesEachIllFormedSubpart)
{
    const struct
    {
        const char* wire;
        const char* engine;
    } cases[] = {
        {"plain text", "plain text"},
        {"\xf0\x9f\x98\x80 \xe2\x82\xac \xc3\xa9", "\xf0\x9f\x98\x80 \xe2\x82\xac \xc3\xa9"},
        {"\xff", "\xef\xbf\xbd"},
        {"a\xe2\x82", "a\xef\xbf\xbd"},                                           // truncated at the end
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                                 // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                 // surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // above U+10FFFF
        // The standard's own example of maximal subparts.
        {"\x61\xf1\x80\x80\xe1\x80\xc2\x62\x80\x63\x80\xbf\x64", "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
                                                                 "b\xef\xbf\xbd"
                                                                 "c\xef\xbf\xbd\xef\xbf\xbd"
                                                                 "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToHex(c.wire));
        EXPECT_EQ(ToEngineText(c.wire), c.engine);
        EXPECT_TRUE(IsValidUtf8(ToEngineText(c.wire)));
        EXPECT_EQ(IsValidUtf8(c.wire), std::string(c.wire) == c.engine);
    }
    EXPECT_EQ(ToEngineText(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(RtmProtocolWire, EnvelopesAreToldApart)
{
    legacy::Communication legacyEnvelope;
    rtm::Communication current;
    const struct
    {
        const char* what;
        const char* hex;
        EnvelopeKind kind;
    } cases[] = {
        {"heartbeat", "0a03a20100", EnvelopeKind::Current},
        {"login", "0a0a 0a0130 9a0104 0a00 1801", EnvelopeKind::Current},
        {"empty frame", "", EnvelopeKind::Current},
        {"legacy logout", "0a02080d 7200", EnvelopeKind::Legacy},
        {"legacy subscribe", "0a05 0807 120130 4204 0a026331", EnvelopeKind::Legacy},
        {"legacy channel message without header", "3a00", EnvelopeKind::Legacy},
        {"neither", "0a05", EnvelopeKind::Neither},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = FromHex(c.hex);
        EXPECT_EQ(ReadEnvelope(bytes.data(), bytes.size(), legacyEnvelope, current), c.kind);
        if (c.kind == EnvelopeKind::Legacy) {
            EXPECT_NE(legacyEnvelope.body_case(), legacy::Communication::BODY_NOT_SET);
            EXPECT_FALSE(current.has_v1());
            // Read as the current envelope it shows no body member.
            rtm::Communication misread;
            if (ParseMessage(bytes.data(), bytes.size(), misread) == WireResult::Ok) {
                EXPECT_EQ(misread.v1().body_case(), rtm::CommunicationV1::BODY_NOT_SET);
            }
        } else if (c.kind == EnvelopeKind::Current) {
            EXPECT_EQ(legacyEnvelope.body_case(), legacy::Communication::BODY_NOT_SET);
            legacy::Communication misread;
            ASSERT_EQ(ParseMessage(bytes.data(), bytes.size(), misread), WireResult::Ok);
            EXPECT_EQ(misread.body_case(), legacy::Communication::BODY_NOT_SET);
        }
    }
    const std::string heartbeat = FromHex("0a03a20100");
    ASSERT_EQ(ReadEnvelope(heartbeat.data(), heartbeat.size(), legacyEnvelope, current), EnvelopeKind::Current);
    EXPECT_TRUE(current.v1().has_heartbeat());
    EXPECT_FALSE(current.v1().has_requestid());
}

// Trying a current frame as legacy first must not flag its binary members as legacy strings.
TEST(RtmProtocolWire, ReadingAsTheOtherEnvelopeLogsNothing)
{
    rtm::Communication subscribe;
    subscribe.mutable_v1()->mutable_presencesubscribe()->add_personaid(std::string(200, 'p'));
    std::string bytes;
    ASSERT_EQ(EncodeMessage(subscribe, bytes), WireResult::Ok);
    LogCapture log;
    legacy::Communication legacyEnvelope;
    rtm::Communication current;
    ASSERT_EQ(ReadEnvelope(bytes.data(), bytes.size(), legacyEnvelope, current), EnvelopeKind::Current);
    EXPECT_EQ(current.v1().presencesubscribe().personaid(0).size(), 200u);
    EXPECT_TRUE(log.lines().empty()) << log.all();

    // A bad legacy string is logged once, under its legacy name.
    const std::string legacyBytes = FromHex("0a05 0807 1201ff 4200");
    ASSERT_EQ(ReadEnvelope(legacyBytes.data(), legacyBytes.size(), legacyEnvelope, current), EnvelopeKind::Legacy);
    EXPECT_EQ(log.lines().size(), 1u) << log.all();
    EXPECT_TRUE(log.contains("'com.quarro.vantor.zephra.protocol.Header.requestId'"));
}

TEST(RtmProtocolWire, EnvelopeBodiesAndRequestIdsRoundTrip)
{
    rtm::Communication login, heartbeat, reconnect;
    login.mutable_v1()->set_requestid("2147483647");
    login.mutable_v1()->mutable_loginrequest()->set_token("tok");
    login.mutable_v1()->mutable_loginrequest()->set_heartbeat(true);
    heartbeat.mutable_v1()->mutable_heartbeat();
    reconnect.mutable_v1()->mutable_reconnectrequest();
    for (const rtm::Communication* sent : {&login, &heartbeat, &reconnect}) {
        std::string bytes;
        ASSERT_EQ(EncodeMessage(*sent, bytes), WireResult::Ok);
        rtm::Communication received;
        ASSERT_EQ(ParseMessage(bytes.data(), bytes.size(), received), WireResult::Ok);
        EXPECT_EQ(received.SerializeAsString(), bytes);
        EXPECT_EQ(received.v1().body_case(), sent->v1().body_case());
        EXPECT_EQ(received.v1().has_requestid(), sent->v1().has_requestid());
        EXPECT_EQ(received.v1().requestid(), sent->v1().requestid());
    }
}

} // namespace
