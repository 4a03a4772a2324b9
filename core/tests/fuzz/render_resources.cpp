// Fuzzes picture bytes kept as images, image records whose sizes and bytes disagree, and vertex and index data in
// arbitrary layouts.
#include "FuzzCheck.h"

#include "zq/Arena.h"
#include "zq/vireo/Image.h"
#include "zq/vireo/IndexBuffer.h"
#include "zq/vireo/VertexBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace zq::vireo;

// Reads little-endian values off the front of the input; zeros once it runs out.
struct Reader
{
    const uint8_t* mpData;
    size_t mSize;

    template <class T>
    T Take()
    {
        T value{};
        const size_t n = std::min(sizeof(T), mSize);
        std::memcpy(&value, mpData, n);
        mpData += n;
        mSize -= n;
        return value;
    }
};

void FuzzPicture(const uint8_t* data, size_t size)
{
    // An exact-size copy, so the sanitizer sees any read past the picture.
    std::vector<uint8_t> bytes(data, data + size);
    Image image(bytes.data(), uint32_t(bytes.size()), ImageFormat::PNG);
    zq::fuzz::Check(image.m_Width >= 1 && image.m_Height >= 1);
    if (uint64_t(image.m_Width) * uint64_t(image.m_Height) <= (1u << 20)) {
        zq::Arena arena("Arena", "Fuzz", 1 << 16, 0);
        bool owned = false;
        uint32_t length = 0;
        const uint8_t* rgba = image.GetUploadData(arena, owned, length, -1, -1, int32_t(ImageFormat::RGBA));
        if (image.m_Format == ImageFormat::RGBA) {
            zq::fuzz::Check(rgba == image.m_Data.GetData() && length == 4); // the magenta pixel
        } else if (rgba != nullptr) {
            zq::fuzz::Check(owned && length == uint32_t(image.m_Width) * uint32_t(image.m_Height) * 4);
            std::vector<uint8_t> half(size_t((image.m_Width + 1) / 2) * size_t((image.m_Height + 1) / 2) * 4 +
                                      size_t(image.m_Width) * size_t(image.m_Height) * 4);
            int32_t w = 0, h = 0;
            const uint32_t written = DownsampleRGBA8(rgba, image.m_Width, image.m_Height, half.data(), w, h);
            zq::fuzz::Check(written == uint32_t(w) * uint32_t(h) * 4);
        }
    }
}

void FuzzImageRecord(Reader in)
{
    Image image;
    image.m_Width = in.Take<int32_t>() % 70000;
    image.m_Height = in.Take<int32_t>() % 70000;
    image.m_Format = static_cast<ImageFormat>(in.Take<uint8_t>() % 64);
    const uint32_t kind = in.Take<uint8_t>() % 3;
    std::vector<uint8_t> bytes(in.mpData, in.mpData + in.mSize);
    image.m_Data = kind == 0 ? zq::CompressedBuffer(bytes.data(), uint32_t(bytes.size()), nullptr, false)
                             : zq::CompressedBuffer(bytes.data(), uint32_t(bytes.size()), nullptr, true);
    zq::Arena arena("Arena", "Fuzz", 1 << 16, 0);
    bool owned = false;
    uint32_t length = 0;
    const uint8_t* upload = image.GetUploadData(arena, owned, length, -1, -1, 0);
    if (upload != nullptr && length != 0) {
        volatile uint8_t sink = upload[length - 1]; // every handed-out byte is readable
        (void)sink;
    }
    image.MarkAllDirty();
    if (ImageLock* lock = image.Lock(1)) {
        const uint8_t* pixels = lock->GetData();
        const uint32_t bytesHeld = lock->GetSize();
        if (pixels != nullptr && bytesHeld != 0) {
            volatile uint8_t sink = pixels[bytesHeld - 1];
            (void)sink;
        }
        image.Unlock(lock);
    }
}

VertexDeclaration* TakeDeclaration(Reader& in)
{
    VertexStream streams[4];
    const int32_t count = 1 + in.Take<uint8_t>() % 4;
    for (int32_t i = 0; i < count; ++i) {
        streams[i].mUsage = in.Take<uint8_t>() % 14;
        streams[i].mIndex = in.Take<uint8_t>() % 2;
        streams[i].mElementType = in.Take<uint8_t>() % 9;
        streams[i].mElementCount = 1 + in.Take<uint8_t>() % 6;
        streams[i].mScaleBiasIndex = int32_t(in.Take<uint8_t>() % 5) - 2;
    }
    return VertexDeclaration::Get(streams, count, 0);
}

void FuzzGeometry(Reader in)
{
    VertexDeclaration* stored = TakeDeclaration(in);
    VertexDeclaration* written = TakeDeclaration(in);
    const int32_t first = in.Take<uint8_t>();
    const int32_t count = int32_t(in.Take<uint8_t>()) - 1;
    const uint32_t mode = in.Take<uint8_t>() & 0x0B;
    const int32_t indexType = in.Take<uint8_t>() % 9;
    const int32_t indexCount = in.Take<int32_t>();
    std::vector<uint8_t> bytes(in.mpData, in.mpData + in.mSize);
    const zq::CompressedBuffer data(bytes.data(), uint32_t(bytes.size()), nullptr, false);

    zq::Ref<VertexBuffer> vertices(new VertexBuffer(stored, data, kBufferKeepCpuCopy | kBufferUploadChanges));
    VertexBufferLock* lock = vertices->Lock(written, mode, first, count);
    if (!lock->IsEmpty()) {
        uint8_t* memory = lock->GetData();
        const uint64_t reach = uint64_t(lock->mFirst + lock->mCount) * uint64_t(lock->mpDeclaration->GetStride());
        if (memory != nullptr && reach != 0) {
            memory[reach - 1] ^= 0x5A; // the lock's promise: its whole range is writable
        }
        vertices->Unlock(lock, -1);
    }

    zq::Ref<IndexBuffer> indices = IndexBuffer::CreateFromData(indexCount, indexType, data);
    indices->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    IndexBufferLock* indexLock = indices->Lock(mode & 3, first, count);
    if (!indexLock->IsEmpty() && indexLock->mCount > 0 && GetIndexSize(indexType) > 0) {
        uint8_t* memory = indexLock->GetData();
        memory[uint64_t(indexLock->mFirst + indexLock->mCount) * uint64_t(GetIndexSize(indexType)) - 1] ^= 1;
        indices->Unlock(indexLock, -1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // Picture files start with their own magic; the other two shapes with a selector byte.
    switch (data[0]) {
    case 0x01:
        FuzzImageRecord({data + 1, size - 1});
        break;
    case 0x02:
        FuzzGeometry({data + 1, size - 1});
        break;
    default:
        FuzzPicture(data, size);
        break;
    }
    return 0;
}
