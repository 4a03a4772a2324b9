// The engine's packed colour and its arithmetic, with the platform colours made from it.
#pragma once

#include "zq/math/Vector.h"

#include <bit>
#include <cstdint>

namespace host::coretext {
class Color;
}
namespace host::uikit {
struct Color;
}

namespace zq {

// Four 8-bit channels packed in 32 bits: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31,
// so in memory byte 0 is red and byte 3 alpha. Stored as is in files and vertex buffers.
struct Color
{
    // byte / 255 as the engine computes it.
    static constexpr float kByteToFloat = 0.003921569f;

    uint32_t mValue = 0;

    constexpr Color() = default;
    constexpr explicit Color(uint32_t packed) : mValue(packed) {}
    constexpr Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
        : mValue(uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(alpha) << 24)
    {}

    constexpr uint8_t GetRed() const { return uint8_t(mValue); }
    constexpr uint8_t GetGreen() const { return uint8_t(mValue >> 8); }
    constexpr uint8_t GetBlue() const { return uint8_t(mValue >> 16); }
    constexpr uint8_t GetAlpha() const { return uint8_t(mValue >> 24); }

    // Red and blue exchanged; green and alpha kept.
    constexpr Color SwapRedBlue() const { return Color(GetBlue(), GetGreen(), GetRed(), GetAlpha()); }
    // (red, green, blue, alpha) / 255.
    math::Vector4 ToVector4() const;
    // (alpha, red, green, blue) / 255.
    math::Vector4 ToVector4ARGB() const;
    // Each channel times s, truncated towards zero, keeping its low 8 bits (s is meant to lie in
    // [0, 1]; nothing is clamped). A product that is not a number or beyond 64 bits gives 0.
    Color Scaled(float s) const;
    // Each channel times the other's channel / 255, truncated: opaque white changes nothing.
    Color Modulate(Color other) const;
    // Channels from 0..1 floats: each times 255, clamped to [0, 255] and truncated; a channel
    // that is not a number gives 0.
    static Color FromFloats(float red, float green, float blue, float alpha);

    // CGColor in the device RGB colour space with the channels / 255. The colour space is made
    // once, on first use from any thread, and kept for the process.
    host::coretext::Color ToCGColor() const;
    // UIColor colorWithRed:green:blue:alpha: with the channels / 255.
    host::uikit::Color ToUIColor() const;

    friend constexpr bool operator==(Color, Color) = default;
};

static_assert(sizeof(Color) == 4);
static_assert(std::endian::native == std::endian::little, "byte 0 of a packed colour is its red channel");

} // namespace zq
