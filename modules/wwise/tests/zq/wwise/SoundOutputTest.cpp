// Tests of what the engine actually plays: the SDL disk driver's output file, examined with a small DFT.
#include "SoundTestFixture.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>

namespace zq::sound::test {

namespace wwise = host::wwise;

namespace {

constexpr int kRate = 48000;

// The strongest frequency of the samples among 50 Hz to 4 kHz in 10 Hz steps.
double PeakFrequency(const std::vector<int16_t>& samples)
{
    double best = 0, bestMagnitude = -1;
    for (double f = 50; f <= 4000; f += 10) {
        std::complex<double> sum;
        for (size_t n = 0; n < samples.size(); ++n) {
            sum += double(samples[n]) * std::polar(1.0, -2 * std::numbers::pi * f * double(n) / kRate);
        }
        if (std::abs(sum) > bestMagnitude) {
            bestMagnitude = std::abs(sum);
            best = f;
        }
    }
    return best;
}

struct Span
{
    size_t begin;
    size_t end;
};

// Runs of sound in a mono signal; gaps shorter than 5 ms (zero crossings) do not split a run.
std::vector<Span> SoundSpans(const std::vector<int16_t>& mono)
{
    std::vector<Span> spans;
    size_t quiet = 0;
    for (size_t i = 0; i < mono.size(); ++i) {
        if (std::abs(int(mono[i])) > 200) {
            if (spans.empty() || quiet > size_t(kRate / 200)) {
                spans.push_back({i, i + 1});
            }
            spans.back().end = i + 1;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return spans;
}

} // namespace

class SoundOutputTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        mOutput = mRoot / "output.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", mOutput.c_str(), 1);
        WriteBank("audio", "Tones.bnk", {"Play_A=440:300", "Play_B=1000:200", "Play_Music=660:200@music"});
    }
    void TearDown() override
    {
        SoundTest::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Posts the event with an end callback, starts it and waits for its end.
    bool PlayToEnd(WwiseSoundManager& manager, const char* event)
    {
        std::atomic<bool> ended{false};
        auto* record = new PostEventCallback;
        record->m_Flags = 1;
        record->m_Callback = [&ended](PostEventCallback* self) {
            ended = true;
            delete self;
        };
        if (!manager.PostEvent(event, 0, record)) {
            delete record;
            return false;
        }
        manager.Update();
        return WaitFor([&] { return ended.load(); });
    }
    // The left channel of the closed output.
    std::vector<int16_t> ReadLeft()
    {
        std::ifstream in(mOutput, std::ios::binary);
        std::vector<int16_t> stereo;
        int16_t frame[2];
        while (in.read(reinterpret_cast<char*>(frame), sizeof(frame))) {
            stereo.push_back(frame[0]);
        }
        return stereo;
    }

    fs::path mOutput;
};

TEST_F(SoundOutputTest, EventsPlayTheirTonesForTheirLengthInOrder)
{
    WwiseSoundManager& manager = Start({"Tones.bnk"});
    manager.Update();
    ASSERT_TRUE(PlayToEnd(manager, "Play_A"));
    ASSERT_TRUE(PlayToEnd(manager, "Play_B"));
    // Background music while the platform silences secondary audio: it ends, unheard.
    mSecondaryAudioSilenced = true;
    manager.CheckBackgroundMusic();
    manager.Update();
    ASSERT_TRUE(PlayToEnd(manager, "Play_Music"));
    WwiseSoundManager::Term();

    const std::vector<int16_t> left = ReadLeft();
    const std::vector<Span> spans = SoundSpans(left);
    ASSERT_EQ(spans.size(), 2u);
    const size_t buffer = 1024; // the mixer's buffer: a voice starts on a buffer boundary
    struct Expected
    {
        double frequency;
        size_t frames;
    } expected[] = {{440, kRate * 300 / 1000}, {1000, kRate * 200 / 1000}};
    for (size_t i = 0; i < 2; ++i) {
        const size_t length = spans[i].end - spans[i].begin;
        EXPECT_NEAR(double(length), double(expected[i].frames), double(buffer / 8)) << i;
        // A sine starts at 0: its first audible sample is a few frames in.
        EXPECT_LT(spans[i].begin % buffer, 4u) << i;
        const std::vector<int16_t> window(left.begin() + long(spans[i].begin),
                                          left.begin() + long(spans[i].begin + std::min<size_t>(length, 4800)));
        EXPECT_NEAR(PeakFrequency(window), expected[i].frequency, 10.0) << i;
    }
    EXPECT_GT(spans[1].begin, spans[0].end);
}

} // namespace zq::sound::test
