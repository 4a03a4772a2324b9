// Frame timers and their timed waits.
#include "zq/Timer.h"

#include "zq/Platform.h"

#include <algorithm>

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

uint64_t GameTimer::GetWallClockMs()
{
    return static_cast<uint64_t>(Platform::Get().GetMilliseconds());
}

uint64_t PerformanceTimer::GetPerfTicks()
{
    return static_cast<uint64_t>(Platform::Get().GetTicks());
}

uint64_t PerformanceTimer::GetPerfFrequency()
{
    return static_cast<uint64_t>(Platform::Get().GetTicksPerSecond());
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
