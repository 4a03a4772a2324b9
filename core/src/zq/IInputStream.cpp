// Shared default operations of input streams.
#include "zq/IInputStream.h"

#include "zq/stdc/MD5.h"

namespace zq {

namespace {

// Standard alphabet with '=' padding.
// TODO: use the engine's Base64 encoder once the debug tools provide it.
String EncodeBase64(const uint8_t* bytes, size_t n)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    String text;
    text.reserve(4 * ((n + 2) / 3));
    for (size_t i = 0; i < n; i += 3) {
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = i + 1 < n ? bytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < n ? bytes[i + 2] : 0;
        const uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        text.push_back(kAlphabet[(group >> 18) & 63]);
        text.push_back(kAlphabet[(group >> 12) & 63]);
        text.push_back(i + 1 < n ? kAlphabet[(group >> 6) & 63] : '=');
        text.push_back(i + 2 < n ? kAlphabet[group & 63] : '=');
    }
    return text;
}

} // namespace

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

String IInputStream::ComputeMD5Base64()
{
    Seek(0, kSeekSet);
    Quarro::StdC::MD5 md5;
    md5.Init();
    uint8_t chunk[4096];
    while (const uint64_t got = Read(chunk, sizeof chunk)) {
        md5.Update(chunk, static_cast<int64_t>(got));
    }
    Seek(0, kSeekSet);
    uint8_t digest[Quarro::StdC::MD5::kDigestSize];
    md5.Final(digest);
    return EncodeBase64(digest, sizeof digest);
}

const uint8_t* IInputStream::GetDirectPointer(uint32_t)
{
    return nullptr;
}

} // namespace zq
