// SDL video for the stand-ins: a real display when there is one, the offscreen driver when headless.
#pragma once

#include <string>

namespace host::uikit {

// Starts SDL's video and event subsystems (reference-counted: each successful StartVideo needs
// one StopVideo). Headless when asked or when neither DISPLAY nor WAYLAND_DISPLAY is set: the
// "offscreen" driver, or "dummy" when SDL lacks it; nothing then needs an X server. A display
// driver that fails to start falls back to headless. Main thread only.
// Failure: false with SDL's message when no driver starts.
bool StartVideo(bool headless, std::string* error);
void StopVideo();

bool IsVideoStarted();
// True when the running driver shows nothing (offscreen or dummy).
bool IsHeadlessVideo();
// SDL_GetCurrentVideoDriver(), or "" when video is not started.
std::string GetVideoDriverName();

} // namespace host::uikit
