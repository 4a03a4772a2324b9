// The debug graph window's subscription to the debug GUI's per-frame window event.
#pragma once

namespace zq::debug {

class DebugGraph
{
public:
    // Subscribes the window to the debug GUI's window event. The debug GUI does not exist
    // yet, so there is nothing to subscribe to; the call only records that start-up asked.
    static void Init();
    static bool IsInitialised();
};

} // namespace zq::debug
