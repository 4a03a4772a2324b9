// SDL video start-up: driver choice for headless and display runs, and touch/mouse synthesis off.
#include "uikit/Video.h"

#include "foundation/Log.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace host::uikit {

namespace {

int gStarts = 0; // main thread only

bool HasDriver(const char* name)
{
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        if (std::strcmp(SDL_GetVideoDriver(i), name) == 0) {
            return true;
        }
    }
    return false;
}

bool StartWith(const char* driver, std::string* error)
{
    if (driver) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    } else {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (error) {
            *error = SDL_GetError();
        }
        return false;
    }
    return true;
}

} // namespace

bool StartVideo(bool headless, std::string* error)
{
    if (gStarts > 0) {
        ++gStarts;
        return true;
    }
    // Mouse and fingers are told apart by the stand-in itself; SDL must not mirror one as the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool noDisplay = !(display && *display) && !(wayland && *wayland);
    std::string message;
    bool started = false;
    if (!headless && !noDisplay) {
        started = StartWith(nullptr, &message);
        if (!started) {
            foundation::Logf("no display driver (%s); running headless", message.c_str());
        }
    }
    if (!started) {
        const char* driver = HasDriver("offscreen") ? "offscreen" : "dummy";
        started = StartWith(driver, &message);
        if (!started && std::strcmp(driver, "offscreen") == 0) {
            started = StartWith("dummy", &message);
        }
    }
    if (!started) {
        if (error) {
            *error = "SDL video: " + message;
        }
        return false;
    }
    ++gStarts;
    return true;
}

void StopVideo()
{
    if (gStarts == 0) {
        return;
    }
    if (--gStarts == 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_Quit();
    }
}

bool IsVideoStarted()
{
    return gStarts > 0;
}

bool IsHeadlessVideo()
{
    std::string name = GetVideoDriverName();
    return name == "offscreen" || name == "dummy";
}

std::string GetVideoDriverName()
{
    const char* name = gStarts > 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

} // namespace host::uikit
