// FNV-1 and FNV-1a hashes.
#include "zq/stdc/FNV.h"

#include "zq/stdc/CharTables.h"

namespace Quarro::StdC {

namespace {

template <class Hash>
Hash FNV1Bytes(const void* data, int64_t length, Hash start, Hash prime)
{
    Hash h = start;
    auto* p = static_cast<const uint8_t*>(data);
    for (int64_t i = 0; i < length; ++i) {
        h = (h * prime) ^ p[i];
    }
    return h;
}

template <class Hash>
Hash FNV1aBytes(const void* data, int64_t length, Hash start, Hash prime)
{
    Hash h = start;
    auto* p = static_cast<const uint8_t*>(data);
    for (int64_t i = 0; i < length; ++i) {
        h = (h ^ p[i]) * prime;
    }
    return h;
}

template <class Hash>
Hash FNV1String(const char* s, Hash start, int caseMode, Hash prime)
{
    if (s == nullptr) {
        return start;
    }
    const std::array<uint8_t, 256>* table = nullptr;
    switch (caseMode) {
    case kFNVCaseAsIs:
        break;
    case kFNVCaseLower:
        table = &gLowerCaseTable;
        break;
    case kFNVCaseUpper:
        table = &gUpperCaseTable;
        break;
    default:
        return start;
    }
    Hash h = start;
    for (auto* p = reinterpret_cast<const uint8_t*>(s); *p; ++p) {
        Hash b = *p;
        if (table) {
            // Sign extension through int8_t, then to the hash width.
            b = static_cast<Hash>(static_cast<int64_t>(static_cast<int8_t>((*table)[*p])));
        }
        h = (h * prime) ^ b;
    }
    return h;
}

} // namespace

uint32_t FNV1_32(const void* data, int64_t length, uint32_t start)
{
    return FNV1Bytes(data, length, start, kFNV32Prime);
}

uint64_t FNV1_64(const void* data, int64_t length, uint64_t start)
{
    return FNV1Bytes(data, length, start, kFNV64Prime);
}

uint32_t FNV1String32(const char* s, uint32_t start, int caseMode)
{
    return FNV1String(s, start, caseMode, kFNV32Prime);
}

uint64_t FNV1String64(const char* s, uint64_t start, int caseMode)
{
    return FNV1String(s, start, caseMode, kFNV64Prime);
}

uint32_t FNV1a_32(const void* data, int64_t length, uint32_t start)
{
    return FNV1aBytes(data, length, start, kFNV32Prime);
}

uint64_t FNV1a_64(const void* data, int64_t length, uint64_t start)
{
    return FNV1aBytes(data, length, start, kFNV64Prime);
}

} // namespace Quarro::StdC
