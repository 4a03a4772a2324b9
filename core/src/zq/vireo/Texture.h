// Two-dimensional textures: their mip chains of Images, sampling state, the levels the device gets, and uploads.
#pragma once

#include "zq/asset/Asset.h"
#include "zq/vireo/Image.h"
#include "zq/vireo/RenderEnums.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace zq::vireo {

// Texture flags.
enum TextureFlag : uint32_t
{
    kTextureKeepImages = 0x1,
    kTextureWantsResource = 0x2,
    kTextureKeepImageObjects = 0x4, // keep the Image objects, release their pixels after upload
    kTextureNoLevelLimit = 0x8,
    kTextureResourceCreated = 0x80,
    kTextureDeviceMips = 0x100,
    kTextureUploaded = 0x200,
    kTextureHalfSizeSingleLevel = 0x800,
};

// The shared base of textures: size, format, sampling state and device level choice. Owned and
// changed by one thread (normally the game thread); uploads read the Images on the render
// thread under the busy flag.
class BaseTexture : public thalo::Asset
{
public:
    ZQ_REFLECT_CLASS(BaseTexture, thalo::Asset)

    ~BaseTexture() override;

    virtual ImageFormat GetDeviceFormat() const = 0;
    virtual TextureGeometry GetGeometry() const = 0;
    virtual int32_t GetMipCount() const { return mMipCount; }
    virtual int32_t GetHeldLevelCount() const = 0;
    bool HasMips() const { return GetMipCount() > 1; }
    // Uploads what changed (see Texture).
    virtual void Update() = 0;
    // The first level the device gets; the held level count when none qualifies.
    virtual int32_t GetFirstDeviceLevel() const = 0;

    void SetFilterMin(TextureFilter filter);
    void SetFilterMag(TextureFilter filter);
    void SetWrapS(TextureWrap wrap);
    void SetWrapT(TextureWrap wrap);
    // Recomputes the sampler index: filters, wraps, base level = first device level and the
    // highest sampled level (the first whose sides are both at most the device's smallest
    // sampled edge, unless flag 0x8 or no such edge).
    void UpdateSampler();
    int32_t GetSampler() const { return mSampler; }
    // The highest sampled level UpdateSampler uses; -1 for no limit.
    int32_t GetHighestSampledLevel() const;

    ImageFormat GetFormat() const { return mFormat; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }
    void AddFlags(uint32_t flags) { mFlags |= flags; }
    int32_t GetSamples() const { return mSamples; }
    void SetDeviceFormat(ImageFormat format) { mDeviceFormat = format; }

    ImageFormat mFormat = ImageFormat::UNKNOWN;
    ImageFormat mDeviceFormat = ImageFormat::UNKNOWN; // UNKNOWN: derived from mFormat
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t mMipCount = 0;
    int32_t mSamples = 1;
    TextureFilter m_FilterMin = TextureFilter::LinearMipmapNearest;
    TextureFilter m_FilterMag = TextureFilter::Linear;
    TextureWrap m_WrapS = TextureWrap::Repeat;
    TextureWrap m_WrapT = TextureWrap::Repeat;
    int32_t mSampler = -1;
    uint32_t mFlags = kTextureWantsResource;
    std::atomic<int32_t> mBusy{0}; // guards the Images while an upload reads them

protected:
    BaseTexture() = default;
};

class Texture : public BaseTexture
{
public:
    ZQ_REFLECT_CLASS(Texture, BaseTexture)

    // Empty: no Images.
    Texture();
    // Sized: zeroed level 0 (none for NO_SOURCE) and, with flags bit 0, a full chain.
    Texture(int32_t width, int32_t height, ImageFormat format, uint32_t flags, int32_t samples);
    // Storage only: no Images, the device resource is made without data.
    static std::unique_ptr<Texture> CreateStorage(int32_t width, int32_t height, ImageFormat format, int32_t samples);
    // From Images (levels 0 .. count - 1). Width -1 takes level 0's; otherwise its absolute
    // value, at least 1; the same for the height.
    Texture(const Ref<Image>* images, int32_t count, int32_t width, int32_t height);
    ~Texture() override;

    // The sized constructor and the one-Image constructor, with the device resource made at once.
    static std::unique_ptr<Texture> Create(int32_t width, int32_t height, ImageFormat format, uint32_t flags,
                                           int32_t samples);
    static std::unique_ptr<Texture> CreateFromImage(const Ref<Image>& image);

    ImageFormat GetDeviceFormat() const override;
    TextureGeometry GetGeometry() const override { return TextureGeometry::Geo2D; }
    int32_t GetHeldLevelCount() const override { return static_cast<int32_t>(m_Mipmaps.size()); }
    // Collects every level's dirty rectangle and has the render thread upload them.
    void Update() override;
    int32_t GetFirstDeviceLevel() const override;

    bool IsGpuOnly() const { return mGpuOnly; }

    // Render thread: what the upload leaves of the Images, by the flags.
    void ReleaseAfterUpload();

    // Whether the top level of a texture with several levels is sent (the rendering-quality
    // settings turn it off). Any thread; read when levels are chosen.
    static void SetAllowTopLevel(bool allow);
    static bool GetAllowTopLevel();

    reflect::Vector<Ref<Image>> m_Mipmaps;
    int32_t mFileWidth = 0;
    int32_t mFileHeight = 0;

private:
    void ClampWrapForNonPowerOfTwo(int32_t width, int32_t height);

    bool mGpuOnly = false;
    std::shared_ptr<std::atomic<bool>> mAlive;
};

// A render target (the base of views that draw into a texture level).
class RenderTexture : public RefCounted
{
public:
    ~RenderTexture() override = default;
};

// One mip level of a texture as a render target. A handle that does not resolve views the
// Texture type's fallback instance.
class RenderTexture2D : public RenderTexture
{
public:
    RenderTexture2D(uint32_t textureHandle, int32_t level);

    BaseTexture* GetTexture() const { return mpTexture; }
    uint32_t GetTextureHandle() const { return mTextureHandle; }
    int32_t GetLevel() const { return mLevel; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }

private:
    uint32_t mTextureHandle = 0;
    BaseTexture* mpTexture = nullptr;
    int32_t mLevel = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
};

// The texture a handle names, or the Texture type's fallback when it names none.
BaseTexture* ResolveTexture(uint32_t textureHandle);

// The debug description of a texture: size, format, mip count, path, wraps and filters.
std::string DescribeTexture(const BaseTexture& texture, const char* path);

bool IsLinearTextureFilter(int32_t filter);
// The multisample count a texture gets: rounded down to a power of two, at most the device's
// maximum, at least 1; 1 when rendering into a texture and the device cannot multisample it.
int32_t ClampSampleCount(int32_t requested, bool renderToTexture);
// The size of `level` of a width x height texture: each side halved while above 1.
void GetLevelSize(int32_t width, int32_t height, int32_t level, int32_t& levelWidth, int32_t& levelHeight);

// Conversions from the M3G scene graph's constants.
ImageFormat ImageFormatFromM3G(int32_t format);
TextureWrap TextureWrapFromM3G(int32_t wrap);
void TextureFiltersFromM3G(int32_t levelFilter, int32_t imageFilter, TextureFilter& min, TextureFilter& mag);
int32_t BlendPresetFromM3G(int32_t blending);

} // namespace zq::vireo
