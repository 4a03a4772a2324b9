// The one checked path between wire bytes and the real-time messaging protocol's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace google::protobuf {
class Message;
}
namespace com::quarro::vantor::zephra::rtm::protocol {
class Communication;
}
namespace com::quarro::vantor::zephra::protocol {
class Communication;
}

namespace Quarro::Ferro::Messaging {

// Largest frame body accepted by default; the messaging service may pass its own setting.
inline constexpr std::size_t kDefaultFrameCap = 16u * 1024u * 1024u;

enum class WireResult
{
    Ok,
    TooLarge,  // the input (or, when encoding, the message) is over the cap
    Malformed, // the bytes are not a whole message of the type, or nest too deep
};

// Parses exactly size bytes into message (replacing its contents). Refuses input over cap and input
// that is not one whole message, logging the reason at error level; the message's contents
// are then unspecified and must be discarded. Each string field with invalid UTF-8 is logged
// once, naming its full name; its bytes are kept as received. Any thread, one message each.
WireResult ParseMessage(const void* data, std::size_t size, google::protobuf::Message& message,
                        std::size_t cap = kDefaultFrameCap);

// Serialises message into out (replaced). Logs each string field with invalid UTF-8 once and
// writes it unchanged. Refuses (logs, out empty) a message whose size is over cap.
WireResult EncodeMessage(const google::protobuf::Message& message, std::string& out,
                         std::size_t cap = kDefaultFrameCap);

// Which envelope a frame body holds.
enum class EnvelopeKind
{
    Legacy,  // legacy holds it: it parsed as the legacy envelope with a body member set
    Current, // current holds it: it did not, and it parsed as the current envelope
    Neither, // it parses as neither; the reason is logged
};

// Tells the two envelopes of one connection apart: the legacy reading wins only when it
// yields a body member, since a current envelope read as legacy shows a header and no body.
EnvelopeKind ReadEnvelope(const void* data, std::size_t size,
                          com::quarro::vantor::zephra::protocol::Communication& legacy,
                          com::quarro::vantor::zephra::rtm::protocol::Communication& current,
                          std::size_t cap = kDefaultFrameCap);

// Whether text is well-formed UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Wire text made safe for the engine: each maximal ill-formed subsequence becomes U+FFFD.
std::string ToEngineText(std::string_view wireText);

} // namespace Quarro::Ferro::Messaging
