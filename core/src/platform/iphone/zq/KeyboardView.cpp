// The platform's text-input view hooks.
#include "zq/KeyboardView.h"

namespace zq {

namespace {
// SEAM: the text field of the uikit stand-in is retained here once text input exists.
bool gHeld = false; // main thread
} // namespace

void KeyboardView::Init() {}

void KeyboardView::Release()
{
    gHeld = false;
}

bool KeyboardView::IsHeld()
{
    return gHeld;
}

} // namespace zq
