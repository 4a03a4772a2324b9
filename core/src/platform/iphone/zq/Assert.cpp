// The assertion hook: silent by design, with an optional diagnostic observer.
#include "zq/Assert.h"

#include <atomic>

namespace zq {

namespace {
std::atomic<AssertObserver> gObserver{nullptr};
}

int Assert(int condition, const char* expression, const char* file, int line)
{
    if (!condition) {
        if (AssertObserver observer = gObserver.load(std::memory_order_acquire)) {
            observer(expression, file, line);
        }
    }
    return condition;
}

void SetAssertObserver(AssertObserver observer)
{
    gObserver.store(observer, std::memory_order_release);
}

} // namespace zq
