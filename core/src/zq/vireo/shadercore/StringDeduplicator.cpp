#include "zq/vireo/shadercore/StringDeduplicator.h"

#include <algorithm>
#include <cstring>

namespace zq {

StringDeduplicator::StringDeduplicator() : mArena("Arena", "StringDeduplicator", 1024) {}

const char* StringDeduplicator::Intern(const char* text)
{
    if (text == nullptr || *text == 0) {
        return &mEmpty;
    }
    const size_t length = std::strlen(text);
    // FNV-1 over the bytes taken as signed chars.
    uint32_t hash = 0x811c9dc5u;
    for (size_t i = 0; i < length; ++i) {
        hash = (hash * 16777619u) ^ uint32_t(int32_t(static_cast<signed char>(text[i])));
    }
    const auto at = std::lower_bound(mEntries.begin(), mEntries.end(), hash,
                                     [](const Entry& entry, uint32_t h) { return entry.mHash < h; });
    // Only the first entry of an equal hash is compared: a colliding second text gets a new
    // copy each time, which costs memory but never returns the wrong text.
    if (at != mEntries.end() && at->mHash == hash && std::strlen(at->mpText) == length &&
        std::memcmp(at->mpText, text, length) == 0) {
        return at->mpText;
    }
    auto* copy = static_cast<char*>(mArena.Allocate(length + 1, 1));
    std::memcpy(copy, text, length + 1);
    mEntries.insert(at, Entry{hash, copy});
    return copy;
}

} // namespace zq
