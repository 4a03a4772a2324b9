// Parse and encode of protocol messages with the size cap, the nesting limit and the UTF-8
// check of string fields that the runtime itself only makes in debug builds.
//
// The UTF-8 check walks the wire bytes, not the parsed message: a per-type plan maps each
// field number to "string", "message" (with the nested type's plan) or "other", so checking
// costs one pass over bytes that are already in cache and no reflection. Plans are built once
// per type under gPlanLock and never freed, so their pointers may be cached per thread.
#include "ferro/messaging/ProtocolWire.h"

#include "ferro/base/Log.h"
#include "rtm_protocol.pb.h"
#include "social_protocol.pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/message.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Quarro::Ferro::Messaging {

namespace {

using Base::Log;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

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
// Scan plans
// ---------------------------------------------------------------------------------------------

struct ScanPlan
{
    struct Entry
    {
        const FieldDescriptor* field = nullptr; // null: not a string or message field
        const ScanPlan* nested = nullptr;       // set for message fields
    };
    std::vector<Entry> byNumber;
};

std::mutex gPlanLock; // guards gPlans
std::unordered_map<const Descriptor*, std::unique_ptr<ScanPlan>> gPlans;

const ScanPlan* BuildPlanLocked(const Descriptor* type)
{
    if (auto found = gPlans.find(type); found != gPlans.end()) {
        return found->second.get();
    }
    ScanPlan* plan = (gPlans[type] = std::make_unique<ScanPlan>()).get();
    int highest = 0;
    for (int i = 0; i < type->field_count(); ++i) {
        highest = std::max(highest, type->field(i)->number());
    }
    plan->byNumber.resize(static_cast<std::size_t>(highest) + 1);
    for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        ScanPlan::Entry& entry = plan->byNumber[static_cast<std::size_t>(field->number())];
        if (field->type() == FieldDescriptor::TYPE_STRING) {
            entry.field = field;
        } else if (field->type() == FieldDescriptor::TYPE_MESSAGE) {
            entry.field = field;
            entry.nested = BuildPlanLocked(field->message_type());
        }
    }
    return plan;
}

const ScanPlan& PlanFor(const Descriptor* type)
{
    thread_local const Descriptor* lastType = nullptr;
    thread_local const ScanPlan* lastPlan = nullptr;
    if (type != lastType) {
        std::lock_guard<std::mutex> guard(gPlanLock);
        lastPlan = BuildPlanLocked(type);
        lastType = type;
    }
    return *lastPlan;
}

// ---------------------------------------------------------------------------------------------
// Wire walk
// ---------------------------------------------------------------------------------------------

constexpr int kNestingLimit = 100; // the runtime's default recursion limit

bool ReadVarint(const unsigned char*& p, const unsigned char* end, uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const unsigned char byte = *p++;
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) {
            return true;
        }
    }
    return false;
}

bool SkipValue(const unsigned char*& p, const unsigned char* end, uint32_t tag, int depth);

bool SkipGroup(const unsigned char*& p, const unsigned char* end, uint32_t number, int depth)
{
    if (depth > kNestingLimit) {
        return false;
    }
    while (p < end) {
        uint64_t tag;
        if (!ReadVarint(p, end, tag) || tag > UINT32_MAX) {
            return false;
        }
        if ((tag & 7) == 4) {
            return (tag >> 3) == number;
        }
        if (!SkipValue(p, end, static_cast<uint32_t>(tag), depth + 1)) {
            return false;
        }
    }
    return false;
}

bool SkipValue(const unsigned char*& p, const unsigned char* end, uint32_t tag, int depth)
{
    uint64_t value;
    switch (tag & 7) {
    case 0:
        return ReadVarint(p, end, value);
    case 1:
        if (end - p < 8) {
            return false;
        }
        p += 8;
        return true;
    case 2:
        if (!ReadVarint(p, end, value) || value > static_cast<uint64_t>(end - p)) {
            return false;
        }
        p += value;
        return true;
    case 3:
        return SkipGroup(p, end, tag >> 3, depth);
    case 5:
        if (end - p < 4) {
            return false;
        }
        p += 4;
        return true;
    default:
        return false;
    }
}

void LogBadString(const FieldDescriptor& field, const char* operation)
{
    Log::writeMessage(Log::Error, kLogTitle,
                      "String field '" + field.full_name() + "' contains invalid UTF-8 data when " + operation +
                          " a protocol buffer. Use the 'bytes' type if you intend to send raw bytes.");
}

// Logs every string field of the message in [p, end) whose bytes are not UTF-8. The bytes
// have already parsed as this type, so a walk that meets something odd just stops.
void CheckStrings(const ScanPlan& plan, const unsigned char* p, const unsigned char* end, const char* operation,
                  int depth)
{
    if (depth > kNestingLimit) {
        return;
    }
    while (p < end) {
        uint64_t tag;
        if (!ReadVarint(p, end, tag) || tag > UINT32_MAX) {
            return;
        }
        const uint64_t number = tag >> 3;
        if ((tag & 7) != 2 || number >= plan.byNumber.size() || plan.byNumber[number].field == nullptr) {
            if (!SkipValue(p, end, static_cast<uint32_t>(tag), depth)) {
                return;
            }
            continue;
        }
        uint64_t length;
        if (!ReadVarint(p, end, length) || length > static_cast<uint64_t>(end - p)) {
            return;
        }
        const ScanPlan::Entry& entry = plan.byNumber[number];
        if (entry.nested != nullptr) {
            CheckStrings(*entry.nested, p, p + length, operation, depth + 1);
        } else if (!Utf8Valid(p, length)) {
            LogBadString(*entry.field, operation);
        }
        p += length;
    }
}

void CheckMessageStrings(const Descriptor* type, const void* data, std::size_t size, const char* operation)
{
    const auto* begin = static_cast<const unsigned char*>(data);
    CheckStrings(PlanFor(type), begin, begin + size, operation, 0);
}

std::size_t EffectiveCap(std::size_t cap)
{
    return std::min<std::size_t>(cap, INT_MAX);
}

// The parse without logging or string check, for trying one frame as two envelope types.
WireResult ParseQuiet(const void* data, std::size_t size, google::protobuf::Message& message, std::size_t cap)
{
    message.Clear();
    if (size > EffectiveCap(cap)) {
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
    CheckMessageStrings(message.GetDescriptor(), data, size, "parsing");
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
    CheckMessageStrings(message.GetDescriptor(), out.data(), out.size(), "serializing");
    return WireResult::Ok;
}

EnvelopeKind ReadEnvelope(const void* data, std::size_t size,
                          com::quarro::vantor::zephra::protocol::Communication& legacy,
                          com::quarro::vantor::zephra::rtm::protocol::Communication& current, std::size_t cap)
{
    using LegacyEnvelope = com::quarro::vantor::zephra::protocol::Communication;
    current.Clear();
    const WireResult asLegacy = ParseQuiet(data, size, legacy, cap);
    if (asLegacy == WireResult::Ok && legacy.body_case() != LegacyEnvelope::BODY_NOT_SET) {
        CheckMessageStrings(legacy.GetDescriptor(), data, size, "parsing");
        return EnvelopeKind::Legacy;
    }
    legacy.Clear();
    const WireResult asCurrent = ParseQuiet(data, size, current, cap);
    if (asCurrent == WireResult::Ok) {
        CheckMessageStrings(current.GetDescriptor(), data, size, "parsing");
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
