// The platform's text-input view: the start-up hook and its release at shutdown.
#pragma once

namespace zq {

class KeyboardView
{
public:
    // Start-up hook; the view is made when text input first needs it, so nothing happens here.
    static void Init();
    // Drops the retained view and the platform's references to it; harmless when none is held.
    static void Release();
    static bool IsHeld();
};

} // namespace zq
