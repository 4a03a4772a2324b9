// The Metal device's drawable source: the function the Metal render view installs to hand out its layer's drawables.
#pragma once

#include <functional>
#include <memory>

namespace host::metal {
class CAMetalDrawable;
}

namespace zq::vireo {

// Returns the next drawable of the screen's layer, or null when the layer has none.
using MetalDrawableSource = std::function<std::shared_ptr<host::metal::CAMetalDrawable>()>;

// Any thread. The Metal render view installs its source (an empty function removes it); the
// device keeps it and asks it whenever it needs a drawable to render into.
void SetMetalDrawableSource(MetalDrawableSource source);
// Any thread (the render thread). The source's next drawable; null without a source.
std::shared_ptr<host::metal::CAMetalDrawable> NextMetalDrawable();

} // namespace zq::vireo
