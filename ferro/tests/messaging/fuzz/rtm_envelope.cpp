// Arbitrary frame bodies through the envelope reader and the checked parse of each envelope:
// no crash, and whatever parses encodes to bytes that parse to the same bytes again.
#include "ferro/FerroLog.h"
#include "ferro/base/Log.h"
#include "ferro/messaging/ProtocolWire.h"
#include "rtm_protocol.pb.h"
#include "social_protocol.pb.h"

#include <cstdlib>
#include <string>

namespace {

namespace rtm = com::quarro::vantor::zephra::rtm::protocol;
namespace legacy = com::quarro::vantor::zephra::protocol;
using namespace Quarro::Ferro::Messaging;

void CheckStable(const google::protobuf::Message& message)
{
    std::string first, second;
    if (EncodeMessage(message, first) != WireResult::Ok) {
        abort();
    }
    std::unique_ptr<google::protobuf::Message> again(message.New());
    if (ParseMessage(first.data(), first.size(), *again) != WireResult::Ok ||
        EncodeMessage(*again, second) != WireResult::Ok || first != second) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refusals are logged per input; keep the run quiet and fast.
    Quarro::Ferro::FerroLog::getComponent()->setThresholdLevel(Quarro::Ferro::Base::Log::Silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    legacy::Communication legacyEnvelope;
    rtm::Communication current;
    switch (ReadEnvelope(data, size, legacyEnvelope, current)) {
    case EnvelopeKind::Legacy:
        CheckStable(legacyEnvelope);
        break;
    case EnvelopeKind::Current:
        CheckStable(current);
        if (current.v1().has_requestid()) {
            const std::string text = ToEngineText(current.v1().requestid());
            if (!IsValidUtf8(text)) {
                abort();
            }
        }
        break;
    case EnvelopeKind::Neither:
        break;
    }
    rtm::Communication direct;
    if (ParseMessage(data, size, direct) == WireResult::Ok) {
        CheckStable(direct);
    }
    return 0;
}
