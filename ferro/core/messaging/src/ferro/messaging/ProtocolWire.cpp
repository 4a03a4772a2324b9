// Parse and encode of protocol messages with the size cap and the nesting limit, and the
// routing of the runtime's UTF-8 check of string fields into the SDK's log.
//
// The generated code is built with its UTF-8 check on in every build (the runtime would
// keep it to debug builds); the check logs through the runtime's log hook, which this file
// points at the SDK's log once, at start-up. While a frame is tried as the legacy envelope,
// the check's lines are held per thread and written only if the frame turns out legacy:
// a current envelope read as legacy would otherwise flag its binary members as strings.
#include "ferro/messaging/ProtocolWire.h"

#include "ferro/base/Log.h"
#include "rtm_protocol.pb.h"
#include "social_protocol.pb.h"

#include <google/protobuf/message.h>
#include <google/protobuf/stubs/logging.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace Quarro::Ferro::Messaging {

namespace {

using Base::Log;

const char* const kLogTitle = "FerroRtmProtocol";

// ---------------------------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------------------------

// Length of the well-formed sequence at p, or minus the length of the maximal ill-formed
// subpart there (at least 1), following the well-formed byte sequences of Unicode.
int SequenceAt(const unsigned char* p, std::size_t n)
{
    const unsigned char lead = p[0];
    if (lead < 0x80) {
        return 1;
    }
    int length;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= n) {
            return -i;
        }
        const unsigned char c = p[i];
        const bool ok = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!ok) {
            return -i;
        }
    }
    return length;
}

// Bytes at the start of text that need no per-sequence look (plain ASCII), eight at a time.
std::size_t AsciiPrefix(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) {
            break;
        }
    }
    while (i < n && p[i] < 0x80) {
        ++i;
    }
    return i;
}

bool Utf8Valid(const unsigned char* p, std::size_t n)
{
    std::size_t i = AsciiPrefix(p, n);
    while (i < n) {
        const int step = SequenceAt(p + i, n - i);
        if (step < 0) {
            return false;
        }
        i += static_cast<std::size_t>(step);
        if (step == 1) {
            i += AsciiPrefix(p + i, n - i);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The runtime's log
// ---------------------------------------------------------------------------------------------

thread_local std::vector<std::string>* tHeldLines = nullptr; // set while a trial parse runs
google::protobuf::LogHandler* gRuntimeHandler = nullptr;     // the hook found at start-up

void RouteRuntimeLog(google::protobuf::LogLevel level, const char* file, int line, const std::string& message)
{
    if (message.find("invalid UTF-8 data") == std::string::npos) {
        if (gRuntimeHandler != nullptr) {
            gRuntimeHandler(level, file, line, message);
        }
        return;
    }
    if (tHeldLines != nullptr) {
        tHeldLines->push_back(message);
    } else {
        Log::writeMessage(Log::Error, kLogTitle, message);
    }
}

// Installed during static initialisation, before other threads exist.
[[maybe_unused]] const bool gRouted = [] {
    gRuntimeHandler = google::protobuf::SetLogHandler(&RouteRuntimeLog);
    return true;
}();

// Holds the UTF-8 lines of this thread for its lifetime; release() lets them go to the log.
class HeldLines
{
public:
    HeldLines() { tHeldLines = &m_lines; }
    ~HeldLines() { tHeldLines = nullptr; }
    void release()
    {
        tHeldLines = nullptr;
        for (const std::string& line : m_lines) {
            Log::writeMessage(Log::Error, kLogTitle, line);
        }
        m_lines.clear();
    }

private:
    std::vector<std::string> m_lines;
};

std::size_t EffectiveCap(std::size_t cap)
{
    return std::min<std::size_t>(cap, INT_MAX);
}

// The parse without logging or string check, for trying one frame as two envelope types.
WireResult ParseQuiet(const void* data, std::size_t size, google::protobuf::Message& message, std::size_t cap)
{
    if (size > EffectiveCap(cap)) {
        message.Clear();
        return WireResult::TooLarge;
    }
    // ParseFromArray keeps the runtime's nesting limit and requires every byte to be consumed.
    if (!message.ParseFromArray(size == 0 ? "" : data, static_cast<int>(size))) {
        return WireResult::Malformed;
    }
    return WireResult::Ok;
}

void LogRefusal(WireResult result, const std::string& what, std::size_t size, std::size_t cap)
{
    if (result == WireResult::TooLarge) {
        Log::write(Log::Error, kLogTitle, "Refusing %s of %zu bytes: over the limit of %zu bytes.", what.c_str(), size,
                   EffectiveCap(cap));
    } else if (result == WireResult::Malformed) {
        Log::write(Log::Error, kLogTitle,
                   "Refusing %s of %zu bytes: not a whole message (malformed, truncated or nested too deep).",
                   what.c_str(), size);
    }
}

} // namespace

WireResult ParseMessage(const void* data, std::size_t size, google::protobuf::Message& message, std::size_t cap)
{
    const WireResult result = ParseQuiet(data, size, message, cap);
    if (result != WireResult::Ok) {
        LogRefusal(result, message.GetTypeName(), size, cap);
        return result;
    }
    return WireResult::Ok;
}

WireResult EncodeMessage(const google::protobuf::Message& message, std::string& out, std::size_t cap)
{
    out.clear();
    const std::size_t size = message.ByteSizeLong();
    if (size > EffectiveCap(cap)) {
        LogRefusal(WireResult::TooLarge, message.GetTypeName(), size, cap);
        return WireResult::TooLarge;
    }
    out.resize(size);
    // The size just computed is cached in the message; writing reuses it.
    message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(out.data()));
    return WireResult::Ok;
}

EnvelopeKind ReadEnvelope(const void* data, std::size_t size,
                          com::quarro::vantor::zephra::protocol::Communication& legacy,
                          com::quarro::vantor::zephra::rtm::protocol::Communication& current, std::size_t cap)
{
    using LegacyEnvelope = com::quarro::vantor::zephra::protocol::Communication;
    current.Clear();
    {
        HeldLines held;
        const WireResult asLegacy = ParseQuiet(data, size, legacy, cap);
        if (asLegacy == WireResult::Ok && legacy.body_case() != LegacyEnvelope::BODY_NOT_SET) {
            held.release();
            return EnvelopeKind::Legacy;
        }
    }
    legacy.Clear();
    const WireResult asCurrent = ParseQuiet(data, size, current, cap);
    if (asCurrent == WireResult::Ok) {
        return EnvelopeKind::Current;
    }
    current.Clear();
    LogRefusal(asCurrent, "an envelope", size, cap);
    return EnvelopeKind::Neither;
}

bool IsValidUtf8(std::string_view text)
{
    return Utf8Valid(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string ToEngineText(std::string_view wireText)
{
    const auto* p = reinterpret_cast<const unsigned char*>(wireText.data());
    const std::size_t n = wireText.size();
    if (Utf8Valid(p, n)) {
        return std::string(wireText);
    }
    std::string text;
    text.reserve(n + 8);
    std::size_t i = 0;
    while (i < n) {
        const int step = SequenceAt(p + i, n - i);
        if (step > 0) {
            text.append(wireText.data() + i, static_cast<std::size_t>(step));
            i += static_cast<std::size_t>(step);
        } else {
            text.append("\xEF\xBF\xBD");
            i += static_cast<std::size_t>(-step);
        }
    }
    return text;
}

} // namespace Quarro::Ferro::Messaging
