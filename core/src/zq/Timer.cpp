// Frame timers and their timed waits.
#include "zq/Timer.h"

#include <sys/time.h>

#include <algorithm>
#include <ctime>

namespace zq {

int32_t Timer::Update()
{
    const uint64_t now = GetTicks();
    // 32-bit wrap-around difference: a clock that went back gives a negative raw delta.
    const auto raw = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(mLastTicks));
    const int32_t delta = std::min(std::max(mMinDelta, raw), mMaxDelta);
    mDelta = delta;
    mLastTicks = now;

    // A negative delta (allowed only by a negative minimum) neither completes nor extends waits.
    const uint64_t elapsed = delta > 0 ? static_cast<uint64_t>(delta) : 0;
    for (size_t i = mWaits.size(); i-- > 0;) {
        auto& wait = mWaits[i];
        if (wait.first > elapsed) {
            wait.first -= elapsed;
            continue;
        }
        Ref<FutureBase> future = std::move(wait.second);
        mWaits.erase(mWaits.begin() + static_cast<std::ptrdiff_t>(i));
        future->SetSucceeded(nullptr);
    }
    return delta;
}

Ref<EmptyFuture> Timer::AddWait(uint64_t ticks)
{
    Ref<EmptyFuture> future(new EmptyFuture);
    mWaits.emplace_back(ticks, Ref<FutureBase>(future.Get()));
    return future;
}

// SEAM(platform): the platform object's clocks are arriving on another branch; these read
// the same system clocks until then.
uint64_t GameTimer::GetWallClockMs()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec) / 1000u;
}

uint64_t PerformanceTimer::GetPerfTicks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t PerformanceTimer::GetPerfFrequency()
{
    return 1000000000u;
}

GameTimer::GameTimer(Clock clock) : mClock(clock ? std::move(clock) : Clock(&GameTimer::GetWallClockMs))
{
    StartClock();
}

PerformanceTimer::PerformanceTimer(Clock clock, uint64_t ticksPerSecond)
    : mClock(clock ? std::move(clock) : Clock(&PerformanceTimer::GetPerfTicks)),
      mTicksPerSecond(ticksPerSecond != 0 ? ticksPerSecond : GetPerfFrequency())
{
    StartClock();
}

} // namespace zq
