// The gzip envelopes of serialization databases: inflating "ZBIN"/"ZBDS" images and deflating "ZBDS" ones.
#pragma once

#include "zq/IOutputStream.h"
#include "zq/MemoryMap.h"
#include "zq/StringRange.h"

#include <cstddef>
#include <cstdint>

namespace zq::serialization {

// Inflates the one gzip member at `gzip` into an owned image. With `expectedLength` >= 0
// exactly that many bytes must come out; otherwise everything the member yields, at most
// `maxLength` bytes. Either way the member must end there with its CRC-32 and length
// matching. Memory grows with the bytes actually inflated, so a false length costs nothing.
// False with `error` set on corrupt data, a failed check, a member shorter or longer than
// announced, one cut before its end, or an image over `maxLength`.
bool InflateGzipImage(const uint8_t* gzip, size_t size, int64_t expectedLength, uint64_t maxLength,
                      Ref<MemoryMap>& image, String& error);

// Deflates `size` bytes as one gzip member onto `target` through a 4096-byte buffer; the
// member is finished before returning. Returns whether the gzip stream reported no error.
bool DeflateGzip(IOutputStream* target, const void* data, size_t size);

} // namespace zq::serialization
