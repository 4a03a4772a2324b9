// Reading and writing the engine's bank format, and the id of a name.
#include "wwise/SoundEngine.h"

#include <cctype>
#include <cstring>

namespace host::wwise {

namespace {

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool U32(uint32_t& value) { return Bytes(&value, 4); }
    bool U16(uint16_t& value) { return Bytes(&value, 2); }
    bool U8(uint8_t& value) { return Bytes(&value, 1); }
    bool Bytes(void* out, size_t n)
    {
        if (n > mSize - mPos) {
            return false;
        }
        std::memcpy(out, mData + mPos, n);
        mPos += n;
        return true;
    }
    size_t Left() const { return mSize - mPos; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

} // namespace

std::optional<Bank> ParseBank(const uint8_t* data, size_t size)
{
    if (data == nullptr) {
        return std::nullopt;
    }
    Reader in(data, size);
    uint32_t magic = 0, version = 0, soundCount = 0, eventCount = 0;
    if (!in.U32(magic) || magic != kBankMagic || !in.U32(version) || version != kBankVersion || !in.U32(soundCount) ||
        !in.U32(eventCount)) {
        return std::nullopt;
    }
    Bank bank;
    // Counts are checked against the bytes left before anything is reserved, so a forged
    // count cannot ask for more memory than the file could describe.
    if (soundCount > in.Left() / 12) {
        return std::nullopt;
    }
    bank.sounds.resize(soundCount);
    for (BankSound& sound : bank.sounds) {
        uint32_t count = 0;
        if (!in.U32(sound.id) || !in.U32(sound.sampleRate) || !in.U32(count) || sound.sampleRate == 0 ||
            count > in.Left() / 2) {
            return std::nullopt;
        }
        sound.samples.resize(count);
        if (!in.Bytes(sound.samples.data(), size_t(count) * 2)) {
            return std::nullopt;
        }
    }
    if (eventCount > in.Left() / 4) {
        return std::nullopt;
    }
    bank.events.resize(eventCount);
    for (BankEvent& event : bank.events) {
        uint16_t nameLength = 0;
        uint8_t count = 0;
        if (!in.U16(nameLength) || nameLength > in.Left()) {
            return std::nullopt;
        }
        event.name.resize(nameLength);
        if (!in.Bytes(event.name.data(), nameLength) || !in.U8(event.bus) || event.bus > kBusMusic || !in.U8(count)) {
            return std::nullopt;
        }
        event.sounds.resize(count);
        for (uint32_t& index : event.sounds) {
            if (!in.U32(index) || index >= soundCount) {
                return std::nullopt;
            }
        }
    }
    if (in.Left() != 0) {
        return std::nullopt;
    }
    return bank;
}

std::vector<uint8_t> SerializeBank(const Bank& bank)
{
    std::vector<uint8_t> out;
    PutU32(out, kBankMagic);
    PutU32(out, kBankVersion);
    PutU32(out, uint32_t(bank.sounds.size()));
    PutU32(out, uint32_t(bank.events.size()));
    for (const BankSound& sound : bank.sounds) {
        PutU32(out, sound.id);
        PutU32(out, sound.sampleRate);
        PutU32(out, uint32_t(sound.samples.size()));
        for (int16_t sample : sound.samples) {
            out.push_back(uint8_t(uint16_t(sample)));
            out.push_back(uint8_t(uint16_t(sample) >> 8));
        }
    }
    for (const BankEvent& event : bank.events) {
        const uint16_t length = uint16_t(event.name.size());
        out.push_back(uint8_t(length));
        out.push_back(uint8_t(length >> 8));
        out.insert(out.end(), event.name.begin(), event.name.begin() + length);
        out.push_back(event.bus);
        out.push_back(uint8_t(event.sounds.size()));
        for (uint32_t index : event.sounds) {
            PutU32(out, index);
        }
    }
    return out;
}

uint32_t GetIDFromString(std::string_view name)
{
    uint32_t hash = 2166136261u;
    for (char c : name) {
        hash *= 16777619u;
        hash ^= uint8_t(std::tolower(static_cast<unsigned char>(c)));
    }
    return hash;
}

} // namespace host::wwise
