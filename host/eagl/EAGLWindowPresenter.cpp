// Copies captured frames into an SDL window surface.
#include "eagl/EAGLWindowPresenter.h"

#include <SDL.h>

#include <cstdio>

namespace host::eagl {

bool EAGLWindowPresenter::Show(const EAGLLayer& layer)
{
    if (mpWindow == nullptr || !layer.CopyPresentedFrame(mFrame)) {
        return false;
    }
    if (mFrame.presentNumber == mShownPresent) {
        return true;
    }
    SDL_Surface* target = SDL_GetWindowSurface(mpWindow);
    SDL_Surface* source = target ? SDL_CreateRGBSurfaceWithFormatFrom(mFrame.pixels.data(), mFrame.width, mFrame.height,
                                                                      32, mFrame.width * 4, SDL_PIXELFORMAT_RGBA32)
                                 : nullptr;
    bool shown = source != nullptr;
    if (shown) {
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        shown = (source->w == target->w && source->h == target->h
                     ? SDL_BlitSurface(source, nullptr, target, nullptr)
                     : SDL_BlitScaled(source, nullptr, target, nullptr)) == 0 &&
                SDL_UpdateWindowSurface(mpWindow) == 0;
        SDL_FreeSurface(source);
    }
    if (!shown) {
        std::fprintf(stderr, "eagl: showing the frame in the window failed: %s\n", SDL_GetError());
        return false;
    }
    mShownPresent = mFrame.presentNumber;
    ++mShownCount;
    return true;
}

} // namespace host::eagl
