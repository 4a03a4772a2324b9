// Decompression of LZHAM payloads (dictionary-size prefix, Adler-32, raw stream) through the platform's codec.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zq {

// The payload is an 8-byte prefix (low byte of the first 32-bit word: the dictionary size
// as a base-2 logarithm; second word: the expected Adler-32 of the output) and a raw
// LZHAM stream. True when the stream decoded completely into at most `capacity` bytes and
// its Adler-32 matched; the destination's contents are undefined otherwise. False at once
// for a payload shorter than 8 bytes, and always where the platform has no codec.
bool LZHAMDecompress(const void* payload, size_t payloadLength, void* destination, size_t capacity);

// Whether this platform can decompress LZHAM at all, and why not.
bool IsLZHAMAvailable();
const char* GetLZHAMUnavailableReason();

} // namespace zq
