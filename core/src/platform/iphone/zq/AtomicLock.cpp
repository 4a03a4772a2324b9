// The spin locks' out-of-line paths: the sleeping back-off, the owner check and the thread identifier.
#include "zq/AtomicLock.h"

#include "zq/Assert.h"
#include <time.h>

#include <pthread.h>
#include <unistd.h>

namespace zq {

namespace spin {

namespace {

std::atomic<uint64_t> gSleepSteps{0};

// A forked child's only thread has a new kernel identifier; forget the parent's.
void ForgetThreadIdInChild()
{
    tThreadId = 0;
}

const int gForkHandler = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);

} // namespace

void SleepStep()
{
    gSleepSteps.fetch_add(1, std::memory_order_relaxed);
    const timespec interval{0, 1000000};
    nanosleep(&interval, nullptr);
}

uint64_t GetSleepStepCount()
{
    return gSleepSteps.load(std::memory_order_relaxed);
}

uint32_t QueryThreadId()
{
    static_cast<void>(gForkHandler);
    return static_cast<uint32_t>(gettid());
}

} // namespace spin

void RecursiveAtomicLock::Unlock()
{
    const uint32_t me = spin::CurrentOwnerId();
    if (!ZQ_ASSERT(mOwner.load(std::memory_order_relaxed) == me && mDepth > 0)) {
        return;
    }
    if (--mDepth == 0) {
        uint32_t expected = me;
        mOwner.compare_exchange_strong(expected, 0, std::memory_order_release, std::memory_order_relaxed);
    }
}

} // namespace zq
