// Shows a layer's presented frames in an SDL window, for runs with a display.
#pragma once

#include "eagl/EAGLFrame.h"
#include "eagl/EAGLLayer.h"

#include <cstdint>

struct SDL_Window;

namespace host::eagl {

// Rendering stays headless (EGL surfaceless) with or without a display; this copies the frames
// a layer captured into the window's surface. The window belongs to the caller (the UIKit
// stand-in), which must not also give it an SDL renderer or GL context.
//
// Thread: the thread SDL's video runs on (the main thread), like every SDL window call.
class EAGLWindowPresenter
{
public:
    // window is not owned and must outlive the presenter.
    explicit EAGLWindowPresenter(SDL_Window* window) : mpWindow(window) {}

    // Copies the layer's latest captured frame to the window, scaled to the window's size, and
    // updates the window. A frame already shown is not copied again (still true). Failure:
    // false when the layer has captured nothing yet (capture off, or no present), or SDL fails
    // (its message on stderr).
    bool Show(const EAGLLayer& layer);

    // Number of frames Show has copied to the window.
    uint64_t GetShownCount() const { return mShownCount; }

private:
    SDL_Window* mpWindow;
    EAGLFrame mFrame;
    uint64_t mShownPresent = 0;
    uint64_t mShownCount = 0;
};

} // namespace host::eagl
