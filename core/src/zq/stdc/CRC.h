// Table-driven CRCs of 24, 32 and 64 bits, continued from a caller-supplied start value.
#pragma once

#include <cstdint>

namespace Quarro::StdC {

// Start values of the usual parameter sets.
constexpr uint32_t kCRC24Start = 0xB704CEu;
constexpr uint32_t kCRC32Start = 0xFFFFFFFFu;
constexpr uint64_t kCRC64Start = 0xFFFFFFFFFFFFFFFFull;

// A length of 0 or less leaves the running value at start; finish still applies. With
// finish off, the result can be passed back as the start of the next piece.

// LSB-first CRC-24 of the reflected polynomial 0xAD85DD. With finish, the result is the
// complement of the low 24 bits with 0xFF in the top byte; callers start from kCRC24Start
// and keep the low 24 bits.
uint32_t CRCUpdate(const void* data, int64_t length, uint32_t start, bool finish);

// MSB-first CRC-32 of 0x04C11DB7; from kCRC32Start with finish it is CRC-32/BZIP2.
uint32_t CRC32(const void* data, int64_t length, uint32_t start, bool finish);

// MSB-first CRC-64 of the ECMA-182 polynomial; from kCRC64Start with finish it is
// CRC-64/WE.
uint64_t CRC64(const void* data, int64_t length, uint64_t start, bool finish);

} // namespace Quarro::StdC
