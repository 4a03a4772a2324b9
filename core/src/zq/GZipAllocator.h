// zlib's memory callbacks routed to the engine allocator, shared by the two gzip streams.
#pragma once

#include "zq/Alloc.h"

#include <zlib.h>

namespace zq::gzip_detail {

inline voidpf ZlibAlloc(voidpf, uInt items, uInt size)
{
    const uint64_t bytes = static_cast<uint64_t>(items) * size;
    if (bytes == 0 || bytes > SIZE_MAX) {
        return Z_NULL;
    }
    return Alloc(static_cast<size_t>(bytes), "zlib", "zlib", "core/src/zq/GZipInputStream", 17, kAllocNoZeroFill);
}

inline void ZlibFree(voidpf, voidpf address)
{
    Free(address);
}

// A 32 KiB window with the gzip wrapper only (no zlib wrapper, no raw deflate).
inline constexpr int kGzipWindowBits = 31;
inline constexpr uint32_t kDefaultBufferSize = 4096;

} // namespace zq::gzip_detail
