// Handing work to the main thread, where native view work must run.
#pragma once

#include <functional>

namespace zq {

// Runs work on the main thread without waiting: posted to the host's main run loop from other
// threads, at once on the main thread or when there is no main run loop.
void PostToMainThread(std::function<void()> work);

} // namespace zq
