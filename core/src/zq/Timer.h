// Frame timers: the delta between two updates on one clock, and waits that complete after a number of ticks.
#pragma once

#include "zq/RefCounted.h"
#include "zq/future/FutureQueue.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zq {

// Used by one thread (the game timer by the frame thread); no lock.
class Timer
{
public:
    Timer() = default;
    // Releases the pending waits' futures without completing them.
    virtual ~Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    virtual uint64_t GetTicks() = 0;
    virtual float GetTicksPerSecond() = 0;

    // Reads the clock, stores the clamped delta since the last update and counts the waits
    // down by it, completing ("Success", no queue) those it reaches. Returns the delta.
    int32_t Update();

    int32_t GetDelta() const { return mDelta; }
    float GetDeltaSeconds() { return static_cast<float>(mDelta) / GetTicksPerSecond(); }
    uint64_t GetLastTicks() const { return mLastTicks; }

    void SetMinDelta(int32_t ticks) { mMinDelta = ticks; }
    void SetMaxDelta(int32_t ticks) { mMaxDelta = ticks; }
    int32_t GetMinDelta() const { return mMinDelta; }
    int32_t GetMaxDelta() const { return mMaxDelta; }

    // A future that Update completes once `ticks` more ticks of deltas have passed (0: the
    // next update). Poll IsFinished, or attach a callback that finishing runs at once.
    Ref<EmptyFuture> AddWait(uint64_t ticks);
    size_t GetWaitCount() const { return mWaits.size(); }
    // The remaining ticks of the wait at index (tests, diagnostics).
    uint64_t GetWaitRemaining(size_t index) const { return mWaits[index].first; }

protected:
    // Subclasses call it once their clock can be read.
    void StartClock() { mLastTicks = GetTicks(); }

private:
    uint64_t mLastTicks = 0;
    int32_t mDelta = 0;
    int32_t mMinDelta = 0;
    int32_t mMaxDelta = 0x7FFFFFFF;
    std::vector<std::pair<uint64_t, Ref<FutureBase>>> mWaits;
};

// Milliseconds of the wall clock; the application's game timer.
class GameTimer : public Timer
{
public:
    using Clock = std::function<uint64_t()>;
    // An empty clock reads the platform's wall clock in milliseconds.
    explicit GameTimer(Clock clock = {});
    uint64_t GetTicks() override { return mClock(); }
    float GetTicksPerSecond() override { return 1000.0f; }

    // The platform's wall clock in milliseconds.
    static uint64_t GetWallClockMs();

private:
    Clock mClock;
};

// The high-resolution tick counter, for short intervals.
class PerformanceTimer : public Timer
{
public:
    using Clock = std::function<uint64_t()>;
    // An empty clock reads the platform's monotonic tick counter; a frequency of 0 is the
    // platform counter's.
    explicit PerformanceTimer(Clock clock = {}, uint64_t ticksPerSecond = 0);
    uint64_t GetTicks() override { return mClock(); }
    float GetTicksPerSecond() override { return static_cast<float>(mTicksPerSecond); }

    static uint64_t GetPerfTicks();
    static uint64_t GetPerfFrequency();

private:
    Clock mClock;
    uint64_t mTicksPerSecond;
};

} // namespace zq
