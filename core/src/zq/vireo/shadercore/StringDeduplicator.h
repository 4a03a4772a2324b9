// Interned C strings for shader debug records.
#pragma once

#include "zq/Arena.h"
#include "zq/RefCounted.h"

#include <cstdint>
#include <vector>

namespace zq {

class StringDeduplicator : public RefCounted
{
public:
    StringDeduplicator();

    // The interned copy of `text`; the shared empty string for null or "". Lives as long as
    // the deduplicator.
    const char* Intern(const char* text);

private:
    struct Entry
    {
        uint32_t mHash;
        const char* mpText;
    };
    std::vector<Entry> mEntries; // sorted by hash
    Arena mArena;
    char mEmpty = 0;
};

} // namespace zq
