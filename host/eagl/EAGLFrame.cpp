// Pixel access and PNG output for read-back frames.
#include "eagl/EAGLFrame.h"

#include <stb_image_write.h>

#include <climits>

namespace host::eagl {

uint32_t EAGLFrame::PixelAt(int32_t x, int32_t y) const
{
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool WritePng(const EAGLFrame& frame, const std::string& path)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.width > INT_MAX / 4 ||
        frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4) {
        return false;
    }
    return stbi_write_png(path.c_str(), frame.width, frame.height, 4, frame.pixels.data(), frame.width * 4) != 0;
}

} // namespace host::eagl
