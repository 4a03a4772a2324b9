// The spin locks' out-of-line paths: the sleeping back-off, the misuse report and the thread identifier.
#include "zq/AtomicLock.h"

#include "zq/Assert.h"
#include "zq/IThread.h"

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
    IThread::Sleep(0.001f);
}

bool CanSpin()
{
    static const bool sCanSpin = sysconf(_SC_NPROCESSORS_ONLN) > 1;
    return sCanSpin;
}

void ReportForeignUnlock()
{
    Assert(0, "RecursiveAtomicLock::Unlock by its owner", __FILE__, __LINE__);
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

} // namespace zq
