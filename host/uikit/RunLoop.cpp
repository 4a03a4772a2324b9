// The main thread's run loop: passes over posted work, the event source, timers and display links, and the sleep
// between them.
#include "uikit/RunLoop.h"

#include "uikit/DisplayLink.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

namespace host::uikit {

namespace {

std::atomic<MainRunLoop*> gCurrent{nullptr};

double MonotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr double kForever = std::numeric_limits<double>::infinity();

} // namespace

MainRunLoop::MainRunLoop() : mMainThread(std::this_thread::get_id())
{
    mpPrevious = gCurrent.exchange(this);
}

MainRunLoop::~MainRunLoop()
{
    // Nobody will serve them any more.
    RefuseWaits();
    {
        std::lock_guard lock(mLock);
        for (DisplayLink* link : mLinks) {
            link->mpLoop = nullptr;
        }
        mLinks.clear();
    }
    MainRunLoop* self = this;
    gCurrent.compare_exchange_strong(self, mpPrevious);
}

MainRunLoop* MainRunLoop::Current()
{
    return gCurrent.load();
}

void MainRunLoop::BindToCurrentThread()
{
    std::lock_guard lock(mLock);
    mMainThread = std::this_thread::get_id();
}

bool MainRunLoop::IsMainThread() const
{
    std::lock_guard lock(mLock);
    return mMainThread == std::this_thread::get_id();
}

double MainRunLoop::NowLocked() const
{
    return mManualClock ? mManualNow : MonotonicSeconds();
}

double MainRunLoop::Now() const
{
    std::lock_guard lock(mLock);
    return NowLocked();
}

void MainRunLoop::UseManualClock(double start)
{
    std::lock_guard lock(mLock);
    mManualClock = true;
    mManualNow = start;
}

void MainRunLoop::AdvanceClock(double seconds)
{
    {
        std::lock_guard lock(mLock);
        if (mManualClock && seconds > 0.0) {
            mManualNow += seconds;
        }
    }
    Wake();
}

void MainRunLoop::SetUnpaced(bool unpaced)
{
    {
        std::lock_guard lock(mLock);
        mUnpaced = unpaced;
    }
    Wake();
}

bool MainRunLoop::IsUnpaced() const
{
    std::lock_guard lock(mLock);
    return mUnpaced;
}

void MainRunLoop::RequestTick(DisplayLink& link)
{
    bool wake = false;
    {
        std::lock_guard lock(mLock);
        if (std::find(mLinks.begin(), mLinks.end(), &link) == mLinks.end()) {
            return;
        }
        link.mTickRequested = true;
        wake = mUnpaced;
        mWakeRequested |= wake;
    }
    if (wake) {
        mWake.notify_all();
    }
}

bool MainRunLoop::FiresUnpacedLocked(const DisplayLink& link) const
{
    return !link.mTicksOnRequest || link.mTickRequested;
}

void MainRunLoop::SetEventSource(std::function<void()> pump, double pollSeconds)
{
    mEventSource = std::move(pump);
    mPollSeconds = std::max(pollSeconds, 0.0005);
}

void MainRunLoop::Wake()
{
    {
        std::lock_guard lock(mLock);
        mWakeRequested = true;
    }
    mWake.notify_all();
}

void MainRunLoop::Stop()
{
    {
        std::lock_guard lock(mLock);
        mStop = true;
        mWakeRequested = true;
    }
    mWake.notify_all();
}

bool MainRunLoop::IsStopRequested() const
{
    std::lock_guard lock(mLock);
    return mStop;
}

void MainRunLoop::Post(std::function<void()> work)
{
    {
        std::lock_guard lock(mLock);
        mQueue.push_back(std::move(work));
        mWakeRequested = true;
    }
    mWake.notify_all();
}

bool MainRunLoop::PerformAndWait(std::function<void()> work)
{
    return Wait(std::move(work), true);
}

bool MainRunLoop::WaitUntilServed(std::function<void()> work)
{
    return Wait(std::move(work), false);
}

bool MainRunLoop::Wait(std::function<void()> work, bool nextPass)
{
    if (IsMainThread()) {
        work();
        return true;
    }
    auto request = std::make_shared<WaitRequest>();
    request->work = std::move(work);
    bool wake = false;
    {
        std::lock_guard lock(mLock);
        if (mRefusingWaits) {
            return false;
        }
        mWaiting.push_back(request);
        if (nextPass) {
            mQueue.push_back([this, request] { Serve(request); });
            mWakeRequested = true;
        } else {
            // Display-link callbacks serve these: a link ticking on request must tick for it.
            for (DisplayLink* link : mLinks) {
                if (link->mTicksOnRequest) {
                    link->mTickRequested = true;
                    mWakeRequested |= mUnpaced;
                }
            }
        }
        wake = mWakeRequested;
    }
    if (wake) {
        mWake.notify_all();
    }
    std::unique_lock lock(mLock);
    mWaitDone.wait(lock, [&] { return request->done || request->refused; });
    return request->done;
}

bool MainRunLoop::Serve(const std::shared_ptr<WaitRequest>& request)
{
    std::function<void()> work;
    {
        std::lock_guard lock(mLock);
        auto it = std::find(mWaiting.begin(), mWaiting.end(), request);
        if (it == mWaiting.end()) {
            return false; // served by ServeWaits already, or refused
        }
        mWaiting.erase(it);
        work = std::move(request->work);
    }
    work();
    {
        std::lock_guard lock(mLock);
        request->done = true;
    }
    mWaitDone.notify_all();
    return true;
}

int MainRunLoop::ServeWaits()
{
    int ran = 0;
    for (;;) {
        std::shared_ptr<WaitRequest> next;
        {
            std::lock_guard lock(mLock);
            if (mWaiting.empty()) {
                return ran;
            }
            next = mWaiting.front();
        }
        ran += Serve(next) ? 1 : 0;
    }
}

void MainRunLoop::RefuseWaits()
{
    {
        std::lock_guard lock(mLock);
        mRefusingWaits = true;
        for (const auto& request : mWaiting) {
            request->refused = true;
        }
        mWaiting.clear();
    }
    mWaitDone.notify_all();
}

bool MainRunLoop::IsRefusingWaits() const
{
    std::lock_guard lock(mLock);
    return mRefusingWaits;
}

size_t MainRunLoop::GetWaitingCount() const
{
    std::lock_guard lock(mLock);
    return mWaiting.size();
}

TimerId MainRunLoop::AddTimer(double seconds, bool repeats, std::function<void()> fire)
{
    TimerId id;
    {
        std::lock_guard lock(mLock);
        id = mNextTimerId++;
        double interval = std::max(std::isfinite(seconds) ? seconds : 0.0, repeats ? 1e-4 : 0.0);
        mTimers[id] = Timer{NowLocked() + interval, interval, repeats, std::move(fire)};
        mWakeRequested = true;
    }
    mWake.notify_all();
    return id;
}

void MainRunLoop::InvalidateTimer(TimerId id)
{
    std::lock_guard lock(mLock);
    mTimers.erase(id);
}

bool MainRunLoop::IsTimerValid(TimerId id) const
{
    std::lock_guard lock(mLock);
    return mTimers.count(id) != 0;
}

void MainRunLoop::AddDisplayLink(DisplayLink* link)
{
    {
        std::lock_guard lock(mLock);
        if (std::find(mLinks.begin(), mLinks.end(), link) == mLinks.end()) {
            mLinks.push_back(link);
        }
        double period = link->mFrameInterval / link->mRefreshRate;
        link->mGridStart = NowLocked();
        link->mNextFire = link->mGridStart + period;
        mWakeRequested = true;
    }
    mWake.notify_all();
}

void MainRunLoop::RemoveDisplayLink(DisplayLink* link)
{
    std::lock_guard lock(mLock);
    mLinks.erase(std::remove(mLinks.begin(), mLinks.end(), link), mLinks.end());
}

double MainRunLoop::NextDeadlineLocked() const
{
    double deadline = kForever;
    for (const auto& [id, timer] : mTimers) {
        deadline = std::min(deadline, timer.fireTime);
    }
    for (const DisplayLink* link : mLinks) {
        if (link->mPaused.load()) {
            continue;
        }
        if (!mUnpaced) {
            deadline = std::min(deadline, link->mNextFire);
        } else if (FiresUnpacedLocked(*link)) {
            deadline = -kForever;
        }
    }
    return deadline;
}

int MainRunLoop::RunPass()
{
    std::optional<PassScratch> nested;
    PassScratch& scratch = mPassDepth == 0 ? mScratch : nested.emplace();
    struct Depth
    {
        int& depth;
        PassScratch& scratch;
        explicit Depth(int& d, PassScratch& s) : depth(d), scratch(s) { ++depth; }
        ~Depth()
        {
            --depth;
            // Cleared, not freed: the storage serves the next pass (and the queue after a swap).
            scratch.batch.clear();
            scratch.dueTimers.clear();
            scratch.dueLinks.clear();
        }
    } depth(mPassDepth, scratch);

    int ran = 0;
    std::deque<std::function<void()>>& batch = scratch.batch;
    {
        std::lock_guard lock(mLock);
        batch.swap(mQueue);
        mWakeRequested = false;
    }
    for (auto& work : batch) {
        work();
        ++ran;
    }
    if (mEventSource) {
        mEventSource();
    }

    std::vector<TimerId>& dueTimers = scratch.dueTimers;
    {
        std::lock_guard lock(mLock);
        double now = NowLocked();
        for (const auto& [id, timer] : mTimers) {
            if (timer.fireTime <= now) {
                dueTimers.push_back(id);
            }
        }
    }
    for (TimerId id : dueTimers) {
        std::function<void()> fire;
        {
            // A callback earlier in this pass may have invalidated this timer.
            std::lock_guard lock(mLock);
            auto it = mTimers.find(id);
            if (it == mTimers.end()) {
                continue;
            }
            Timer& timer = it->second;
            if (timer.repeats) {
                fire = timer.fire;
                double now = NowLocked();
                double behind = std::floor((now - timer.fireTime) / timer.interval);
                timer.fireTime += timer.interval * (std::max(behind, 0.0) + 1.0);
            } else {
                fire = std::move(timer.fire);
                mTimers.erase(it);
            }
        }
        fire();
        ++ran;
    }

    std::vector<DisplayLink*>& dueLinks = scratch.dueLinks;
    {
        std::lock_guard lock(mLock);
        double now = NowLocked();
        for (DisplayLink* link : mLinks) {
            if (!link->mPaused.load() && (mUnpaced ? FiresUnpacedLocked(*link) : link->mNextFire <= now)) {
                dueLinks.push_back(link);
            }
        }
    }
    for (DisplayLink* link : dueLinks) {
        {
            // Earlier callbacks of this pass may have removed or paused it.
            std::lock_guard lock(mLock);
            if (std::find(mLinks.begin(), mLinks.end(), link) == mLinks.end() || link->mPaused.load()) {
                continue;
            }
            double now = NowLocked();
            if (mUnpaced) {
                if (!FiresUnpacedLocked(*link)) {
                    continue;
                }
                link->mTimestamp = now;
            } else {
                if (link->mNextFire > now) {
                    continue;
                }
                double period = link->mFrameInterval / link->mRefreshRate;
                double k = std::floor((now - link->mGridStart) / period);
                link->mTimestamp = link->mGridStart + k * period;
                link->mNextFire = link->mTimestamp + period;
            }
            ++link->mTicks;
            link->mTickRequested = false;
        }
        link->mCallback(*link);
        ++ran;
    }
    return ran;
}

int MainRunLoop::RunOnce(double maxWaitSeconds)
{
    int ran = RunPass();
    if (ran > 0 || maxWaitSeconds <= 0.0) {
        return ran;
    }
    {
        std::unique_lock lock(mLock);
        double now = NowLocked();
        double deadline = NextDeadlineLocked();
        double wait =
            mManualClock ? (deadline <= now ? 0.0 : maxWaitSeconds) : std::min(deadline - now, maxWaitSeconds);
        if (mEventSource) {
            wait = std::min(wait, mPollSeconds);
        }
        if (wait > 0.0 && !mWakeRequested && !mStop) {
            mWake.wait_for(lock, std::chrono::duration<double>(wait), [&] { return mWakeRequested || mStop; });
        }
    }
    return ran + RunPass();
}

void MainRunLoop::Run()
{
    BindToCurrentThread();
    for (;;) {
        RunOnce(3600.0);
        std::lock_guard lock(mLock);
        if (mStop) {
            mStop = false;
            return;
        }
    }
}

bool MainRunLoop::RunUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    double end = MonotonicSeconds() + timeoutSeconds;
    while (!done()) {
        double left = end - MonotonicSeconds();
        if (left <= 0.0) {
            return done();
        }
        RunOnce(std::min(left, 0.05));
    }
    return true;
}

} // namespace host::uikit
