// Tests of the bank format reader and the bank tool: malformed banks, event specs, and its WAV files read by Python's
// wave module.
#include "SoundTestFixture.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace zq::sound::test {

namespace wwise = host::wwise;

namespace {

std::vector<uint8_t> SampleBank()
{
    wwise::Bank bank;
    bank.sounds.push_back({7, 8000, {1, -2, 3}});
    bank.sounds.push_back({8, 8000, {4}});
    bank.events.push_back({"Play_X", wwise::kBusEffects, {0, 1}});
    bank.events.push_back({"Play_M", wwise::kBusMusic, {1}});
    return wwise::SerializeBank(bank);
}

} // namespace

TEST(SoundBank, ReaderAcceptsWholeBanksOnly)
{
    const std::vector<uint8_t> good = SampleBank();
    auto parsed = wwise::ParseBank(good.data(), good.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->events[0].name, "Play_X");
    EXPECT_EQ(parsed->sounds[0].samples, (std::vector<int16_t>{1, -2, 3}));
    EXPECT_EQ(wwise::SerializeBank(*parsed), good);

    struct Case
    {
        const char* what;
        size_t offset; // byte to change, or the length to cut to
        int value;     // -1: cut
    } cases[] = {
        {"bad magic", 0, 'X'},
        {"bad version", 4, 2},
        {"sound count beyond the file", 8, 0xFF},
        {"event count beyond the file", 12, 0xFF},
        {"zero sample rate", 20, 0},
        {"sample count beyond the file", 24, 0xFF},
        {"truncated in the samples", 30, -1},
        {"truncated in the events", good.size() - 1, -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.value < 0) {
            bad.resize(c.offset);
        } else {
            bad[c.offset] = uint8_t(c.value);
            if (c.offset == 20) {
                std::fill(bad.begin() + 20, bad.begin() + 24, 0);
            }
        }
        EXPECT_FALSE(wwise::ParseBank(bad.data(), bad.size())) << c.what;
    }
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    EXPECT_FALSE(wwise::ParseBank(trailing.data(), trailing.size()));
    // The last event's only sound index pointing past the sounds, and a bus that does not exist.
    std::vector<uint8_t> badIndex = good;
    badIndex[badIndex.size() - 4] = 2;
    EXPECT_FALSE(wwise::ParseBank(badIndex.data(), badIndex.size()));
    std::vector<uint8_t> badBus = good;
    badBus[badBus.size() - 6] = 2;
    EXPECT_FALSE(wwise::ParseBank(badBus.data(), badBus.size()));
    EXPECT_FALSE(wwise::ParseBank(nullptr, 0));
}

TEST(SoundBank, EventSpecs)
{
    auto event = tools::soundbank::ParseEventSpec("Play_A=440:200+0:50@music");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "Play_A");
    EXPECT_TRUE(event->music);
    ASSERT_EQ(event->sounds.size(), 2u);
    EXPECT_EQ(event->sounds[1].frequency, 0.0);
    EXPECT_EQ(event->sounds[1].milliseconds, 50u);
    for (const char* bad : {"", "=440:200", "Play", "Play=", "Play=440", "Play=440:x", "Play=-5:10", "Play=440:200+"}) {
        EXPECT_FALSE(tools::soundbank::ParseEventSpec(bad)) << bad;
    }
}

TEST(SoundBank, WavFilesReadByPythonWave)
{
    if (std::system("python3 -c 'import wave' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    char folder[] = "/tmp/zq_wav_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/tone.wav";
    const std::vector<int16_t> samples = tools::soundbank::Synthesize({1000.0, 10, 8000, 0.5});
    const std::vector<uint8_t> wav = tools::soundbank::EncodeWav(samples, 8000);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));

    const std::string command = "python3 -c \"import wave,struct; w=wave.open('" + path +
                                "'); f=w.readframes(w.getnframes()); print(w.getnchannels(), w.getsampwidth(), "
                                "w.getframerate(), w.getnframes(), sum(struct.unpack('<%dh' % w.getnframes(), f)), "
                                "struct.unpack('<3h', f[:6]))\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    fs::remove_all(folder);
    ASSERT_TRUE(read);

    long sum = 0;
    for (int16_t s : samples) {
        sum += s;
    }
    const std::string expected = "1 2 8000 80 " + std::to_string(sum) + " (" + std::to_string(samples[0]) + ", " +
                                 std::to_string(samples[1]) + ", " + std::to_string(samples[2]) + ")\n";
    EXPECT_EQ(line, expected);
    // 1 kHz at 8 kHz: the second sample is sin(pi/4) of half scale.
    EXPECT_EQ(samples[1], int16_t(std::lround(std::sin(std::numbers::pi / 4) * 0.5 * 32767)));
    auto decoded = tools::soundbank::DecodeWav(wav);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->first, samples);
}

} // namespace zq::sound::test
