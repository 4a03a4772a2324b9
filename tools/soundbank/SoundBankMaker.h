// Sample sound banks: synthesised tones and noise written as WAV files, then packed into the engine's bank format.
#pragma once

#include "wwise/SoundEngine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools::soundbank {

// One synthesised sound: a sine tone of `frequency` Hz, or white noise when frequency is 0.
struct SoundSpec
{
    double frequency = 440.0;
    uint32_t milliseconds = 200;
    uint32_t sampleRate = 48000;
    double amplitude = 0.5; // of full scale
};

struct EventSpec
{
    std::string name;
    std::vector<SoundSpec> sounds;
    bool music = false;
};

std::vector<int16_t> Synthesize(const SoundSpec& sound);

// A mono 16-bit PCM RIFF/WAVE file.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, uint32_t sampleRate);
// The samples and rate of a mono 16-bit PCM WAV; nullopt for anything else.
std::optional<std::pair<std::vector<int16_t>, uint32_t>> DecodeWav(const std::vector<uint8_t>& bytes);

// Writes each event's sounds as WAV files into wavFolder, reads them back and returns the bank's
// bytes; empty when a file cannot be written or read.
std::vector<uint8_t> MakeBank(const std::vector<EventSpec>& events, const std::string& wavFolder);

// "name=440:200+0:50" (tone 440 Hz for 200 ms plus 50 ms of noise); a trailing "@music" puts
// the event on the background-music bus. nullopt for a malformed spec.
std::optional<EventSpec> ParseEventSpec(const std::string& text);

} // namespace tools::soundbank
