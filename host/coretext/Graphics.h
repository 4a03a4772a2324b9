// CoreGraphics values that text drawing uses: colour spaces and colours in them.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace host::coretext {

// A colour space. Only the device RGB space exists so far; it has three colour components,
// and colours in it carry alpha as a fourth.
class ColorSpace
{
public:
    enum class Model
    {
        RGB,
    };

    // CGColorSpaceCreateDeviceRGB: the caller shares ownership of the new space.
    static std::shared_ptr<const ColorSpace> CreateDeviceRGB();

    Model GetModel() const { return mModel; }
    size_t GetNumberOfComponents() const { return 3; }

private:
    explicit ColorSpace(Model model) : mModel(model) {}

    Model mModel;
};

// CGColor: components in the colour space's order followed by alpha, each normally 0 to 1.
// Keeps its colour space alive. Immutable.
class Color
{
public:
    using Components = std::array<double, 4>;

    Color(std::shared_ptr<const ColorSpace> space, const Components& components)
        : mpSpace(std::move(space)), mComponents(components)
    {}

    const std::shared_ptr<const ColorSpace>& GetColorSpace() const { return mpSpace; }
    const Components& GetComponents() const { return mComponents; }
    double GetAlpha() const { return mComponents[3]; }

private:
    std::shared_ptr<const ColorSpace> mpSpace;
    Components mComponents;
};

} // namespace host::coretext
