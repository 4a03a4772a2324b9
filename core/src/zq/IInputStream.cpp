// Shared default operations of input streams.
#include "zq/IInputStream.h"

namespace zq {

ByteVector IInputStream::ReadAll()
{
    ByteVector bytes;
    ReadAll(bytes);
    return bytes;
}

void IInputStream::ReadAll(ByteVector& bytes)
{
    const int64_t size = GetSize();
    const int64_t position = Tell();
    if (size != -1 && position != -1) {
        const uint64_t remaining = size > position ? static_cast<uint64_t>(size - position) : 0;
        bytes.resize(remaining);
        // A stream that fails part-way must not leave zeros posing as data.
        bytes.resize(remaining ? Read(bytes.data(), remaining) : 0);
        return;
    }
    uint64_t chunk = 4096;
    for (;;) {
        chunk += chunk * 3 / 8;
        const size_t start = bytes.size();
        bytes.resize(start + chunk);
        const uint64_t got = Read(bytes.data() + start, chunk);
        if (got < chunk) {
            bytes.resize(start + got);
            return;
        }
    }
}

const uint8_t* IInputStream::GetDirectPointer(uint32_t)
{
    return nullptr;
}

} // namespace zq
