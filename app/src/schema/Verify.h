// The one check for buffers from outside: size, then a fresh verifier with fixed limits.
#pragma once

#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Pallo::Schema {

inline constexpr flatbuffers::uoffset_t kVerifyMaxDepth = 64;
inline constexpr flatbuffers::uoffset_t kVerifyMaxTables = 1000000;

// Whether bytes hold a well-formed buffer of Root: shorter than 4 bytes is refused before
// any verifier runs. Every caller gets its own verifier, so limits never carry over.
template <class Root>
bool VerifyRoot(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < sizeof(flatbuffers::uoffset_t)) {
        return false;
    }
    flatbuffers::Verifier verifier(data, size, kVerifyMaxDepth, kVerifyMaxTables);
    return verifier.VerifyBuffer<Root>(nullptr);
}

// The root of a verified buffer, or null when it fails.
template <class Root>
const Root* VerifiedRoot(const uint8_t* data, size_t size)
{
    return VerifyRoot<Root>(data, size) ? flatbuffers::GetRoot<Root>(data) : nullptr;
}

// A nested buffer, read only after the enclosing buffer passed: its bytes are copied into
// 8-aligned storage (a byte vector gives no alignment) and verified on their own. The
// result points into storage and lives as long as it does.
template <class Root>
const Root* VerifiedNestedRoot(const flatbuffers::Vector<uint8_t>* nested, std::vector<uint64_t>& storage)
{
    if (nested == nullptr) {
        return nullptr;
    }
    storage.assign((nested->size() + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    if (nested->size() != 0) {
        std::memcpy(storage.data(), nested->data(), nested->size());
    }
    return VerifiedRoot<Root>(reinterpret_cast<const uint8_t*>(storage.data()), nested->size());
}

} // namespace Pallo::Schema
