// A presented frame's pixels as the host reads them back, and writing them as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::eagl {

// RGBA, 8 bits per channel, rows top (screen top) first, tightly packed (width * 4 bytes a row).
// A layer stored as RGB565 reads back with its channels widened and alpha 255.
struct EAGLFrame
{
    int32_t width = 0;
    int32_t height = 0;
    uint64_t presentNumber = 0; // 1 for the layer's first present, counting every present
    std::vector<uint8_t> pixels;

    // The pixel at column x, row y (0 = top) as 0xRRGGBBAA. The caller keeps x and y in range.
    uint32_t PixelAt(int32_t x, int32_t y) const;
};

// Any thread. Writes the frame as an 8-bit RGBA PNG file at path, replacing what is there.
// Failure: false when the frame is empty or its pixel count does not match its size, or when
// the file cannot be written.
bool WritePng(const EAGLFrame& frame, const std::string& path);

} // namespace host::eagl
