// soundbank: makes a sample sound bank from synthesised WAV files.
// Usage: soundbank OUT.bnk WAV_FOLDER EVENT... where EVENT is "name=HZ:MS[+HZ:MS...][@music]" (HZ 0 = noise).
#include "soundbank/SoundBankMaker.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT.bnk WAV_FOLDER name=HZ:MS[+HZ:MS...][@music]...\n", argv[0]);
        return 2;
    }
    std::vector<tools::soundbank::EventSpec> events;
    for (int i = 3; i < argc; ++i) {
        auto event = tools::soundbank::ParseEventSpec(argv[i]);
        if (!event) {
            std::fprintf(stderr, "soundbank: bad event \"%s\"\n", argv[i]);
            return 2;
        }
        events.push_back(std::move(*event));
    }
    const std::vector<uint8_t> bank = tools::soundbank::MakeBank(events, argv[2]);
    if (bank.empty()) {
        std::fprintf(stderr, "soundbank: cannot write the WAV files in %s\n", argv[2]);
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
    if (!out) {
        std::fprintf(stderr, "soundbank: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
