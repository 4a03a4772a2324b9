// Touches and key presses as views receive them.
#pragma once

#include "uikit/Geometry.h"

#include <cstdint>
#include <string>

namespace host::uikit {

enum class TouchPhase
{
    Began,
    Moved,
    Ended,
    Cancelled,
};

// One changed touch. Pointer ids are small and stable: a touch keeps its id from began to
// ended or cancelled; a new touch takes the smallest id no touch down holds (the mouse is one
// touch like a finger). Locations are in points, in the receiving view's coordinates.
struct Touch
{
    int32_t pointerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Point location;
    Point previousLocation;
    double timestamp = 0.0; // seconds on the run loop's clock
};

// A physical key. keyCode is SDL's key code (SDLK_*); text is what the key types, when any.
struct KeyPress
{
    int32_t keyCode = 0;
    int32_t scanCode = 0;
    uint16_t modifiers = 0;
    bool repeat = false;
};

} // namespace host::uikit
