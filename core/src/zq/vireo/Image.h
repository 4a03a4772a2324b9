// CPU-side pixel blocks and encoded pictures: sizes per format, locks, dirty rectangles, file loading, reduction and
// BMP output.
#pragma once

#include "zq/Arena.h"
#include "zq/CompressedBuffer.h"
#include "zq/StringRange.h"
#include "zq/reflect/Reflect.h"
#include "zq/vireo/RenderEnums.h"

#include <cstdint>

namespace zq::vireo {

// Bits per pixel divided by 8, rounded down (4-bit formats give 0).
int32_t GetImageFormatBytesPerPixel(int32_t format);
// Bytes of a width x height image: block-compressed formats at least one block (PVRTC 32
// bytes, others 8), ASTC by its block grid, 0 for unknown formats and negative sizes. 64-bit,
// so no size from a stored record overflows.
uint64_t GetImageDataSize(int32_t width, int32_t height, int32_t format);
// True for ".png", ".jpg", ".bmp", ".gif", ".tga" and ".jpeg", compared exactly.
bool IsImageFileExtension(StringRange extension);

// Halves 32-bit pixels into dst (room for ((width + 1) / 2) x ((height + 1) / 2) pixels): 2 x 2
// averages when both sides are even, bilinear 16.16 sampling otherwise. A source 1 pixel wide
// or high is copied unchanged. Returns the bytes written.
uint32_t DownsampleRGBA8(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, int32_t& newWidth,
                         int32_t& newHeight);

class Image;

// The one lock an Image hands out. Flags: 1 read, 2 write, 4 the external pixel block.
struct ImageLock
{
    Image* mpImage = nullptr;
    int32_t mFlags = -1;

    // The pixels: the external block for flags exactly 4, otherwise the image's own bytes,
    // made owned and uncompressed (null when they cannot be expanded).
    uint8_t* GetData();
    uint32_t GetSize();
};

struct ImageRect
{
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

// One pixel block (or one encoded picture file) in an ImageFormat. One user at a time: there
// is no lock of its own beyond the single ImageLock.
class Image : public reflect::Object
{
public:
    ZQ_REFLECT_CLASS(Image, reflect::Object)

    Image() = default;
    // Zero-filled pixels; the whole image dirty. Negative sizes count as 0; a size beyond what
    // one buffer can hold gives an empty image.
    Image(int32_t width, int32_t height, ImageFormat format);
    // An encoded picture kept as it is, with its size read from its header. Bytes that are no
    // picture make a 1 x 1 opaque magenta RGBA image; null bytes leave `length` zero bytes,
    // 0 x 0, in `format`.
    Image(const void* bytes, uint32_t length, ImageFormat format);
    ~Image() override;

    // Decodes a picture file (through the virtual file system) into a new RGBA image; null
    // when the file cannot be mapped or decoded.
    static Ref<Image> LoadFromFile(StringRange path);

    // Null when already locked.
    ImageLock* Lock(int32_t flags);
    // Another image's lock, or an unlocked image: nothing.
    void Unlock(ImageLock* lock);
    bool IsLocked() const { return mLocked; }
    void ClearExternalData();
    // Takes ownership of a pre-converted block covering `rect` of this image.
    void SetExternalData(uint8_t* data, uint32_t size, const ImageRect& rect);

    void MarkDirty(const ImageRect& rect);
    void MarkAllDirty();
    void ClearDirty() { mDirty.mWidth = mDirty.mHeight = 0; }
    const ImageRect& GetDirty() const { return mDirty; }

    int32_t GetBytesPerPixel() const { return GetImageFormatBytesPerPixel(static_cast<int32_t>(m_Format)); }
    uint64_t GetDataSize() const { return GetImageDataSize(m_Width, m_Height, static_cast<int32_t>(m_Format)); }
    // Whether the held bytes cover what width, height and format call for: images read from
    // records that claim more pixels than they carry are never read past.
    bool HasCompleteData() const;
    // The bytes the back end uploads: the payload itself, or width x height x 4 when the
    // format is expanded to RGBA (unsupported, or software textures forced).
    uint64_t GetUploadSize(bool cube) const;
    // The bytes to upload in `target` (0: the image's own format). Converted or expanded
    // bytes come from `arena` with `owned` set; null when the image lacks its pixels.
    const uint8_t* GetUploadData(Arena& arena, bool& owned, uint32_t& length, int32_t width, int32_t height,
                                 int32_t target);

    // Writes the RGBA pixels as a 24-bit BMP (rows in stored order). False, and nothing
    // written, when the file cannot be opened or the image holds no complete 32-bit pixels.
    bool SaveBMP(StringRange path) const;

    CompressedBuffer m_Data;
    ImageFormat m_Format = ImageFormat::UNKNOWN;
    int32_t m_Width = 0;
    int32_t m_Height = 0;

private:
    friend struct ImageLock;

    bool mLocked = false;
    ImageLock mLock;
    ImageRect mDirty;
    uint8_t* mpExternal = nullptr;
    uint32_t mExternalSize = 0;
    ImageRect mExternalRect;
};

// Fills `out` (length bytes) with `image` converted to `target`. Handles RGBA sources and the
// encoded picture formats; anything else is zero-filled. Returns false when it zero-filled.
bool ConvertImageForUpload(int32_t target, Image& image, uint8_t* out, uint32_t length, int32_t width, int32_t height);

} // namespace zq::vireo
