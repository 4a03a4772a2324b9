// Fuzzes the printf engine's directive parser and conversions with arbitrary format strings.
//
// Every argument is the same pointer to a zeroed, aligned block, and there are more of them
// than the kept directives can take, so whatever a directive takes is harmless: integers and
// doubles are arbitrary bits, strings are empty, counts land in the block.
#include "zq/stdc/Printf.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxDirectives = 12; // each takes at most two slots and an alignment slot, plus
constexpr int kMaxStars = 8;       // one per '*': well below the 64 arguments passed

// The format up to the first NUL, cut before the directive that would take too many arguments.
std::string BoundedFormat(const uint8_t* pData, size_t size)
{
    std::string format;
    int directives = 0;
    int stars = 0;
    for (size_t i = 0; i < size && pData[i] != 0; ++i) {
        const char c = static_cast<char>(pData[i]);
        if ((c == '%' && ++directives > kMaxDirectives) || (c == '*' && ++stars > kMaxStars)) {
            break;
        }
        format += c;
    }
    return format;
}

#define ZQ_ARGS8(a) a, a, a, a, a, a, a, a
#define ZQ_ARGS64(a)                                                                                                   \
    ZQ_ARGS8(a), ZQ_ARGS8(a), ZQ_ARGS8(a), ZQ_ARGS8(a), ZQ_ARGS8(a), ZQ_ARGS8(a), ZQ_ARGS8(a), ZQ_ARGS8(a)

// One fixed block, so that both runs print the same address where a directive takes it as a number.
alignas(16) unsigned char gBlock[64];

int Run(char* pBuffer, size_t capacity, const char* pFormat)
{
    std::memset(gBlock, 0, sizeof gBlock);
    void* pArgument = gBlock;
    return Quarro::StdC::Snprintf(pBuffer, capacity, pFormat, ZQ_ARGS64(pArgument));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t size)
{
    const std::string format = BoundedFormat(pData, size);
    const int measured = Run(nullptr, 0, format.c_str());

    char small[24];
    std::memset(small, '#', sizeof small);
    const int written = Run(small, 16, format.c_str());
    if (written != measured || measured < 0 || std::memchr(small, 0, 16) == nullptr || small[16] != '#') {
        __builtin_trap();
    }
    return 0;
}
