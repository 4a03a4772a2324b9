// Synthesis, WAV files and bank packing for the sample sound banks.
#include "soundbank/SoundBankMaker.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <sstream>

namespace tools::soundbank {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}
void PutU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
uint32_t GetU32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t GetU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

} // namespace

std::vector<int16_t> Synthesize(const SoundSpec& sound)
{
    const size_t count = size_t(uint64_t(sound.sampleRate) * sound.milliseconds / 1000);
    std::vector<int16_t> samples(count);
    std::mt19937 noise(12345);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (size_t i = 0; i < count; ++i) {
        const double value = sound.frequency > 0
                                 ? std::sin(2 * std::numbers::pi * sound.frequency * double(i) / sound.sampleRate)
                                 : uniform(noise);
        samples[i] = int16_t(std::lround(value * sound.amplitude * 32767.0));
    }
    return samples;
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, uint32_t sampleRate)
{
    std::vector<uint8_t> out;
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutU32(out, 36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(out, 16);
    PutU16(out, 1); // PCM
    PutU16(out, 1); // mono
    PutU32(out, sampleRate);
    PutU32(out, sampleRate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutU32(out, dataSize);
    for (int16_t sample : samples) {
        PutU16(out, uint16_t(sample));
    }
    return out;
}

std::optional<std::pair<std::vector<int16_t>, uint32_t>> DecodeWav(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        return std::nullopt;
    }
    std::optional<uint32_t> rate;
    size_t pos = 12;
    while (bytes.size() - pos >= 8) {
        const uint32_t size = GetU32(&bytes[pos + 4]);
        const uint8_t* body = &bytes[pos + 8];
        if (size > bytes.size() - pos - 8) {
            return std::nullopt;
        }
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0) {
            if (size < 16 || GetU16(body) != 1 || GetU16(body + 2) != 1 || GetU16(body + 14) != 16) {
                return std::nullopt;
            }
            rate = GetU32(body + 4);
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0 && rate) {
            std::vector<int16_t> samples(size / 2);
            for (size_t i = 0; i < samples.size(); ++i) {
                samples[i] = int16_t(GetU16(body + 2 * i));
            }
            return std::make_pair(std::move(samples), *rate);
        }
        pos += 8 + size + (size & 1);
    }
    return std::nullopt;
}

std::vector<uint8_t> MakeBank(const std::vector<EventSpec>& events, const std::string& wavFolder)
{
    host::wwise::Bank bank;
    for (const EventSpec& event : events) {
        host::wwise::BankEvent out;
        out.name = event.name;
        out.bus = event.music ? host::wwise::kBusMusic : host::wwise::kBusEffects;
        for (const SoundSpec& sound : event.sounds) {
            const std::string path = wavFolder + "/" + event.name + "_" + std::to_string(out.sounds.size()) + ".wav";
            const std::vector<uint8_t> wav = EncodeWav(Synthesize(sound), sound.sampleRate);
            {
                std::ofstream file(path, std::ios::binary);
                file.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
                if (!file) {
                    return {};
                }
            }
            std::ifstream file(path, std::ios::binary);
            const std::vector<uint8_t> read((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            auto decoded = DecodeWav(read);
            if (!decoded) {
                return {};
            }
            out.sounds.push_back(uint32_t(bank.sounds.size()));
            bank.sounds.push_back({host::wwise::GetIDFromString(path), decoded->second, std::move(decoded->first)});
        }
        bank.events.push_back(std::move(out));
    }
    return host::wwise::SerializeBank(bank);
}

std::optional<EventSpec> ParseEventSpec(const std::string& text)
{
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return std::nullopt;
    }
    EventSpec event;
    event.name = text.substr(0, equals);
    std::string rest = text.substr(equals + 1);
    if (rest.size() >= 6 && rest.compare(rest.size() - 6, 6, "@music") == 0) {
        event.music = true;
        rest.resize(rest.size() - 6);
    }
    // Every '+' joins two sounds: none may be empty.
    if (rest.empty() || rest.front() == '+' || rest.back() == '+' || rest.find("++") != std::string::npos) {
        return std::nullopt;
    }
    std::istringstream parts(rest);
    std::string part;
    while (std::getline(parts, part, '+')) {
        SoundSpec sound;
        char colon = 0;
        std::istringstream fields(part);
        if (!(fields >> sound.frequency >> colon >> sound.milliseconds) || colon != ':' || sound.frequency < 0 ||
            !fields.eof()) {
            return std::nullopt;
        }
        event.sounds.push_back(sound);
    }
    if (event.sounds.empty() || event.sounds.size() > 255) {
        return std::nullopt;
    }
    return event;
}

} // namespace tools::soundbank
