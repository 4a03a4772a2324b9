// Packed colour arithmetic and the platform colours made from a packed colour.
#include "zq/Color.h"

#include "coretext/Graphics.h"
#include "uikit/TextField.h"

#include <cmath>

namespace zq {

namespace {

float Channel(uint8_t byte)
{
    return float(byte) * Color::kByteToFloat;
}

double PlatformChannel(uint8_t byte)
{
    return double(byte) / 255.0;
}

// Truncates towards zero and keeps the low 8 bits, as two's complement would.
uint8_t LowByte(float value)
{
    if (!(std::fabs(value) < 9.2e18f)) {
        return 0;
    }
    return uint8_t(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

uint8_t ClampedByte(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    const float scaled = value * 255.0f;
    return uint8_t(scaled <= 0.0f ? 0.0f : scaled >= 255.0f ? 255.0f : scaled);
}

} // namespace

math::Vector4 Color::ToVector4() const
{
    return {Channel(GetRed()), Channel(GetGreen()), Channel(GetBlue()), Channel(GetAlpha())};
}

math::Vector4 Color::ToVector4ARGB() const
{
    return {Channel(GetAlpha()), Channel(GetRed()), Channel(GetGreen()), Channel(GetBlue())};
}

Color Color::Scaled(float s) const
{
    return Color(LowByte(float(GetRed()) * s), LowByte(float(GetGreen()) * s), LowByte(float(GetBlue()) * s),
                 LowByte(float(GetAlpha()) * s));
}

Color Color::Modulate(Color other) const
{
    const auto mix = [](uint8_t mine, uint8_t theirs) { return LowByte(Channel(mine) * float(theirs)); };
    return Color(mix(GetRed(), other.GetRed()), mix(GetGreen(), other.GetGreen()), mix(GetBlue(), other.GetBlue()),
                 mix(GetAlpha(), other.GetAlpha()));
}

Color Color::FromFloats(float red, float green, float blue, float alpha)
{
    return Color(ClampedByte(red), ClampedByte(green), ClampedByte(blue), ClampedByte(alpha));
}

host::coretext::Color Color::ToCGColor() const
{
    // Thread-safe static initialisation makes the one device RGB space; it is never released,
    // so colours made during static destruction still get it.
    static const auto* const spDeviceRGB =
        new std::shared_ptr<const host::coretext::ColorSpace>(host::coretext::ColorSpace::CreateDeviceRGB());
    return host::coretext::Color(*spDeviceRGB, {PlatformChannel(GetRed()), PlatformChannel(GetGreen()),
                                                PlatformChannel(GetBlue()), PlatformChannel(GetAlpha())});
}

host::uikit::Color Color::ToUIColor() const
{
    host::uikit::Color color;
    color.red = PlatformChannel(GetRed());
    color.green = PlatformChannel(GetGreen());
    color.blue = PlatformChannel(GetBlue());
    color.alpha = PlatformChannel(GetAlpha());
    return color;
}

} // namespace zq
