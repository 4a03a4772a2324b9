// Screenshots: the scene rendered once more into the "Screenshot FB" and written to an image file.
#pragma once

#include "zq/stdc/basic_string.h"

#include <functional>

namespace zq::postfx {

// Update side, inside a renderer frame with a frame buffer on the renderer's stack: renders the
// scene through render into the "Screenshot FB" (the current frame buffer's size), then, on the
// render side, reads it back and writes it under whichever name is not empty (the first when
// both are): a BMP file when the name ends in ".bmp" in any case, PNG otherwise. The current
// frame buffer is bound again afterwards. Nothing happens without a name or a current frame
// buffer; a failed read-back or write is logged.
void TakeScreenshot(const std::function<void()>& render, const quarrostl::string& firstName,
                    const quarrostl::string& secondName);

// Whether a name ends in ".bmp", compared without regard to case.
bool HasBmpExtension(const quarrostl::string& name);

} // namespace zq::postfx
