// Images: format sizes, encoded pictures, locks and dirty rectangles, upload bytes, 2x2 reduction and BMP files.
#include "zq/vireo/Image.h"

#include "zq/IOutputStream.h"
#include "zq/MemoryMap.h"
#include "zq/VFS.h"
#include "zq/script/LuaBinding.h"
#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/GeometryRecords.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <stb/stb_image.h>

namespace zq::vireo {

ZQ_REFLECT_DEFINE(Image, "Image")
{
    type.AddField(
        reflect::FieldInfo("m_Data", "data", reflect::PrimitiveTypeBulkItem, 0, ZQ_REFLECT_OFFSET(m_Data), nullptr));
    ZQ_ENUM_FIELD(m_Format, "format", reflect::GetEnum<ImageFormat>);
    ZQ_FIELD(m_Width, "width");
    ZQ_FIELD(m_Height, "height");
    type.mMetatableBuilder = &script::ObjectMetatable<Image>;
    type.mDbConstructor = [](reflect::DeserializationContext*,
                             const serialization::Object& record) -> Ref<reflect::Object> { return ReadImage(record); };
}

namespace {

constexpr uint8_t kMagenta[4] = {0xFF, 0x00, 0xFF, 0xFF};

// ASTC_LDR_4x4 .. ASTC_LDR_12x12.
constexpr int32_t kAstcBlocks[14][2] = {{4, 4}, {5, 4},  {5, 5},  {6, 5},  {6, 6},   {8, 5},   {8, 6},
                                        {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};

bool IsEncoded(ImageFormat format)
{
    return format == ImageFormat::PNG || format == ImageFormat::JPEG;
}

void WriteLE(uint8_t* p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace

// ---- Format arithmetic ----

int32_t GetImageFormatBytesPerPixel(int32_t format)
{
    return GetImageFormatBits(format) / 8;
}

uint64_t GetImageDataSize(int32_t width, int32_t height, int32_t format)
{
    if (width < 0 || height < 0) {
        return 0;
    }
    const uint64_t w = uint64_t(width);
    const uint64_t h = uint64_t(height);
    if (format >= static_cast<int32_t>(ImageFormat::PVRTC_2BPP_RGB) &&
        format <= static_cast<int32_t>(ImageFormat::ETC2_RGB_A1)) {
        const uint64_t least = format <= static_cast<int32_t>(ImageFormat::PVRTC_4BPP_RGBA) ? 32 : 8;
        return std::max(w * h * uint64_t(GetImageFormatBits(format)) / 8, least);
    }
    if (format >= static_cast<int32_t>(ImageFormat::ASTC_LDR_4x4) &&
        format <= static_cast<int32_t>(ImageFormat::ASTC_LDR_12x12)) {
        const int32_t* block = kAstcBlocks[format - static_cast<int32_t>(ImageFormat::ASTC_LDR_4x4)];
        const uint64_t across =
            (std::max<uint64_t>(w, uint64_t(block[0])) + uint64_t(block[0]) - 1) / uint64_t(block[0]);
        const uint64_t down = (std::max<uint64_t>(h, uint64_t(block[1])) + uint64_t(block[1]) - 1) / uint64_t(block[1]);
        return across * down * 16;
    }
    if ((format >= 1 && format <= static_cast<int32_t>(ImageFormat::RGB10A2)) ||
        (format >= static_cast<int32_t>(ImageFormat::DEPTH16) && format < kImageFormatCount)) {
        return w * h * uint64_t(GetImageFormatBytesPerPixel(format));
    }
    return 0;
}

bool IsImageFileExtension(StringRange extension)
{
    const std::string_view text(extension.begin(), extension.size());
    for (const char* known : {".png", ".jpg", ".bmp", ".gif", ".tga", ".jpeg"}) {
        if (text == known) {
            return true;
        }
    }
    return false;
}

// ---- Reduction ----

uint32_t DownsampleRGBA8(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, int32_t& newWidth,
                         int32_t& newHeight)
{
    if (width < 1 || height < 1 || src == nullptr || dst == nullptr) {
        newWidth = std::max(width, 0);
        newHeight = std::max(height, 0);
        return 0;
    }
    auto pixel = [](const uint8_t* base, int32_t stride, int32_t x, int32_t y) {
        uint32_t p;
        std::memcpy(&p, base + (size_t(y) * size_t(stride) + size_t(x)) * 4, 4);
        return p;
    };
    if (width == 1 || height == 1) {
        // The bilinear path would read a neighbour that does not exist.
        newWidth = width;
        newHeight = height;
        const size_t bytes = size_t(width) * size_t(height) * 4;
        std::memmove(dst, src, bytes);
        return uint32_t(bytes);
    }
    if ((width % 2) == 0 && (height % 2) == 0) {
        newWidth = width / 2;
        newHeight = height / 2;
        for (int32_t y = 0; y < newHeight; ++y) {
            for (int32_t x = 0; x < newWidth; ++x) {
                const uint32_t a = pixel(src, width, 2 * x, 2 * y);
                const uint32_t b = pixel(src, width, 2 * x + 1, 2 * y);
                const uint32_t c = pixel(src, width, 2 * x, 2 * y + 1);
                const uint32_t d = pixel(src, width, 2 * x + 1, 2 * y + 1);
                // Two channels per lane: each sum of four bytes plus 2 fits in 10 bits.
                const uint32_t lo =
                    ((a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) + (d & 0x00FF00FF) + 0x00020002) >> 2 &
                    0x00FF00FF;
                const uint32_t hi = (((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF) + ((c >> 8) & 0x00FF00FF) +
                                     ((d >> 8) & 0x00FF00FF) + 0x00020002) >>
                                        2 &
                                    0x00FF00FF;
                const uint32_t out = lo | (hi << 8);
                std::memcpy(dst + (size_t(y) * size_t(newWidth) + size_t(x)) * 4, &out, 4);
            }
        }
        return uint32_t(newWidth) * uint32_t(newHeight) * 4;
    }
    newWidth = (width + 1) / 2;
    newHeight = (height + 1) / 2;
    const int32_t stepX = int32_t((int64_t(width) * 65536) / newWidth);
    const int32_t stepY = int32_t((int64_t(height) * 65536) / newHeight);
    int32_t fy16 = stepY / 2 - 32768;
    for (int32_t y = 0; y < newHeight; ++y, fy16 += stepY) {
        // Positions stay inside the source so the right and lower neighbours exist.
        const int32_t sy = std::clamp(fy16 >> 16, 0, height - 2);
        const uint32_t fy = uint32_t(fy16 >> 8) & 0xFF;
        int32_t fx16 = stepX / 2 - 32768;
        for (int32_t x = 0; x < newWidth; ++x, fx16 += stepX) {
            const int32_t sx = std::clamp(fx16 >> 16, 0, width - 2);
            const uint32_t fx = uint32_t(fx16 >> 8) & 0xFF;
            const uint32_t p00 = pixel(src, width, sx, sy);
            const uint32_t p01 = pixel(src, width, sx, sy + 1);
            const uint32_t p10 = pixel(src, width, sx + 1, sy);
            const uint32_t p11 = pixel(src, width, sx + 1, sy + 1);
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t c00 = (p00 >> shift) & 0xFF, c01 = (p01 >> shift) & 0xFF;
                const uint32_t c10 = (p10 >> shift) & 0xFF, c11 = (p11 >> shift) & 0xFF;
                const uint32_t v =
                    ((c00 * (256 - fy) + c01 * fy) * (256 - fx) + (c10 * (256 - fy) + c11 * fy) * fx) / 65536;
                out |= std::min(v, 255u) << shift;
            }
            std::memcpy(dst + (size_t(y) * size_t(newWidth) + size_t(x)) * 4, &out, 4);
        }
    }
    return uint32_t(newWidth) * uint32_t(newHeight) * 4;
}

// ---- Image ----

Image::Image(int32_t width, int32_t height, ImageFormat format) : m_Format(format)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    const uint64_t size = GetImageDataSize(width, height, static_cast<int32_t>(format));
    if (size > std::numeric_limits<uint32_t>::max()) {
        return; // 0 x 0: more than one buffer can hold
    }
    m_Width = width;
    m_Height = height;
    m_Data = CompressedBuffer(static_cast<uint32_t>(size));
    mDirty = {0, 0, width, height};
}

Image::Image(const void* bytes, uint32_t length, ImageFormat format) : m_Format(format)
{
    if (bytes == nullptr) {
        m_Data = CompressedBuffer(length);
        return;
    }
    int width = 0;
    int height = 0;
    int components = 0;
    if (length <= uint32_t(std::numeric_limits<int>::max()) &&
        stbi_info_from_memory(static_cast<const stbi_uc*>(bytes), int(length), &width, &height, &components) != 0 &&
        width > 0 && height > 0) {
        m_Width = width;
        m_Height = height;
        m_Data = CompressedBuffer(bytes, length, CompressionKind::None);
    } else {
        m_Format = ImageFormat::RGBA;
        m_Width = 1;
        m_Height = 1;
        m_Data = CompressedBuffer(kMagenta, 4, CompressionKind::None);
    }
    MarkAllDirty();
}

Image::~Image()
{
    delete[] mpExternal;
}

Ref<Image> Image::LoadFromFile(StringRange path)
{
    VFS* vfs = VFS::Get();
    if (vfs == nullptr) {
        return nullptr;
    }
    Ref<MemoryMap> map = vfs->MapFile(path, 0, 0);
    if (!map || map->GetData() == nullptr || map->GetLength() > uint64_t(std::numeric_limits<int>::max())) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    int components = 0;
    stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(map->GetData()), int(map->GetLength()), &width,
                                            &height, &components, 4);
    if (pixels == nullptr) {
        return nullptr;
    }
    Ref<Image> image(new Image(width, height, ImageFormat::RGBA));
    if (image->m_Width != width || image->m_Height != height) {
        stbi_image_free(pixels);
        return nullptr;
    }
    std::memcpy(image->m_Data.GetMutableData(), pixels, size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return image;
}

ImageLock* Image::Lock(int32_t flags)
{
    if (mLocked) {
        return nullptr;
    }
    if ((flags & 4) == 0) {
        if ((flags & 2) != 0) {
            m_Data.MakeOwned();
        } else {
            m_Data.DecompressInPlace();
        }
    }
    mLocked = true;
    mLock.mpImage = this;
    mLock.mFlags = flags;
    m_Data.DecompressInPlace();
    return &mLock;
}

void Image::Unlock(ImageLock* lock)
{
    if (!mLocked || lock != &mLock) {
        return;
    }
    mLocked = false;
    mLock.mpImage = nullptr;
    mLock.mFlags = -1;
}

uint8_t* ImageLock::GetData()
{
    if (mpImage == nullptr) {
        return nullptr;
    }
    if (mFlags == 4) {
        return mpImage->mpExternal;
    }
    mpImage->m_Data.MakeOwned();
    return mpImage->m_Data.GetMutableData();
}

uint32_t ImageLock::GetSize()
{
    if (mpImage == nullptr) {
        return 0;
    }
    if (mFlags == 4) {
        return mpImage->mExternalSize;
    }
    return mpImage->m_Data.GetSize();
}

void Image::ClearExternalData()
{
    mLocked = false;
    mpExternal = nullptr;
    mExternalSize = 0;
}

void Image::SetExternalData(uint8_t* data, uint32_t size, const ImageRect& rect)
{
    delete[] mpExternal;
    mpExternal = data;
    mExternalSize = size;
    mExternalRect = rect;
}

void Image::MarkDirty(const ImageRect& rect)
{
    const int64_t right = std::max<int64_t>(int64_t(mDirty.mX) + mDirty.mWidth, int64_t(rect.mX) + rect.mWidth);
    const int64_t bottom = std::max<int64_t>(int64_t(mDirty.mY) + mDirty.mHeight, int64_t(rect.mY) + rect.mHeight);
    mDirty.mX = std::min(mDirty.mX, rect.mX);
    mDirty.mY = std::min(mDirty.mY, rect.mY);
    mDirty.mWidth =
        static_cast<int32_t>(std::clamp<int64_t>(right - mDirty.mX, 0, std::numeric_limits<int32_t>::max()));
    mDirty.mHeight =
        static_cast<int32_t>(std::clamp<int64_t>(bottom - mDirty.mY, 0, std::numeric_limits<int32_t>::max()));
}

void Image::MarkAllDirty()
{
    MarkDirty({0, 0, m_Width, m_Height});
}

bool Image::HasCompleteData() const
{
    if (m_Width < 0 || m_Height < 0) {
        return false;
    }
    if (IsEncoded(m_Format)) {
        return m_Data.GetSize() != 0;
    }
    return uint64_t(m_Data.GetSize()) >= GetDataSize();
}

uint64_t Image::GetUploadSize(bool cube) const
{
    const DeviceCapabilities& caps = GetDeviceCapabilities();
    const int32_t format = static_cast<int32_t>(m_Format);
    const int32_t flag = cube ? kFormatSamplerCube : kFormatSampler2D;
    if (!Renderer::GetDebugSettings().mForceSoftwareTextures && format >= 0 && format < kImageFormatCount &&
        (caps.mFormatFlags[size_t(format)] & flag) != 0) {
        return m_Data.GetSize();
    }
    return uint64_t(std::max(m_Width, 0)) * uint64_t(std::max(m_Height, 0)) * 4;
}

const uint8_t* Image::GetUploadData(Arena& arena, bool& owned, uint32_t& length, int32_t width, int32_t height,
                                    int32_t target)
{
    owned = false;
    length = 0;
    if (!HasCompleteData()) {
        return nullptr;
    }
    if (target != 0 && target != static_cast<int32_t>(m_Format)) {
        const uint64_t w = width == -1 ? uint64_t(m_Width) : uint64_t(std::abs(int64_t(width)));
        const uint64_t h = height == -1 ? uint64_t(m_Height) : uint64_t(std::abs(int64_t(height)));
        const uint64_t bytes = w * h * uint64_t(GetImageFormatBytesPerPixel(target));
        if (bytes > std::numeric_limits<uint32_t>::max()) {
            return nullptr;
        }
        length = static_cast<uint32_t>(bytes);
        auto* out = static_cast<uint8_t*>(arena.Allocate(std::max<size_t>(length, 1), 16));
        owned = true;
        ConvertImageForUpload(target, *this, out, length, width, height);
        return out;
    }
    if (m_Data.GetData() == nullptr && m_Data.GetSize() != 0) {
        // The stated length comes from the record: it is only trusted once the payload has
        // decoded to it, so a false claim never sizes an allocation.
        CompressedBuffer expanded = m_Data;
        if (expanded.DecompressInPlace() != DecompressResult::Ok || expanded.GetData() == nullptr) {
            return nullptr;
        }
        length = expanded.GetSize();
        auto* out = static_cast<uint8_t*>(arena.Allocate(length, 16));
        std::memcpy(out, expanded.GetData(), length);
        owned = true;
        return out;
    }
    length = m_Data.GetSize();
    return m_Data.GetData();
}

bool Image::SaveBMP(StringRange path) const
{
    const int32_t bits = GetImageFormatBits(static_cast<int32_t>(m_Format));
    const uint8_t* pixels = m_Data.GetData();
    if (bits != 32 || IsEncoded(m_Format) || pixels == nullptr || !HasCompleteData() || m_Width < 1 || m_Height < 1) {
        return false;
    }
    VFS* vfs = VFS::Get();
    Ref<IOutputStream> out = vfs ? vfs->OpenWrite(path) : nullptr;
    if (!out) {
        return false;
    }
    const uint64_t rowSize = (uint64_t(m_Width) * 3 + 3) & ~uint64_t(3);
    const uint64_t fileSize = 54 + uint64_t(m_Height) * rowSize;
    if (fileSize > std::numeric_limits<uint32_t>::max()) {
        out->Close();
        return false;
    }
    uint8_t header[54] = {'B', 'M'};
    WriteLE(header + 2, uint32_t(fileSize), 4);
    WriteLE(header + 10, 54, 4);
    WriteLE(header + 14, 40, 4);
    WriteLE(header + 18, uint32_t(m_Width), 4);
    WriteLE(header + 22, uint32_t(m_Height), 4);
    WriteLE(header + 26, 1, 2);
    WriteLE(header + 28, 24, 2);
    WriteLE(header + 38, 2835, 4);
    WriteLE(header + 42, 2835, 4);
    out->Write(header, sizeof(header));

    constexpr int32_t kBatchRows = 100;
    std::vector<uint8_t> batch(size_t(rowSize) * size_t(std::min(m_Height, kBatchRows)));
    for (int32_t row = 0; row < m_Height; row += kBatchRows) {
        const int32_t rows = std::min(kBatchRows, m_Height - row);
        std::fill(batch.begin(), batch.end(), 0);
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* in = pixels + size_t(row + r) * size_t(m_Width) * 4;
            uint8_t* bgr = batch.data() + size_t(r) * size_t(rowSize);
            for (int32_t x = 0; x < m_Width; ++x) {
                bgr[x * 3 + 0] = in[x * 4 + 2];
                bgr[x * 3 + 1] = in[x * 4 + 1];
                bgr[x * 3 + 2] = in[x * 4 + 0];
            }
        }
        out->Write(batch.data(), uint64_t(rows) * rowSize);
    }
    const bool ok = !out->HasError();
    out->Close();
    return ok;
}

bool ConvertImageForUpload(int32_t target, Image& image, uint8_t* out, uint32_t length, int32_t width, int32_t height)
{
    std::memset(out, 0, length);
    const int32_t w = width == -1 ? image.m_Width : std::abs(width);
    const int32_t h = height == -1 ? image.m_Height : std::abs(height);
    if (target != static_cast<int32_t>(ImageFormat::RGBA) || uint64_t(w) * uint64_t(h) * 4 > length) {
        return false;
    }
    const uint8_t* data = image.m_Data.GetData();
    if (data == nullptr) {
        return false;
    }
    auto copyRows = [&](const uint8_t* rgba, int32_t srcWidth, int32_t srcHeight) {
        for (int32_t y = 0; y < std::min(h, srcHeight); ++y) {
            std::memcpy(out + size_t(y) * size_t(w) * 4, rgba + size_t(y) * size_t(srcWidth) * 4,
                        size_t(std::min(w, srcWidth)) * 4);
        }
    };
    if (IsEncoded(image.m_Format)) {
        int dw = 0, dh = 0, comps = 0;
        stbi_uc* pixels = stbi_load_from_memory(data, int(std::min<uint32_t>(image.m_Data.GetSize(), INT32_MAX)), &dw,
                                                &dh, &comps, 4);
        if (pixels == nullptr) {
            return false;
        }
        copyRows(pixels, dw, dh);
        stbi_image_free(pixels);
        return true;
    }
    if (image.m_Format == ImageFormat::RGB && image.HasCompleteData()) {
        for (int32_t y = 0; y < std::min(h, image.m_Height); ++y) {
            for (int32_t x = 0; x < std::min(w, image.m_Width); ++x) {
                const uint8_t* in = data + (size_t(y) * size_t(image.m_Width) + size_t(x)) * 3;
                uint8_t* o = out + (size_t(y) * size_t(w) + size_t(x)) * 4;
                o[0] = in[0];
                o[1] = in[1];
                o[2] = in[2];
                o[3] = 0xFF;
            }
        }
        return true;
    }
    return false;
}

} // namespace zq::vireo
