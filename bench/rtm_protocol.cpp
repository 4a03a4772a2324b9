// Typical chat and presence envelopes encoded and parsed through the protocol's checked path,
// beside the runtime's own SerializeToArray and ParseFromArray, with memcpy of the same bytes
// as the floor. The checked path adds the size cap and the UTF-8 walk of string fields.
#include "ferro/FerroLog.h"
#include "ferro/base/Log.h"
#include "ferro/messaging/ProtocolWire.h"
#include "rtm_protocol.pb.h"
#include "social_protocol.pb.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace rtm = com::quarro::vantor::zephra::rtm::protocol;
namespace legacy = com::quarro::vantor::zephra::protocol;
using namespace Quarro::Ferro::Messaging;

// A channel message as the server pushes it in the legacy envelope; the accented one has
// non-ASCII text, so its string fields are walked one by one.
legacy::Communication ChatEnvelope(bool accented)
{
    legacy::Communication envelope;
    envelope.mutable_header()->set_type(legacy::CHANNEL_MESSAGE);
    auto* message = envelope.mutable_channelmessage();
    message->set_messageid("5f1d7c2e-9a43-4b8e-8d21-0c6f3a9b7e10");
    message->set_channelid("invite-7c9e1f0a2b3d4e5f");
    message->set_timestamp("2017-03-01T12:30:05");
    message->set_type(legacy::TEXT_MESSAGE);
    auto* text = message->mutable_textmessage();
    text->set_frompersonaid("1000123456789");
    text->set_fromdisplayname(accented ? "Pallo Player \xc3\xa9t\xc3\xa9" : "Pallo Player");
    text->set_text("Anyone up for the harvest festival tonight? Meet at the town square at eight!");
    return envelope;
}

// A presence push in the current envelope.
rtm::Communication PresenceEnvelope()
{
    rtm::Communication envelope;
    auto* presence = envelope.mutable_v1()->mutable_presence();
    presence->set_personaid("1000123456789");
    presence->set_status("online");
    presence->set_timestamp("2017-03-01T12:30:05");
    return envelope;
}

legacy::Communication PlainChat()
{
    return ChatEnvelope(false);
}
legacy::Communication AccentedChat()
{
    return ChatEnvelope(true);
}

void Quiet()
{
    Quarro::Ferro::FerroLog::getComponent()->setThresholdLevel(Quarro::Ferro::Base::Log::Silent);
}

template <typename T>
void BM_ParseChecked(benchmark::State& state, T (*make)())
{
    Quiet();
    const std::string bytes = make().SerializeAsString();
    T message;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseMessage(bytes.data(), bytes.size(), message));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

template <typename T>
void BM_ParseRuntime(benchmark::State& state, T (*make)())
{
    const std::string bytes = make().SerializeAsString();
    T message;
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

template <typename T>
void BM_EncodeChecked(benchmark::State& state, T (*make)())
{
    Quiet();
    const T message = make();
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeMessage(message, out));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

template <typename T>
void BM_EncodeRuntime(benchmark::State& state, T (*make)())
{
    const T message = make();
    std::string out;
    for (auto _ : state) {
        // The same work as the checked path's buffer: size, then write into a string.
        out.resize(message.ByteSizeLong());
        benchmark::DoNotOptimize(message.SerializeToArray(out.data(), static_cast<int>(out.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

template <typename T>
void BM_Memcpy(benchmark::State& state, T (*make)())
{
    const std::string bytes = make().SerializeAsString();
    std::vector<char> out(bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

template <typename T>
void Register(const std::string& name, T (*make)())
{
    benchmark::RegisterBenchmark(("ParseChecked/" + name).c_str(), BM_ParseChecked<T>, make);
    benchmark::RegisterBenchmark(("ParseRuntime/" + name).c_str(), BM_ParseRuntime<T>, make);
    benchmark::RegisterBenchmark(("EncodeChecked/" + name).c_str(), BM_EncodeChecked<T>, make);
    benchmark::RegisterBenchmark(("EncodeRuntime/" + name).c_str(), BM_EncodeRuntime<T>, make);
    benchmark::RegisterBenchmark(("Memcpy/" + name).c_str(), BM_Memcpy<T>, make);
}

} // namespace

int main(int argc, char** argv)
{
    Register("chat", &PlainChat);
    Register("presence", &PresenceEnvelope);
    Register("chat_accented", &AccentedChat);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
