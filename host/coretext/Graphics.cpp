// CoreGraphics values that text drawing uses.
#include "coretext/Graphics.h"

namespace host::coretext {

std::shared_ptr<const ColorSpace> ColorSpace::CreateDeviceRGB()
{
    return std::shared_ptr<const ColorSpace>(new ColorSpace(Model::RGB));
}

} // namespace host::coretext
