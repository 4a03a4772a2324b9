// Fuzzes the data-path check: whatever it accepts is absolute, free of ".", ".." and empty
// segments, and normalises to itself.
#include "zq/Path.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> bytes(data, data + size);
    const zq::StringRange input(bytes.data(), bytes.data() + bytes.size());
    (void)zq::PathNormalize(input);

    zq::String out;
    if (!zq::PathNormalizeUntrusted(input, out)) {
        if (!out.empty()) {
            std::abort();
        }
        return 0;
    }
    if (out.empty()) {
        return 0;
    }
    if (out[0] != '/' || zq::IsNativePath(out) || zq::PathIsEscaping(out)) {
        std::abort();
    }
    zq::PathSplitter splitter(out);
    while (splitter.HasNext()) {
        const zq::StringRange segment = splitter.Next();
        if (segment.empty() || segment.View() == ".." || segment.View() == "." ||
            segment.View().find('\\') != std::string_view::npos ||
            segment.View().find('\0') != std::string_view::npos) {
            std::abort();
        }
    }
    // An accepted path stays accepted, and unchanged; only a climb that ends on the root
    // gives "/", which normalises to "" like every other spelling of the root.
    zq::String again;
    if (!zq::PathNormalizeUntrusted(out, again) || (again != out && out != "/")) {
        std::abort();
    }
    return 0;
}
