// Textures: constructors and mip chains, the sampler and first device level, M3G conversions, and uploads of changed
// rectangles.
#include "zq/vireo/Texture.h"

#include "zq/asset/AssetManager.h"
#include "zq/script/LuaBinding.h"
#include "zq/serialization/Database.h"
#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/GeometryRecords.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"
#include "zq/vireo/SamplerStateCache.h"
#include "zq/vireo/TextureFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace zq::vireo {
namespace {

std::atomic<bool> gAllowTopLevel{true};

bool IsPowerOfTwo(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// One rectangle per held level, inline for the usual chains.
struct UploadCommand
{
    Texture* mpTexture = nullptr;
    std::vector<ImageRect> mRects;
    bool mQueued = false;
    std::shared_ptr<std::atomic<bool>> mAlive;

    void Run()
    {
        if (mAlive && !mAlive->load(std::memory_order_acquire)) {
            return; // the texture is gone
        }
        if (mQueued) {
            int32_t expected = 0;
            while (!mpTexture->mBusy.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
                expected = 0;
            }
        }
        Renderer::UploadTexture(mpTexture, mRects.empty() ? nullptr : mRects.data(), int32_t(mRects.size()));
        mpTexture->ReleaseAfterUpload();
        if (mQueued) {
            mpTexture->mBusy.fetch_sub(1, std::memory_order_release);
        }
    }
};

const char* EnumName(reflect::Enum* table, int32_t value)
{
    const char* name = table != nullptr ? table->GetValueName(value) : nullptr;
    return name != nullptr ? name : "?";
}

// Scripts see textures by pointer: comparisons and the type name, no collection hook.
template <class T>
void TextureMetatable(lua_State* state)
{
    script::CreateTypeMetatable(state, T::StaticType(), script::kValueMetamethods);
}

} // namespace

ZQ_REFLECT_DEFINE(BaseTexture, "BaseTexture")
{
    type.SetAssetType(0);
    ZQ_ENUM_FIELD(m_FilterMin, "filter_min", reflect::GetEnum<TextureFilter>);
    ZQ_ENUM_FIELD(m_FilterMag, "filter_mag", reflect::GetEnum<TextureFilter>);
    ZQ_ENUM_FIELD(m_WrapS, "wrap_s", reflect::GetEnum<TextureWrap>);
    ZQ_ENUM_FIELD(m_WrapT, "wrap_t", reflect::GetEnum<TextureWrap>);
    ZQ_FIELD(m_Width, "width");
    ZQ_FIELD(m_Height, "height");
    // The asset system's per-asset predicate: whether the device resource exists.
    type.SetAssetReadyTest([](reflect::Value* asset) {
        return (static_cast<BaseTexture*>(static_cast<thalo::Asset*>(asset))->GetFlags() & kTextureResourceCreated) !=
               0;
    });
    type.mMetatableBuilder = &TextureMetatable<BaseTexture>;
}

ZQ_REFLECT_DEFINE(Texture, "Texture")
{
    // The fallback is a renderer resource: the renderer's shutdown releases it.
    type.SetAssetType(reflect::Type::kAssetDefaultOwnedByRenderer);
    type.SetDefaultAssetFunction([]() -> reflect::Value* { return new Texture(8, 8, ImageFormat::RGBA, 0, 1); });
    type.SetAssetConstructorFunction([]() -> reflect::Value* { return new Texture(); });
    // Texture records (with their Image chains) are read by the one texture reader, whether
    // the database names the type or not.
    type.SetAssetLoadDbFunction([](const char*, serialization::Database* database, reflect::Type*) -> reflect::Value* {
        serialization::Object record = database->GetRoot();
        serialization::Object inner;
        if (record.GetObjectField("default", inner) && inner.IsValid()) {
            record = inner;
        }
        // A database that holds no texture is not read as an empty one.
        if (!record.IsValid() || (!record.HasField("mipmaps") && !record.HasField("width"))) {
            return nullptr;
        }
        return ReadTexture(record).release();
    });
    ZQ_FIELD(m_Mipmaps, "mipmaps");
    type.mMetatableBuilder = &TextureMetatable<Texture>;
}

BaseTexture* ResolveTexture(uint32_t textureHandle)
{
    thalo::AssetManager* manager = thalo::AssetManager::Get();
    thalo::Asset* asset = manager != nullptr && textureHandle != 0 ? manager->GetAsset(textureHandle) : nullptr;
    if (auto* texture = dynamic_cast<BaseTexture*>(asset)) {
        return texture;
    }
    return static_cast<BaseTexture*>(static_cast<thalo::Asset*>(Texture::StaticType()->GetDefaultAsset()));
}

RenderTexture2D::RenderTexture2D(uint32_t textureHandle, int32_t level)
    : mTextureHandle(textureHandle), mpTexture(ResolveTexture(textureHandle)), mLevel(level)
{
    if (mpTexture != nullptr) {
        GetLevelSize(mpTexture->m_Width, mpTexture->m_Height, level, mWidth, mHeight);
    }
}

std::string DescribeTexture(const BaseTexture& texture, const char* path)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "Texture: %i x %i %s (%i mips)\nPath: %s\nWrap: S: %s,  T: %s\nFiltering: Min: %s,  Mag: %s",
                  texture.m_Width, texture.m_Height,
                  EnumName(reflect::GetEnum<ImageFormat>(), int32_t(texture.GetFormat())), texture.GetMipCount(),
                  path != nullptr ? path : "", EnumName(reflect::GetEnum<TextureWrap>(), int32_t(texture.m_WrapS)),
                  EnumName(reflect::GetEnum<TextureWrap>(), int32_t(texture.m_WrapT)),
                  EnumName(reflect::GetEnum<TextureFilter>(), int32_t(texture.m_FilterMin)),
                  EnumName(reflect::GetEnum<TextureFilter>(), int32_t(texture.m_FilterMag)));
    return text;
}

void Renderer::UploadTexture(Texture* texture, const ImageRect* rects, int32_t count)
{
    if (RendererAPI* device = RendererAPI::GetActive()) {
        device->UploadTexture(texture, rects, count);
    }
    texture->AddFlags(kTextureUploaded);
}

// ---- BaseTexture ----

BaseTexture::~BaseTexture() = default;

void BaseTexture::SetFilterMin(TextureFilter filter)
{
    m_FilterMin = filter;
    UpdateSampler();
}

void BaseTexture::SetFilterMag(TextureFilter filter)
{
    m_FilterMag = filter;
    UpdateSampler();
}

void BaseTexture::SetWrapS(TextureWrap wrap)
{
    m_WrapS = wrap;
    UpdateSampler();
}

void BaseTexture::SetWrapT(TextureWrap wrap)
{
    m_WrapT = wrap;
    UpdateSampler();
}

int32_t BaseTexture::GetHighestSampledLevel() const
{
    const int32_t edge = GetDeviceCapabilities().mTargetMinTextureSize;
    if ((mFlags & kTextureNoLevelLimit) != 0 || edge < 1) {
        return -1;
    }
    int32_t level = 0;
    int32_t w = m_Width;
    int32_t h = m_Height;
    while (w > edge || h > edge) {
        if (level + 1 >= GetMipCount()) {
            break;
        }
        w = w > 2 ? w / 2 : w;
        h = h > 2 ? h / 2 : h;
        ++level;
    }
    return level;
}

void BaseTexture::UpdateSampler()
{
    const int32_t highest = GetHighestSampledLevel();
    const int32_t first = GetFirstDeviceLevel();
    SamplerState state;
    state.mFilterMag = static_cast<int32_t>(m_FilterMag);
    state.mFilterMin = static_cast<int32_t>(m_FilterMin);
    state.mWrapS = static_cast<int32_t>(m_WrapS);
    state.mWrapT = static_cast<int32_t>(m_WrapT);
    state.mWrapR = static_cast<int32_t>(m_WrapS);
    state.mMaxLevel = highest < 0 ? -1 : highest - first;
    state.mBaseLevel = first;
    mSampler = SamplerStateCache::Get().GetIndex(state);
}

// ---- Texture ----

Texture::Texture()
{
    UpdateSampler();
}

Texture::Texture(int32_t width, int32_t height, ImageFormat format, uint32_t flags, int32_t samples)
{
    mFormat = format;
    m_Width = width;
    m_Height = height;
    mSamples = ClampSampleCount(samples, false);
    if (format != ImageFormat::NO_SOURCE) {
        m_Mipmaps.push_back(Ref<Image>(new Image(width, height, format)));
        if ((flags & 1) != 0 && (width > 1 || height > 1)) {
            int32_t w = width;
            int32_t h = height;
            while (w > 1 || h > 1) {
                w = w > 3 ? w / 2 : 1;
                h = h > 3 ? h / 2 : 1;
                m_Mipmaps.push_back(Ref<Image>(new Image(w, h, format)));
            }
        }
    }
    if ((flags & 1) == 0) {
        m_FilterMin = TextureFilter::Linear;
    }
    mMipCount = static_cast<int32_t>(m_Mipmaps.size());
    mFileWidth = width;
    mFileHeight = height;
    ClampWrapForNonPowerOfTwo(width, height);
    UpdateSampler();
}

std::unique_ptr<Texture> Texture::CreateStorage(int32_t width, int32_t height, ImageFormat format, int32_t samples)
{
    auto texture = std::make_unique<Texture>();
    texture->mFormat = format;
    texture->m_Width = width;
    texture->m_Height = height;
    texture->mSamples = ClampSampleCount(samples, false);
    texture->m_FilterMin = TextureFilter::Linear;
    texture->mFileWidth = width;
    texture->mFileHeight = height;
    texture->mGpuOnly = true;
    texture->ClampWrapForNonPowerOfTwo(width, height);
    texture->UpdateSampler();
    return texture;
}

Texture::Texture(const Ref<Image>* images, int32_t count, int32_t width, int32_t height)
{
    for (int32_t i = 0; i < count; ++i) {
        m_Mipmaps.push_back(images[i]);
    }
    const Image* top = m_Mipmaps.empty() ? nullptr : m_Mipmaps[0].Get();
    if (top != nullptr) {
        mFormat = top->m_Format;
    }
    auto side = [](int32_t given, int32_t own) { return given == -1 ? own : std::max(std::abs(given), 1); };
    m_Width = side(width, top ? top->m_Width : 0);
    m_Height = side(height, top ? top->m_Height : 0);
    if (count < 2) {
        m_FilterMin = TextureFilter::Linear;
    }
    mMipCount = static_cast<int32_t>(m_Mipmaps.size());
    mFileWidth = m_Width;
    mFileHeight = m_Height;
    if (top != nullptr) {
        ClampWrapForNonPowerOfTwo(top->m_Width, top->m_Height);
    }
    UpdateSampler();
}

Texture::~Texture()
{
    if (mAlive) {
        mAlive->store(false, std::memory_order_release);
    }
}

std::unique_ptr<Texture> Texture::Create(int32_t width, int32_t height, ImageFormat format, uint32_t flags,
                                         int32_t samples)
{
    auto texture = std::make_unique<Texture>(width, height, format, flags, samples);
    if (RendererAPI* device = RendererAPI::GetActive()) {
        device->CreateTextureResource(texture.get());
    }
    return texture;
}

std::unique_ptr<Texture> Texture::CreateFromImage(const Ref<Image>& image)
{
    auto texture = std::make_unique<Texture>(&image, 1, -1, -1);
    if (RendererAPI* device = RendererAPI::GetActive()) {
        device->CreateTextureResource(texture.get());
    }
    return texture;
}

void Texture::ClampWrapForNonPowerOfTwo(int32_t width, int32_t height)
{
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) {
        m_WrapS = TextureWrap::ClampToEdge;
        m_WrapT = TextureWrap::ClampToEdge;
    }
}

ImageFormat Texture::GetDeviceFormat() const
{
    return mDeviceFormat != ImageFormat::UNKNOWN ? mDeviceFormat : GetTextureDeviceFormat(mFormat);
}

int32_t Texture::GetFirstDeviceLevel() const
{
    const DeviceCapabilities& caps = GetDeviceCapabilities();
    const int32_t held = GetHeldLevelCount();
    for (int32_t i = 0; i < held; ++i) {
        const Image* image = m_Mipmaps[size_t(i)].Get();
        if (image == nullptr || (i == 0 && held > 1 && !GetAllowTopLevel())) {
            continue;
        }
        // An unknown device maximum (0) limits nothing.
        const int32_t maximum = caps.mMaxTextureDimension > 0 ? caps.mMaxTextureDimension : INT32_MAX;
        if (image->m_Width > maximum || image->m_Height > maximum) {
            continue;
        }
        const int32_t cap = caps.mTextureSizeCap;
        if (cap < 1 || i == GetMipCount() - 1 || (image->m_Width <= cap && image->m_Height <= cap)) {
            return i;
        }
    }
    return held;
}

void Texture::SetAllowTopLevel(bool allow)
{
    gAllowTopLevel.store(allow, std::memory_order_relaxed);
}

bool Texture::GetAllowTopLevel()
{
    return gAllowTopLevel.load(std::memory_order_relaxed);
}

void Texture::Update()
{
    UpdateSampler();
    if ((mFlags & kTextureWantsResource) == 0 || !Renderer::IsReady()) {
        return;
    }
    RendererAPI* device = RendererAPI::GetActive();
    if (device != nullptr && (mFlags & kTextureResourceCreated) == 0) {
        device->CreateTextureResource(this);
    }
    UploadCommand command;
    command.mpTexture = this;
    int32_t expected = 0;
    while (!mBusy.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
    }
    for (const Ref<Image>& image : m_Mipmaps) {
        if (image) {
            command.mRects.push_back(image->GetDirty());
            image->ClearDirty();
        } else {
            command.mRects.push_back({});
        }
    }
    mBusy.fetch_sub(1, std::memory_order_release);
    if (command.mRects.empty() && !mGpuOnly && mFormat != ImageFormat::NO_SOURCE) {
        return;
    }
    if (Renderer::IsRenderThreadActive()) {
        command.Run();
        return;
    }
    if (!mAlive) {
        mAlive = std::make_shared<std::atomic<bool>>(true);
    }
    command.mAlive = mAlive;
    command.mQueued = true;
    Renderer::EnqueueResourceCommand([command = std::move(command)]() mutable { command.Run(); });
}

void Texture::ReleaseAfterUpload()
{
    if ((mFlags & kTextureKeepImages) != 0) {
        return;
    }
    if ((mFlags & kTextureKeepImageObjects) != 0) {
        for (const Ref<Image>& image : m_Mipmaps) {
            if (image) {
                image->m_Data.Clear();
            }
        }
        return;
    }
    mGpuOnly = true;
    m_Mipmaps.clear();
}

// ---- Free functions ----

bool IsLinearTextureFilter(int32_t filter)
{
    switch (static_cast<TextureFilter>(filter)) {
    case TextureFilter::Linear:
    case TextureFilter::LinearMipmapNearest:
    case TextureFilter::LinearMipmapLinear:
    case TextureFilter::AnisotropicLow:
    case TextureFilter::AnisotropicHigh:
        return true;
    default:
        return false;
    }
}

int32_t ClampSampleCount(int32_t requested, bool renderToTexture)
{
    const DeviceCapabilities& caps = GetDeviceCapabilities();
    const int32_t maximum = std::max(caps.mMSAAMaxSamples, 1);
    if (renderToTexture && maximum <= 1) {
        return 1;
    }
    if (requested < 1) {
        return 1;
    }
    int32_t power = 1;
    while (power * 2 <= requested && power * 2 <= maximum) {
        power *= 2;
    }
    return power;
}

void GetLevelSize(int32_t width, int32_t height, int32_t level, int32_t& levelWidth, int32_t& levelHeight)
{
    levelWidth = width;
    levelHeight = height;
    for (int32_t i = 0; i < level && (levelWidth > 1 || levelHeight > 1); ++i) {
        levelWidth = levelWidth > 1 ? levelWidth / 2 : levelWidth;
        levelHeight = levelHeight > 1 ? levelHeight / 2 : levelHeight;
    }
}

ImageFormat ImageFormatFromM3G(int32_t format)
{
    switch (format & ~0x8000) {
    case 96:
        return ImageFormat::ALPHA;
    case 97:
        return ImageFormat::LUMINANCE;
    case 100:
        return ImageFormat::RGBA;
    case 122:
        return ImageFormat::PVRTC_2BPP_RGB;
    case 123:
        return ImageFormat::PVRTC_2BPP_RGBA;
    case 124:
        return ImageFormat::PVRTC_4BPP_RGB;
    case 125:
        return ImageFormat::PVRTC_4BPP_RGBA;
    case 200:
        return ImageFormat::DEPTH32F;
    case 201:
        return ImageFormat::DEPTH16;
    default:
        return ImageFormat::RGB;
    }
}

TextureWrap TextureWrapFromM3G(int32_t wrap)
{
    return wrap == 241 ? TextureWrap::Repeat : TextureWrap::ClampToEdge;
}

void TextureFiltersFromM3G(int32_t levelFilter, int32_t imageFilter, TextureFilter& min, TextureFilter& mag)
{
    if (imageFilter == 210) {
        mag = TextureFilter::Nearest;
        min = levelFilter == 210   ? TextureFilter::NearestMipmapNearest
              : levelFilter == 209 ? TextureFilter::NearestMipmapLinear
                                   : TextureFilter::Nearest;
    } else if (imageFilter == 209) {
        mag = TextureFilter::Linear;
        min = levelFilter == 210   ? TextureFilter::LinearMipmapNearest
              : levelFilter == 209 ? TextureFilter::LinearMipmapLinear
                                   : TextureFilter::Linear;
    } else {
        min = TextureFilter::Nearest;
        mag = TextureFilter::Nearest;
    }
}

int32_t BlendPresetFromM3G(int32_t blending)
{
    static constexpr int32_t kPresets[] = {1, 2, 5, 7, 8, 0,  3,  4,  8,  8,  8,  8,
                                           8, 8, 8, 8, 9, 10, 11, 12, 13, 14, 15, 16}; // 64 .. 87
    if (blending < 64 || blending > 87) {
        return 8;
    }
    return kPresets[blending - 64];
}

} // namespace zq::vireo
