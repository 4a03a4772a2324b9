// Fuzzes the debug bridge's receive path: frame cutting over arbitrary receive sizes and payload decoding.
#include "zq/debug/Bridge.h"
#include "zq/debug/BridgeServerThread.h"

#include "FuzzCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Decode(std::span<const uint8_t> payload)
{
    // SetData keeps an exact-size copy, so the sanitizer sees any read past the received bytes.
    zq::bridge::Message message;
    message.SetData(payload);
    size_t text = 0;
    for (const auto& [key, value] : message.mFields) {
        text += key.size() + value.size();
    }
    zq::fuzz::Check(text <= payload.size());
    zq::fuzz::Check(payload.empty() || message.Encode() == message.mPayload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte sets how many bytes each receive delivers.
    const size_t chunk = size_t(data[0]) + 1;
    const std::vector<uint8_t> stream(data + 1, data + size);
    Decode(stream);

    zq::bridge::FrameReceiver receiver;
    size_t fed = 0;
    while (fed < stream.size()) {
        const std::span<uint8_t> space = receiver.GetFreeSpace();
        zq::fuzz::Check(!space.empty());
        const size_t count = std::min({chunk, space.size(), stream.size() - fed});
        std::memcpy(space.data(), stream.data() + fed, count);
        receiver.Commit(count);
        fed += count;

        std::string_view name;
        std::span<const uint8_t> payload;
        for (;;) {
            const zq::bridge::FrameReceiver::Result result = receiver.Next(&name, &payload);
            if (result == zq::bridge::FrameReceiver::Result::kTooLong) {
                return 0; // the connection would end here
            }
            if (result == zq::bridge::FrameReceiver::Result::kNeedMore) {
                break;
            }
            zq::fuzz::Check(name.size() <= 255 && 4 + name.size() + payload.size() <= receiver.kCapacity);
            Decode(payload);
        }
    }
    return 0;
}
