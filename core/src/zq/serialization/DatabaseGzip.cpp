// Gzip envelopes of serialization databases, through the engine's gzip streams.
#include "zq/serialization/DatabaseGzip.h"

#include "zq/Alloc.h"
#include "zq/GZipInputStream.h"
#include "zq/GZipOutputStream.h"
#include "zq/MemoryStream.h"

#include <algorithm>
#include <cstdio>

namespace zq::serialization {

namespace {
constexpr uint32_t kGzipBufferSize = 4096;
} // namespace

bool InflateGzipImage(const uint8_t* gzip, size_t size, int64_t expectedLength, uint64_t maxLength,
                      Ref<MemoryMap>& image, String& error)
{
    MemoryInputStream source(gzip, size);
    GZipInputStream inflater(&source, kGzipBufferSize);
    const uint64_t limit = expectedLength >= 0 ? static_cast<uint64_t>(expectedLength) : maxLength;
    // Start small and grow with what actually inflates: the length field of a damaged file
    // must not decide how much memory is taken up front.
    uint64_t capacity = std::min<uint64_t>(limit, std::max<uint64_t>(uint64_t(size) * 4, 64 * 1024));
    uint8_t* buffer = static_cast<uint8_t*>(AllocRaw(std::max<uint64_t>(capacity, 1), kAllocNoZeroFill));
    uint64_t length = 0;
    for (;;) {
        if (length == capacity) {
            if (capacity >= limit) {
                break;
            }
            capacity = std::min<uint64_t>(capacity * 2, limit);
            buffer = static_cast<uint8_t*>(Realloc(buffer, capacity));
        }
        const uint64_t got = inflater.Read(buffer + length, capacity - length);
        if (got == 0) {
            break;
        }
        length += got;
    }
    // The member must end right here, its trailer checked: stopping at the announced length
    // would otherwise pass unchecked bytes, or the head of a longer member, as the image.
    bool longer = false;
    if (length == limit && !inflater.IsFinished() && !inflater.HasError()) {
        uint8_t extra;
        longer = inflater.Read(&extra, 1) != 0;
    }
    char text[160];
    if (inflater.HasError()) {
        std::snprintf(text, sizeof text, "the gzip member is damaged after %llu bytes (%s)", (unsigned long long)length,
                      inflater.GetErrorText() ? inflater.GetErrorText() : "?");
        error = text;
        Free(buffer);
        return false;
    }
    if (expectedLength >= 0 && length < limit) {
        std::snprintf(text, sizeof text, "the gzip member inflates to %llu bytes, not the %llu announced",
                      (unsigned long long)length, (unsigned long long)limit);
        error = text;
        Free(buffer);
        return false;
    }
    if (longer || !inflater.IsFinished()) {
        if (expectedLength >= 0) {
            std::snprintf(text, sizeof text, "the gzip member inflates to more than the %llu bytes announced",
                          (unsigned long long)limit);
            error = text;
        } else {
            error = "the gzip member inflates to more than 2 GiB";
        }
        Free(buffer);
        return false;
    }
    image = Ref<MemoryMap>(new OwnerMemoryMap(buffer, length, OwnerMemoryMap::Allocation::Engine));
    return true;
}

bool DeflateGzip(IOutputStream* target, const void* data, size_t size)
{
    GZipOutputStream deflater(target, kGzipBufferSize);
    deflater.Write(data, size);
    deflater.Flush();
    return !deflater.HasError();
}

} // namespace zq::serialization
