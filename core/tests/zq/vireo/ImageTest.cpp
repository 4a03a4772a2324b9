// Images: sizes per format, encoded pictures and files checked against libpng and stb_image, locks, dirty rectangles,
// reduction and BMP output.
#include "../TempFolder.h"

#include "zq/VFS.h"
#include "zq/vireo/Image.h"

#include <gtest/gtest.h>

#include <png.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zq::vireo {
namespace {

using F = ImageFormat;

// A w x h RGBA test pattern with distinct bytes per pixel.
std::vector<uint8_t> Pattern(int32_t w, int32_t h)
{
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = uint8_t((i * 37 + (i / 4) * 11) & 0xFF);
    }
    for (size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 0xFF; // opaque, so every writer keeps the colours as they are
    }
    return rgba;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const void* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
}

class ImageFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (VFS::Get() == nullptr) {
            VFS::Init();
        }
    }
    std::string Path(const char* name) { return std::string((mDir / name).c_str()); }
    // The same file as the virtual file system names it: "@" marks a native path.
    std::string VfsPath(const char* name) { return "@" + Path(name); }

    test::TempFolder mDir;
};

TEST(ImageSizes, DataSizePerFormat)
{
    struct Row
    {
        int32_t mWidth, mHeight;
        F mFormat;
        uint64_t mBytes;
    };
    const Row rows[] = {
        {1, 1, F::DXT5, 8},
        {2, 2, F::PVRTC_4BPP_RGB, 32},
        {5, 5, F::ASTC_LDR_4x4, 64},
        {3, 3, F::ASTC_LDR_12x12, 16},
        {4, 4, F::ETC2_RGB_A1, 8},
        {8, 8, F::ETC2_RGBA, 64},
        {64, 64, F::RGB10A2, 0},
        {3, 5, F::RGB, 45},
        {2, 2, F::F32x4, 64},
        {7, 1, F::U8x2, 14},
        {0, 0, F::UNKNOWN, 0},
        {4, 4, F::Max, 0},
        {-4, 4, F::RGBA, 0},
        {10, 6, F::ASTC_LDR_10x6, 16},
        // 64-bit: no overflow for sizes a record may claim.
        {65536, 65536, F::F32x4, uint64_t(65536) * 65536 * 16},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(GetImageDataSize(row.mWidth, row.mHeight, int32_t(row.mFormat)), row.mBytes)
            << row.mWidth << "x" << row.mHeight << " format " << int(row.mFormat);
    }
    EXPECT_EQ(GetImageFormatBytesPerPixel(int32_t(F::DXT1)), 0);
    EXPECT_EQ(GetImageFormatBytesPerPixel(int32_t(F::F16x3)), 6);
}

TEST(ImageSizes, PictureExtensions)
{
    for (const char* yes : {".png", ".jpg", ".bmp", ".gif", ".tga", ".jpeg"}) {
        EXPECT_TRUE(IsImageFileExtension(yes)) << yes;
    }
    for (const char* no : {".PNG", "jpeg", ".tif", "", ".pngx"}) {
        EXPECT_FALSE(IsImageFileExtension(no)) << no;
    }
}

TEST(ImageLocks, OneLockAtATimeAndOnlyItsOwnUnlock)
{
    Image a(2, 2, F::RGBA);
    Image b(2, 2, F::RGBA);
    ImageLock* lock = a.Lock(2);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(a.Lock(1), nullptr);
    EXPECT_EQ(lock->GetSize(), 16u);
    lock->GetData()[0] = 7;
    ImageLock* other = b.Lock(1);
    a.Unlock(other);
    EXPECT_TRUE(a.IsLocked());
    EXPECT_TRUE(b.IsLocked());
    a.Unlock(lock);
    EXPECT_FALSE(a.IsLocked());
    EXPECT_EQ(lock->mFlags, -1);
    EXPECT_EQ(a.m_Data.GetData()[0], 7);
    b.Unlock(other);

    // A compressed payload is expanded by the lock.
    const std::vector<uint8_t> pixels = Pattern(8, 8);
    Image packed;
    packed.m_Format = F::RGBA;
    packed.m_Width = packed.m_Height = 8;
    packed.m_Data = CompressedBuffer(pixels.data(), uint32_t(pixels.size()), CompressionKind::LZ4);
    ImageLock* read = packed.Lock(1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::memcmp(read->GetData(), pixels.data(), pixels.size()), 0);
    packed.Unlock(read);
}

TEST(ImageDirty, RectanglesGrowAsBoundingBoxes)
{
    Image image(20, 10, F::RGBA);
    EXPECT_EQ(image.GetDirty().mWidth, 20);
    image.ClearDirty();
    image.MarkDirty({10, 10, 5, 5});
    // The cleared rectangle's corner (0, 0) stays part of the box.
    EXPECT_EQ(image.GetDirty().mX, 0);
    EXPECT_EQ(image.GetDirty().mY, 0);
    EXPECT_EQ(image.GetDirty().mWidth, 15);
    EXPECT_EQ(image.GetDirty().mHeight, 15);

    image.ClearDirty();
    image.MarkDirty({-3, 2, 1, 1});
    image.MarkAllDirty();
    EXPECT_EQ(image.GetDirty().mX, -3);
    EXPECT_EQ(image.GetDirty().mWidth, 23); // reaches the right edge
    EXPECT_EQ(image.GetDirty().mY, 0);
}

TEST(ImageDownsample, EvenOddAndSinglePixelSources)
{
    // 4 x 4 of (1, 2, 3, 4) per 2 x 2 block in every channel: the rounded average is 3.
    std::vector<uint8_t> even(4 * 4 * 4);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            std::memset(&even[size_t(y * 4 + x) * 4], 1 + (x % 2) + 2 * (y % 2), 4);
        }
    }
    std::vector<uint8_t> out(64, 0xEE);
    int32_t w = 0, h = 0;
    EXPECT_EQ(DownsampleRGBA8(even.data(), 4, 4, out.data(), w, h), 16u);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], 3) << i;
    }
    // 255s stay 255 (no carry between channels).
    std::vector<uint8_t> white(16, 0xFF);
    DownsampleRGBA8(white.data(), 2, 2, out.data(), w, h);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[3], 0xFF);

    // 3 x 3 goes through the bilinear path to 2 x 2; a flat image stays flat.
    std::vector<uint8_t> flat(9 * 4, 90);
    EXPECT_EQ(DownsampleRGBA8(flat.data(), 3, 3, out.data(), w, h), 16u);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(out[i], 90, 1) << i;
    }

    // One pixel wide or high: unchanged, never read past.
    for (auto [sw, sh] : {std::pair{1, 5}, std::pair{5, 1}, std::pair{1, 1}}) {
        std::vector<uint8_t> src = Pattern(sw, sh);
        std::vector<uint8_t> dst(src.size());
        EXPECT_EQ(DownsampleRGBA8(src.data(), sw, sh, dst.data(), w, h), uint32_t(src.size()));
        EXPECT_EQ(w, sw);
        EXPECT_EQ(h, sh);
        EXPECT_EQ(dst, src);
    }
}

TEST_F(ImageFileTest, SaveBMPIsReadBackByStbImage)
{
    Image image(3, 2, F::RGBA);
    const std::vector<uint8_t> pixels = Pattern(3, 2);
    std::memcpy(image.m_Data.GetMutableData(), pixels.data(), pixels.size());
    ASSERT_TRUE(image.SaveBMP(VfsPath("out.bmp").c_str()));
    const std::string file = ReadAll(Path("out.bmp"));
    ASSERT_EQ(file.size(), 78u);
    uint32_t fileSize = 0;
    std::memcpy(&fileSize, file.data() + 2, 4);
    EXPECT_EQ(fileSize, 78u);
    EXPECT_EQ(file.substr(54 + 9, 3), std::string(3, '\0')); // row padding

    int w = 0, h = 0, comps = 0;
    stbi_uc* decoded = stbi_load(Path("out.bmp").c_str(), &w, &h, &comps, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // A bottom-up BMP: the first stored row is the picture's last.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(decoded[((1 - y) * 3 + x) * 4 + c], pixels[size_t(y * 3 + x) * 4 + c]);
            }
        }
    }
    stbi_image_free(decoded);

    // Nothing is written for pixels it cannot read.
    Image shortData;
    shortData.m_Format = F::RGBA;
    shortData.m_Width = 100;
    shortData.m_Height = 100;
    shortData.m_Data = CompressedBuffer(16);
    EXPECT_FALSE(shortData.SaveBMP(VfsPath("short.bmp").c_str()));
    EXPECT_TRUE(ReadAll(Path("short.bmp")).empty());
}

TEST_F(ImageFileTest, PicturesFromLibpngAndStbImageWriteDecode)
{
    const int32_t w = 17, h = 9;
    const std::vector<uint8_t> pixels = Pattern(w, h);

    // PNG by libpng's simplified writer.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t pngSize = 0;
    ASSERT_TRUE(png_image_write_to_memory(&png, nullptr, &pngSize, 0, pixels.data(), 0, nullptr));
    std::vector<uint8_t> pngBytes(pngSize);
    ASSERT_TRUE(png_image_write_to_memory(&png, pngBytes.data(), &pngSize, 0, pixels.data(), 0, nullptr));
    WriteAll(Path("a.png"), pngBytes.data(), pngSize);

    // TGA and JPEG by stb_image_write.
    ASSERT_TRUE(stbi_write_tga(Path("a.tga").c_str(), w, h, 4, pixels.data()));
    ASSERT_TRUE(stbi_write_jpg(Path("a.jpg").c_str(), w, h, 4, pixels.data(), 95));

    for (const char* name : {"a.png", "a.tga"}) {
        Ref<Image> image = Image::LoadFromFile(VfsPath(name).c_str());
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->m_Format, F::RGBA);
        EXPECT_EQ(image->m_Width, w);
        EXPECT_EQ(image->m_Height, h);
        EXPECT_EQ(std::memcmp(image->m_Data.GetData(), pixels.data(), pixels.size()), 0) << name;
        EXPECT_EQ(image->GetDirty().mWidth, w);
    }
    // Unlike PNG and TGA, JPEG is lossy: close, not exact.
    Ref<Image> jpeg = Image::LoadFromFile(VfsPath("a.jpg").c_str());
    ASSERT_TRUE(jpeg);
    double error = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        error += std::abs(int(jpeg->m_Data.GetData()[i]) - int(pixels[i]));
    }
    EXPECT_LT(error / double(pixels.size()), 24.0);

    EXPECT_FALSE(Image::LoadFromFile(VfsPath("missing.png").c_str()));
    WriteAll(Path("junk.png"), "not a picture", 13);
    EXPECT_FALSE(Image::LoadFromFile(VfsPath("junk.png").c_str()));

    // Kept encoded: the size comes from the header; the bytes are not decoded.
    Image encoded(pngBytes.data(), uint32_t(pngBytes.size()), F::PNG);
    EXPECT_EQ(encoded.m_Format, F::PNG);
    EXPECT_EQ(encoded.m_Width, w);
    EXPECT_EQ(encoded.m_Height, h);
    EXPECT_EQ(encoded.m_Data.GetSize(), uint32_t(pngBytes.size()));
    Arena arena("Arena", "ImageTest", 4096, 0);
    bool owned = false;
    uint32_t length = 0;
    const uint8_t* rgba = encoded.GetUploadData(arena, owned, length, -1, -1, int32_t(F::RGBA));
    ASSERT_NE(rgba, nullptr);
    EXPECT_TRUE(owned);
    ASSERT_EQ(length, uint32_t(pixels.size()));
    EXPECT_EQ(std::memcmp(rgba, pixels.data(), pixels.size()), 0);
}

TEST(ImageEncoded, UndecodableBytesBecomeOneMagentaPixel)
{
    const char junk[] = "definitely not a png";
    Image image(junk, sizeof(junk), F::PNG);
    EXPECT_EQ(image.m_Format, F::RGBA);
    EXPECT_EQ(image.m_Width, 1);
    EXPECT_EQ(image.m_Height, 1);
    ASSERT_EQ(image.m_Data.GetSize(), 4u);
    const uint8_t magenta[4] = {0xFF, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(image.m_Data.GetData(), magenta, 4), 0);
    EXPECT_EQ(image.GetDirty().mWidth, 1);

    Image empty(nullptr, 12, F::JPEG);
    EXPECT_EQ(empty.m_Width, 0);
    EXPECT_EQ(empty.m_Data.GetSize(), 12u);
}

TEST(ImageUpload, OwnFormatIsHandedOutInPlaceAndShortDataIsRefused)
{
    Arena arena("Arena", "ImageTest", 4096, 0);
    Image image(4, 4, F::RGBA);
    bool owned = true;
    uint32_t length = 0;
    EXPECT_EQ(image.GetUploadData(arena, owned, length, -1, -1, int32_t(F::RGBA)), image.m_Data.GetData());
    EXPECT_FALSE(owned);
    EXPECT_EQ(length, 64u);

    const std::vector<uint8_t> pixels = Pattern(4, 4);
    image.m_Data = CompressedBuffer(pixels.data(), uint32_t(pixels.size()), CompressionKind::Zstd);
    const uint8_t* expanded = image.GetUploadData(arena, owned, length, -1, -1, 0);
    ASSERT_NE(expanded, nullptr);
    EXPECT_TRUE(owned);
    EXPECT_EQ(std::memcmp(expanded, pixels.data(), 64), 0);

    // A record claiming more pixels than it carries.
    Image claims;
    claims.m_Format = F::RGBA;
    claims.m_Width = 4096;
    claims.m_Height = 4096;
    claims.m_Data = CompressedBuffer(64);
    EXPECT_FALSE(claims.HasCompleteData());
    EXPECT_EQ(claims.GetUploadData(arena, owned, length, -1, -1, int32_t(F::RGBA)), nullptr);
    EXPECT_EQ(length, 0u);
}

} // namespace
} // namespace zq::vireo
