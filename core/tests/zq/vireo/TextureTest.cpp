// Textures: mip chains, wraps and filters, sampled and first device levels, sample counts, M3G tables and uploads.
#include "RendererTestHarness.h"

#include "zq/vireo/DeviceCapabilities.h"
#include "zq/vireo/NullRendererAPI.h"
#include "zq/vireo/SamplerStateCache.h"
#include "zq/vireo/Texture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zq::vireo {
namespace {

using F = ImageFormat;

// Device capabilities set per test and reset afterwards.
class TextureTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        detail::WritableDeviceCapabilities() = DeviceCapabilities();
        Texture::SetAllowTopLevel(true);
    }
    DeviceCapabilities& Caps() { return detail::WritableDeviceCapabilities(); }

    static std::vector<std::pair<int32_t, int32_t>> Levels(const Texture& texture)
    {
        std::vector<std::pair<int32_t, int32_t>> sizes;
        for (const Ref<Image>& image : texture.m_Mipmaps) {
            sizes.emplace_back(image->m_Width, image->m_Height);
        }
        return sizes;
    }
    static Ref<Image> Img(int32_t w, int32_t h) { return Ref<Image>(new Image(w, h, F::RGBA)); }
};

TEST_F(TextureTest, FullChainsHalveToOnePixelAndNonPowersOfTwoClamp)
{
    using Sizes = std::vector<std::pair<int32_t, int32_t>>;
    Texture six(6, 6, F::RGBA, 1, 1);
    EXPECT_EQ(Levels(six), (Sizes{{6, 6}, {3, 3}, {1, 1}}));
    EXPECT_EQ(six.m_WrapS, TextureWrap::ClampToEdge);
    EXPECT_EQ(six.GetMipCount(), 3);
    Texture eight(8, 8, F::RGBA, 1, 1);
    EXPECT_EQ(Levels(eight), (Sizes{{8, 8}, {4, 4}, {2, 2}, {1, 1}}));
    EXPECT_EQ(eight.m_WrapT, TextureWrap::Repeat);
    EXPECT_EQ(eight.m_FilterMin, TextureFilter::LinearMipmapNearest);
    Texture thin(3, 1, F::RGBA, 1, 1);
    EXPECT_EQ(Levels(thin), (Sizes{{3, 1}, {1, 1}}));
    Texture single(8, 8, F::RGBA, 0, 1);
    EXPECT_EQ(single.GetMipCount(), 1);
    EXPECT_EQ(single.m_FilterMin, TextureFilter::Linear);
    Texture none(8, 8, F::NO_SOURCE, 1, 1);
    EXPECT_EQ(none.GetHeldLevelCount(), 0);
    auto storage = Texture::CreateStorage(5, 4, F::RGBA, 1);
    EXPECT_TRUE(storage->IsGpuOnly());
    EXPECT_EQ(storage->m_WrapS, TextureWrap::ClampToEdge);
}

TEST_F(TextureTest, ImageListSizesAndFilters)
{
    const Ref<Image> images[] = {Img(16, 8), Img(8, 4)};
    Texture one(images, 1, -1, -1);
    EXPECT_EQ(one.m_FilterMin, TextureFilter::Linear);
    EXPECT_EQ(one.m_Width, 16);
    EXPECT_EQ(one.GetFormat(), F::RGBA);
    Texture two(images, 2, -5, 0);
    EXPECT_EQ(two.m_FilterMin, TextureFilter::LinearMipmapNearest);
    EXPECT_EQ(two.m_Width, 5);
    EXPECT_EQ(two.m_Height, 1);
    EXPECT_EQ(two.m_WrapS, TextureWrap::Repeat); // the first Image is 16 x 8
}

TEST_F(TextureTest, HighestSampledLevelFollowsTheSmallestEdge)
{
    Caps().mTargetMinTextureSize = 4;
    std::vector<Ref<Image>> chain;
    for (int32_t i = 0; i < 7; ++i) {
        chain.push_back(Img(1, 1));
    }
    Texture texture(chain.data(), 7, 64, 16);
    // 64 x 16 -> 32 x 8 -> 16 x 4 -> 8 x 2 -> 4 x 2.
    EXPECT_EQ(texture.GetHighestSampledLevel(), 4);
    texture.AddFlags(kTextureNoLevelLimit);
    EXPECT_EQ(texture.GetHighestSampledLevel(), -1);
    texture.UpdateSampler();
    EXPECT_EQ(SamplerStateCache::Get().GetState(texture.GetSampler()).mMaxLevel, -1);
    Caps().mTargetMinTextureSize = 0;
    Texture plain(chain.data(), 7, 64, 16);
    EXPECT_EQ(plain.GetHighestSampledLevel(), -1);
}

TEST_F(TextureTest, FirstDeviceLevel)
{
    Caps().mMaxTextureDimension = 4096;
    const Ref<Image> three[] = {Img(4, 4), Img(2, 2), Img(1, 1)};
    Texture::SetAllowTopLevel(false);
    EXPECT_EQ(Texture(three, 3, -1, -1).GetFirstDeviceLevel(), 1);
    EXPECT_EQ(Texture(three, 1, -1, -1).GetFirstDeviceLevel(), 0);
    Texture::SetAllowTopLevel(true);

    Caps().mTextureSizeCap = 1024;
    const Ref<Image> big[] = {Img(2048, 8), Img(1024, 4), Img(512, 2)};
    EXPECT_EQ(Texture(big, 3, -1, -1).GetFirstDeviceLevel(), 1);
    Caps().mTextureSizeCap = 512;
    EXPECT_EQ(Texture(big, 2, -1, -1).GetFirstDeviceLevel(), 1); // the last level even above the cap
    Caps().mTextureSizeCap = 0;
    Caps().mMaxTextureDimension = 1000;
    EXPECT_EQ(Texture(big, 2, -1, -1).GetFirstDeviceLevel(), 2); // nothing fits

    Texture sampled(big, 3, -1, -1);
    EXPECT_EQ(SamplerStateCache::Get().GetState(sampled.GetSampler()).mBaseLevel, 2);
}

TEST_F(TextureTest, SizesSamplesFiltersAndM3GTables)
{
    int32_t w = 0, h = 0;
    GetLevelSize(100, 30, 3, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(12, 3));
    GetLevelSize(100, 30, 6, w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1, 1));

    Caps().mMSAAMaxSamples = 8;
    EXPECT_EQ(ClampSampleCount(5, false), 4);
    EXPECT_EQ(ClampSampleCount(0, false), 1);
    Caps().mMSAAMaxSamples = 4;
    EXPECT_EQ(ClampSampleCount(16, false), 4);
    Caps().mMSAAMaxSamples = 1;
    EXPECT_EQ(ClampSampleCount(4, true), 1);

    for (int32_t f = -1; f <= 8; ++f) {
        const bool linear = f == 1 || f == 4 || f == 5 || f == 6 || f == 7;
        EXPECT_EQ(IsLinearTextureFilter(f), linear) << f;
    }
    TextureFilter min, mag;
    TextureFiltersFromM3G(209, 210, min, mag);
    EXPECT_EQ(min, TextureFilter::NearestMipmapLinear);
    EXPECT_EQ(mag, TextureFilter::Nearest);
    TextureFiltersFromM3G(208, 209, min, mag);
    EXPECT_EQ(min, TextureFilter::Linear);
    EXPECT_EQ(mag, TextureFilter::Linear);
    EXPECT_EQ(ImageFormatFromM3G(100 | 0x8000), F::RGBA);
    EXPECT_EQ(ImageFormatFromM3G(99), F::RGB);
    EXPECT_EQ(TextureWrapFromM3G(240), TextureWrap::ClampToEdge);
    EXPECT_EQ(BlendPresetFromM3G(69), 0);
    EXPECT_EQ(BlendPresetFromM3G(75), 8);
    EXPECT_EQ(BlendPresetFromM3G(87), 16);
    EXPECT_EQ(BlendPresetFromM3G(88), 8);
}

// Uploads through an inline renderer: commands queued on the update side run at the swap.
class TextureUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mpDevice = new NullRendererAPI();
        mHarness.Start(mpDevice, RendererThreadMode::Inline);
    }
    void TearDown() override { mHarness.Stop(); }
    std::vector<std::string> Uploads()
    {
        std::vector<std::string> out;
        for (const std::string& call : mpDevice->GetCalls()) {
            if (call.rfind("UploadTexture", 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }

    test::RendererHarness mHarness;
    NullRendererAPI* mpDevice = nullptr;
};

TEST_F(TextureUploadTest, ChangedRectanglesReachTheDeviceAndTheImagesGoByTheFlags)
{
    Texture dropped(8, 8, F::RGBA, 1, 1);
    Texture kept(4, 4, F::RGBA, 0, 1);
    kept.AddFlags(kTextureKeepImageObjects);
    test::RendererHarness::Frame([&] {
        dropped.Update();
        kept.Update();
    });
    EXPECT_EQ(Uploads(), (std::vector<std::string>{"UploadTexture(ptr, ptr, 4)", "UploadTexture(ptr, ptr, 1)"}));
    EXPECT_NE(dropped.GetFlags() & kTextureUploaded, 0u);
    EXPECT_NE(dropped.GetFlags() & kTextureResourceCreated, 0u);
    EXPECT_TRUE(dropped.IsGpuOnly());
    EXPECT_EQ(dropped.GetHeldLevelCount(), 0);
    ASSERT_EQ(kept.GetHeldLevelCount(), 1);
    EXPECT_EQ(kept.m_Mipmaps[0]->m_Data.GetSize(), 0u);
    EXPECT_EQ(kept.m_Mipmaps[0]->GetDirty().mWidth, 0); // cleared by the update

    // GPU-only textures still send a command, without rectangles.
    mpDevice->ClearCalls();
    test::RendererHarness::Frame([&] { dropped.Update(); });
    EXPECT_EQ(Uploads(), std::vector<std::string>{"UploadTexture(ptr, null, 0)"});
}

TEST_F(TextureUploadTest, AQueuedUploadOfADestroyedTextureIsSkipped)
{
    test::RendererHarness::Frame([&] {
        auto texture = std::make_unique<Texture>(4, 4, F::RGBA, 0, 1);
        texture->Update();
        texture.reset();
    });
    EXPECT_TRUE(Uploads().empty());
    Texture withoutResource(4, 4, F::RGBA, 0, 1);
    withoutResource.SetFlags(0);
    test::RendererHarness::Frame([&] { withoutResource.Update(); });
    EXPECT_TRUE(Uploads().empty());
}

} // namespace
} // namespace zq::vireo
