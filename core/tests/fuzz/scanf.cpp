// Fuzzes the scanf engine with a format and an input taken from the data (split at the first zero byte).
#include "zq/stdc/Scanf.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr size_t kMaxInput = 200;
constexpr int kSlots = 16;
// A directive stores at most one 128-bit value or kMaxInput characters of 4 bytes plus a terminator.
constexpr size_t kSlotBytes = 4 * (kMaxInput + 1) + 16;

unsigned char gSlots[kSlots][kSlotBytes];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t split = all.find('\0');
    std::string format = all.substr(0, split);
    std::string input = split == std::string::npos ? std::string() : all.substr(split + 1);
    if (input.size() > kMaxInput) {
        input.resize(kMaxInput);
    }
    int directives = 0;
    for (char c : format) {
        directives += c == '%' ? 1 : 0;
    }
    if (directives > kSlots) {
        return 0; // every directive needs a real pointer argument
    }
    auto& s = gSlots;
    Quarro::StdC::Sscanf(input.c_str(), format.c_str(), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9],
                         s[10], s[11], s[12], s[13], s[14], s[15]);
    return 0;
}
