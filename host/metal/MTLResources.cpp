// Texture memory of the Metal stand-in: region uploads and read-backs, and the GPU's clears.
#include "metal/MTLResources.h"

#include <algorithm>
#include <cstring>

namespace host::metal {

uint32_t BytesPerPixel(MTLPixelFormat format)
{
    switch (format) {
    case MTLPixelFormat::A8Unorm:
    case MTLPixelFormat::R8Unorm:
    case MTLPixelFormat::Stencil8:
        return 1;
    case MTLPixelFormat::RG8Unorm:
    case MTLPixelFormat::B5G6R5Unorm:
    case MTLPixelFormat::A1BGR5Unorm:
    case MTLPixelFormat::ABGR4Unorm:
    case MTLPixelFormat::BGR5A1Unorm:
    case MTLPixelFormat::R16Float:
    case MTLPixelFormat::Depth16Unorm:
        return 2;
    case MTLPixelFormat::RGBA8Unorm:
    case MTLPixelFormat::BGRA8Unorm:
    case MTLPixelFormat::RG16Float:
    case MTLPixelFormat::R32Float:
    case MTLPixelFormat::Depth32Float:
    case MTLPixelFormat::Depth24Unorm_Stencil8:
        return 4;
    case MTLPixelFormat::RGBA16Float:
    case MTLPixelFormat::RG32Float:
    case MTLPixelFormat::Depth32Float_Stencil8:
        return 8;
    case MTLPixelFormat::RGBA32Float:
        return 16;
    default:
        return 0;
    }
}

namespace {

NSUInteger LevelSide(NSUInteger side, NSUInteger level)
{
    return std::max<NSUInteger>(1, level < 64 ? side >> level : 0);
}

} // namespace

MTLTexture::MTLTexture(const MTLTextureDescriptor& descriptor) : mDescriptor(descriptor)
{
    const uint32_t bpp = BytesPerPixel(descriptor.pixelFormat);
    mImages.resize(GetSliceCount() * descriptor.mipmapLevelCount);
    for (NSUInteger slice = 0; slice < GetSliceCount(); ++slice) {
        for (NSUInteger level = 0; level < descriptor.mipmapLevelCount; ++level) {
            mImages[ImageIndex(level, slice)].resize(LevelSide(descriptor.width, level) *
                                                     LevelSide(descriptor.height, level) * bpp);
        }
    }
}

bool MTLTexture::RegionInside(const MTLRegion& region, NSUInteger level, NSUInteger slice) const
{
    if (level >= mDescriptor.mipmapLevelCount || slice >= GetSliceCount()) {
        return false;
    }
    const NSUInteger w = LevelSide(mDescriptor.width, level);
    const NSUInteger h = LevelSide(mDescriptor.height, level);
    return region.origin.x <= w && region.size.width <= w - region.origin.x && region.origin.y <= h &&
           region.size.height <= h - region.origin.y;
}

bool MTLTexture::ReplaceRegion(const MTLRegion& region, NSUInteger level, NSUInteger slice, const void* bytes,
                               NSUInteger bytesPerRow, NSUInteger bytesPerImage)
{
    const uint32_t bpp = BytesPerPixel(mDescriptor.pixelFormat);
    if (bytes == nullptr || !RegionInside(region, level, slice)) {
        return false;
    }
    std::lock_guard lock(mLock);
    std::vector<std::byte>& image = mImages[ImageIndex(level, slice)];
    if (bpp == 0) {
        // Compressed: kept as given (the stand-in decodes nothing).
        const NSUInteger size = bytesPerImage != 0 ? bytesPerImage : bytesPerRow * region.size.height;
        const auto* src = static_cast<const std::byte*>(bytes);
        image.assign(src, src + size);
        return true;
    }
    const NSUInteger rowBytes = region.size.width * bpp;
    if (bytesPerRow < rowBytes) {
        return false;
    }
    const NSUInteger pitch = LevelSide(mDescriptor.width, level) * bpp;
    for (NSUInteger row = 0; row < region.size.height; ++row) {
        std::memcpy(image.data() + (region.origin.y + row) * pitch + region.origin.x * bpp,
                    static_cast<const std::byte*>(bytes) + row * bytesPerRow, rowBytes);
    }
    return true;
}

bool MTLTexture::GetBytes(void* out, NSUInteger bytesPerRow, const MTLRegion& region, NSUInteger level) const
{
    const uint32_t bpp = BytesPerPixel(mDescriptor.pixelFormat);
    const NSUInteger rowBytes = region.size.width * bpp;
    if (out == nullptr || bpp == 0 || !RegionInside(region, level, 0) || bytesPerRow < rowBytes) {
        return false;
    }
    std::lock_guard lock(mLock);
    const std::vector<std::byte>& image = mImages[ImageIndex(level, 0)];
    const NSUInteger pitch = LevelSide(mDescriptor.width, level) * bpp;
    for (NSUInteger row = 0; row < region.size.height; ++row) {
        std::memcpy(static_cast<std::byte*>(out) + row * bytesPerRow,
                    image.data() + (region.origin.y + row) * pitch + region.origin.x * bpp, rowBytes);
    }
    return true;
}

void MTLTexture::FillLevel(NSUInteger level, NSUInteger slice, const MTLClearColor& colour)
{
    if (level >= mDescriptor.mipmapLevelCount || slice >= GetSliceCount()) {
        return;
    }
    auto unorm = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    std::byte texel[16] = {};
    size_t size = 0;
    switch (mDescriptor.pixelFormat) {
    case MTLPixelFormat::RGBA8Unorm: {
        const uint8_t c[4] = {unorm(colour.red), unorm(colour.green), unorm(colour.blue), unorm(colour.alpha)};
        std::memcpy(texel, c, size = 4);
        break;
    }
    case MTLPixelFormat::BGRA8Unorm: {
        const uint8_t c[4] = {unorm(colour.blue), unorm(colour.green), unorm(colour.red), unorm(colour.alpha)};
        std::memcpy(texel, c, size = 4);
        break;
    }
    case MTLPixelFormat::R32Float: {
        const float c = static_cast<float>(colour.red);
        std::memcpy(texel, &c, size = 4);
        break;
    }
    case MTLPixelFormat::RGBA32Float: {
        const float c[4] = {static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue), static_cast<float>(colour.alpha)};
        std::memcpy(texel, c, size = 16);
        break;
    }
    default:
        return;
    }
    std::lock_guard lock(mLock);
    std::vector<std::byte>& image = mImages[ImageIndex(level, slice)];
    for (size_t at = 0; at + size <= image.size(); at += size) {
        std::memcpy(image.data() + at, texel, size);
    }
}

} // namespace host::metal
