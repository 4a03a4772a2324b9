// Opening data files through the virtual file system and unwrapping published-file containers.
#include "core_plus/FlatBufferFileContainer.h"

#include "zq/ByteCipher.h"
#include "zq/VFS.h"
#include "zq/log/Channel.h"

#include <lz4.h>

#include <atomic>

namespace Pallo {

namespace {

zq::log::Channel gChannel("Pallo/FlatBufferFileContainer", zq::log::LogLevel::Warn);

uint32_t ReadLittle32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

std::shared_ptr<FlatBufferFileContainer> FlatBufferFileContainer::Open(const std::string& path)
{
    zq::VFS* vfs = zq::VFS::Get();
    if (!vfs) {
        return {};
    }
    zq::Ref<zq::IInputStream> stream = vfs->OpenRead(zq::StringRange(path.data(), path.data() + path.size()));
    if (!stream || stream->GetSize() == 0) {
        return {};
    }
    return std::shared_ptr<FlatBufferFileContainer>(new FlatBufferFileContainer(std::move(stream)));
}

void FlatBufferFileContainer::ReadAll(const std::shared_ptr<FlatBufferFileContainer>& container, zq::ByteVector& bytes)
{
    zq::ByteVector result = PublishedFile::ReadContainer(container);
    bytes.swap(result); // the previous storage goes with `result`
}

namespace PublishedFile {

zq::ByteVector ReadContainer(const std::shared_ptr<FlatBufferFileContainer>& container)
{
    if (!container) {
        return {};
    }
    zq::ByteVector raw;
    container->GetStream()->ReadAll(raw);
    return UnpackContainer(raw);
}

zq::ByteVector UnpackContainer(const zq::ByteVector& bytes)
{
    if (bytes.size() < 4 || ReadLittle32(bytes.data()) != kMagic) {
        return bytes;
    }
    if (bytes.size() < kHeaderSize) {
        return {};
    }
    if (!zq::ByteCipher::HasKey(zq::ByteCipher::KeyUse::Published)) {
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true)) {
            gChannel.Error("published-file key not configured (set PALLO_PUBLISHED_KEY or the key file "
                           "\"keys/published.key\" in the user data folder); enciphered files cannot be read");
        }
        return {};
    }
    const uint32_t declared = ReadLittle32(bytes.data() + 4);
    const size_t payloadLength = bytes.size() - kHeaderSize;
    if (payloadLength > UINT32_MAX) {
        return {};
    }
    const zq::ByteVector plain =
        zq::ByteCipher::DecryptPublished(bytes.data() + kHeaderSize, static_cast<uint32_t>(payloadLength));
    if (plain.size() != payloadLength) {
        return {};
    }
    return DecompressPayload(plain.data(), plain.size(), declared);
}

zq::ByteVector DecompressPayload(const uint8_t* payload, size_t payloadLength, uint32_t declaredLength, int* result)
{
    if (result) {
        *result = -1;
    }
    // A block can expand at most 255-fold; a larger declared length is forged or damaged
    // and is refused before anything is allocated for it.
    const uint64_t bound = uint64_t(payloadLength) * 255 + 16;
    if (declaredLength == 0 || declaredLength > bound || payloadLength > size_t(INT32_MAX) ||
        declaredLength > uint32_t(INT32_MAX)) {
        return {};
    }
    zq::ByteVector out(declaredLength, 0);
    const int count = LZ4_decompress_safe(reinterpret_cast<const char*>(payload), reinterpret_cast<char*>(out.data()),
                                          static_cast<int>(payloadLength), static_cast<int>(declaredLength));
    if (result) {
        *result = count;
    }
    if (count < 1) {
        return {};
    }
    return out;
}

} // namespace PublishedFile

} // namespace Pallo
