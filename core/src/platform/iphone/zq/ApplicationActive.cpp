// The process-wide application-active flag.
#include "zq/ApplicationActive.h"

#include <atomic>

namespace zq {

namespace {
// Written on the main thread; atomic so tests and diagnostics may read it elsewhere.
std::atomic<bool> gApplicationActive{false};
} // namespace

bool IsApplicationActive()
{
    return gApplicationActive.load(std::memory_order_relaxed);
}

void SetApplicationActive(bool active)
{
    gApplicationActive.store(active, std::memory_order_relaxed);
}

} // namespace zq
