// Fuzzes the UTF-8 decoders: reads stay inside the given length, and whatever decodes
// re-encodes to a prefix of the input.
#include "zq/stdc/String.h"
#include "zq/stdc/UTF.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Quarro::StdC;
    // Unterminated, exactly sized: the source length alone must bound the reads.
    std::vector<char> src(data, data + size);
    const char* s = src.empty() ? "" : src.data();

    int count = UTF8ToUTF32(nullptr, s, 0, size);
    std::vector<char32_t> wide(size + 1);
    if (UTF8ToUTF32(wide.data(), s, wide.size(), size) != count) {
        std::abort();
    }
    std::vector<char16_t> narrow(size + 1);
    if (UTF8ToUTF16(narrow.data(), s, narrow.size(), size) != count) {
        std::abort();
    }
    if (count >= 0) {
        std::vector<char> back(4 * wide.size() + 1);
        int bytes = UTF32ToUTF8(back.data(), wide.data(), back.size(), static_cast<size_t>(count));
        if (bytes < 0 || static_cast<size_t>(bytes) > size || std::memcmp(back.data(), s, bytes) != 0) {
            std::abort();
        }
    }

    // The terminated-string routines on a terminated copy.
    std::vector<char> text(src);
    text.push_back('\0');
    const char* next = nullptr;
    DecodeUTF8Char(text.data(), &next);
    if (next < text.data() || next > text.data() + text.size()) {
        std::abort();
    }
    (void)UTF8CharCount(text.data());
    size_t length = 0;
    for (const char* t = GetNextToken(text.data(), " ,", &length, 1); t; t = GetNextToken(t, " ,", &length, 0)) {
    }
    return 0;
}
