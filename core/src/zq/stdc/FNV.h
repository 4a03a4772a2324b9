// FNV-1 and FNV-1a hashes in 32 and 64 bits, continued from a caller-supplied start value.
#pragma once

#include <cstdint>

namespace Quarro::StdC {

// The usual start values; the functions have none of their own, so a hash can be
// continued over several pieces by passing the previous result as the start.
constexpr uint32_t kFNV32OffsetBasis = 0x811C9DC5u;
constexpr uint64_t kFNV64OffsetBasis = 0xCBF29CE484222325ull;
constexpr uint32_t kFNV32Prime = 0x01000193u;
constexpr uint64_t kFNV64Prime = 0x100000001B3ull;

// Case modes of the string hashes.
enum FNVCaseMode : int
{
    kFNVCaseAsIs = 0,  // bytes taken unsigned
    kFNVCaseLower = 1, // folded through the lower-case table, then taken as signed 8-bit
    kFNVCaseUpper = 2, // folded through the upper-case table, then taken as signed 8-bit
};

// FNV-1 (multiply, then XOR) over length bytes taken unsigned. A length of 0 or less
// returns start.
uint32_t FNV1_32(const void* data, int64_t length, uint32_t start);
uint64_t FNV1_64(const void* data, int64_t length, uint64_t start);

// FNV-1 over a terminated string in one of the case modes above. In the folding modes a
// byte of 0x80 or more enters sign-extended (0xE9 as 0xFFFFFFE9), which gives different
// values from mode 0 although the tables leave such bytes unchanged; stored hashes depend
// on this. Any other mode, or a null string, returns start.
uint32_t FNV1String32(const char* s, uint32_t start, int caseMode);
uint64_t FNV1String64(const char* s, uint64_t start, int caseMode);

// FNV-1a (XOR, then multiply) over length bytes taken unsigned; a length of 0 or less
// returns start.
uint32_t FNV1a_32(const void* data, int64_t length, uint32_t start);
uint64_t FNV1a_64(const void* data, int64_t length, uint64_t start);

} // namespace Quarro::StdC
