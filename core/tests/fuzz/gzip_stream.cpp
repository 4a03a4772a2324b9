// Fuzzes the gzip input stream against zlib's own inflate, and the output stream by a round trip.
#include "zq/GZipInputStream.h"
#include "zq/GZipOutputStream.h"
#include "zq/MemoryStream.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Enough for any small input's honest expansion; a bomb is cut at the same place on both sides.
constexpr size_t kOutputCap = 256 << 10;

// The first member as zlib inflates it, and whether it ended cleanly.
std::string Reference(const uint8_t* data, size_t size, bool& complete)
{
    z_stream z{};
    inflateInit2(&z, 31);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    std::string out(kOutputCap, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    complete = status == Z_STREAM_END;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the buffer and read sizes, so refills land everywhere.
    const uint32_t bufferSize = 1 + data[0] % 64;
    const size_t readSize = 1 + data[0] / 4;
    ++data;
    --size;

    bool complete = false;
    const std::string expected = Reference(data, size, complete);

    zq::MemoryInputStream source(data, size);
    zq::GZipInputStream in(&source, bufferSize);
    std::string got;
    char chunk[256];
    while (got.size() < kOutputCap) {
        const uint64_t n = in.Read(chunk, std::min(readSize, kOutputCap - got.size()));
        if (n == 0) {
            break;
        }
        got.append(chunk, n);
    }
    if (got.size() < kOutputCap) {
        // Whatever we delivered, zlib delivered too; a clean end on one side is one on both.
        if (expected.compare(0, got.size(), got) != 0 || complete != in.IsFinished() || complete == in.HasError() ||
            (in.HasError() && !in.GetErrorText())) {
            std::abort();
        }
        if (complete && got != expected) {
            std::abort();
        }
    }
    if (complete && !expected.empty() && expected.size() < kOutputCap) {
        // Asking for exactly the member's length, and no more, still checks its end.
        zq::MemoryInputStream again(data, size);
        zq::GZipInputStream exact(&again, bufferSize);
        std::string whole(expected.size(), '\0');
        size_t at = 0;
        while (at < whole.size()) {
            const uint64_t n = exact.Read(whole.data() + at, std::min(readSize, whole.size() - at));
            if (n == 0) {
                break;
            }
            at += n;
        }
        if (at != whole.size() || whole != expected || !exact.IsFinished() || exact.HasError()) {
            std::abort();
        }
    }

    // Whatever goes in through the output stream comes back out.
    zq::SharedByteBuffer buffer;
    {
        zq::MemoryBufferStream target(buffer);
        zq::GZipOutputStream out(&target, bufferSize);
        for (size_t at = 0; at < size; at += readSize) {
            out.Write(data + at, std::min(readSize, size - at));
        }
    }
    zq::MemoryInputStream back(buffer->data(), buffer->size());
    zq::GZipInputStream reread(&back, 4096);
    const zq::ByteVector roundTrip = reread.ReadAll();
    if (roundTrip.size() != size || (size && std::memcmp(roundTrip.data(), data, size) != 0) || reread.HasError()) {
        std::abort();
    }
    return 0;
}
