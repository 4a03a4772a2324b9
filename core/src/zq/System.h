// The engine's start-up and shutdown sequence.
#pragma once

#include "zq/RefCounted.h"
#include "zq/future/Event.h"

#include <functional>
#include <string_view>

namespace zq {

// Main thread, once, before anything else of the engine: raises the open-file limit and
// brings the engine services up in their fixed order.
void SystemInit();
// Main thread, right after SystemInit: the application configuration's defaults, the
// platform object and its device information.
void SystemSetup();
// Main thread, when the application terminates: raises the shutdown event with false,
// tears the services down, shuts down every shutdown item newest first, tears down the
// rest and raises the event with true.
void SystemShutdown();

// Raised twice per shutdown, first with false, then with true. Made on first use and
// released at process exit; the engine itself does not subscribe.
const Ref<thalo::EventBase<bool>>& GetShutdownEvent();

// Sets the soft open-file limit to 1024, keeping the hard limit, and writes one line to
// standard error saying whether it worked. Never stops start-up.
void RaiseOpenFileLimit();

// Told the name of each step just before SystemInit, SystemSetup or SystemShutdown runs
// it ("init: debug menu", "shutdown: asset manager", ...). For logs and tests; main thread.
using SystemPhaseObserver = std::function<void(std::string_view phase)>;
void SetSystemPhaseObserver(SystemPhaseObserver observer);

} // namespace zq
