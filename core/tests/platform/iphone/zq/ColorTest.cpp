// Tests of the packed colour's arithmetic and the platform colours made from it.
#include "zq/Color.h"

#include "coretext/Graphics.h"
#include "uikit/TextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace zq {
namespace {

TEST(Color, PacksRedIntoByteZero)
{
    const Color c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.mValue, 0x44332211u);
    uint8_t bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x33);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(Color(0x44332211u), c);
}

TEST(Color, SwapRedBlueKeepsGreenAndAlpha)
{
    const Color swapped = Color(0x44, 0x99, 0x22, 0x7F).SwapRedBlue();
    EXPECT_EQ(swapped, Color(0x22, 0x99, 0x44, 0x7F));
    EXPECT_EQ(swapped.SwapRedBlue(), Color(0x44, 0x99, 0x22, 0x7F));
}

TEST(Color, VectorsHoldTheChannelsOver255)
{
    const Color c(255, 0, 51, 102);
    const math::Vector4 rgba = c.ToVector4();
    EXPECT_NEAR(rgba.x, 1.0f, 1e-6f);
    EXPECT_EQ(rgba.y, 0.0f);
    EXPECT_NEAR(rgba.z, 0.2f, 1e-6f);
    EXPECT_NEAR(rgba.w, 0.4f, 1e-6f);
    const math::Vector4 argb = c.ToVector4ARGB();
    EXPECT_NEAR(argb.x, 0.4f, 1e-6f);
    EXPECT_NEAR(argb.y, 1.0f, 1e-6f);
    EXPECT_EQ(argb.z, 0.0f);
    EXPECT_NEAR(argb.w, 0.2f, 1e-6f);
}

TEST(Color, ScaledTruncatesAndKeepsTheLowByte)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        uint8_t channel;
        float s;
        uint8_t expected;
    };
    const Case cases[] = {
        {200, 0.5f, 100}, {255, 1.0f, 255},   {255, 0.0f, 0},
        {3, 0.5f, 1},     {101, 0.999f, 100}, {200, 2.0f, 144}, // 400 keeps 0x90
        {200, -1.0f, 56},                                       // -200 keeps 0x38
        {200, nan, 0},    {200, 1e30f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.channel) << " x " << c.s);
        const Color scaled = Color(c.channel, c.channel, c.channel, c.channel).Scaled(c.s);
        EXPECT_EQ(scaled, Color(c.expected, c.expected, c.expected, c.expected));
    }
    EXPECT_EQ(Color(10, 20, 30, 40).Scaled(0.5f), Color(5, 10, 15, 20));
}

TEST(Color, ModulateByWhiteChangesNothingAndByBlackClears)
{
    for (int v = 0; v < 256; ++v) {
        const Color c(uint8_t(v), uint8_t(255 - v), uint8_t(v / 2), uint8_t(v ^ 0x5A));
        ASSERT_EQ(c.Modulate(Color(0xFFFFFFFFu)), c) << v;
        ASSERT_EQ(c.Modulate(Color(0u)), Color(0u)) << v;
    }
    // 128 / 255 * 128 = 64.25; 255 / 255 * 17 = 17; 51 / 255 * 200 = 40.
    EXPECT_EQ(Color(128, 255, 51, 0).Modulate(Color(128, 17, 200, 99)), Color(64, 17, 40, 0));
}

TEST(Color, FromFloatsClampsAndTruncates)
{
    EXPECT_EQ(Color::FromFloats(1.5f, -0.2f, 0.5f, 1.0f), Color(255, 0, 127, 255));
    EXPECT_EQ(Color::FromFloats(0.0f, 0.999f, 0.2f, 0.0039f), Color(0, 254, 51, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Color::FromFloats(nan, inf, -inf, 1.0f), Color(0, 255, 0, 255));
}

TEST(Color, PlatformColoursUseTheChannelsOver255)
{
    const Color c(255, 51, 0, 102);
    const host::coretext::Color cg = c.ToCGColor();
    ASSERT_NE(cg.GetColorSpace(), nullptr);
    EXPECT_EQ(cg.GetColorSpace()->GetModel(), host::coretext::ColorSpace::Model::RGB);
    EXPECT_EQ(cg.GetComponents(), (host::coretext::Color::Components{1.0, 0.2, 0.0, 0.4}));
    // One device RGB space serves every colour.
    EXPECT_EQ(Color(0u).ToCGColor().GetColorSpace(), cg.GetColorSpace());

    const host::uikit::Color ui = c.ToUIColor();
    EXPECT_EQ(ui, (host::uikit::Color{1.0, 0.2, 0.0, 0.4}));
}

} // namespace
} // namespace zq
