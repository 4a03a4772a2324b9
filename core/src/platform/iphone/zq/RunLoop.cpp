// Frame pacers: on which thread and at what pace the application's frames run.
#include "zq/RunLoop.h"

#include "zq/IThread.h"
#include "zq/Platform.h"
#include "zq/vireo/ThreadMode.h"

#include "uikit/DisplayLink.h"
#include "uikit/RunLoop.h"

#include <chrono>

namespace zq {

namespace {

std::atomic<IRunLoop*> sCurrent{nullptr};
std::atomic<int> sRunLoopKind{static_cast<int>(RunLoopKind::ThreadedDisplayLink)};

std::mutex sDriverMutex;
FrameDriver sDriver;

FrameDriver CurrentDriver()
{
    std::lock_guard lock(sDriverMutex);
    FrameDriver driver = sDriver;
    if (!driver.initThread) {
        driver.initThread = [] { vireo::InitPlatformThread([] { return true; }); };
    }
    if (!driver.frameTick) {
        driver.frameTick = [] { vireo::FrameTick(); };
    }
    return driver;
}

void NotifyBlockingWait(bool begin)
{
    Platform::Get().NotifyDelegates(begin ? &IPlatformDelegate::BeginBlockingWait
                                          : &IPlatformDelegate::EndBlockingWait);
}

} // namespace

IRunLoop* IRunLoop::Get()
{
    return sCurrent.load();
}

void SetFrameDriver(FrameDriver driver)
{
    std::lock_guard lock(sDriverMutex);
    sDriver = std::move(driver);
}

void ResetFrameDriver()
{
    SetFrameDriver({});
}

void SetRunLoopKindSetting(int kind)
{
    sRunLoopKind = kind;
}
int GetRunLoopKindSetting()
{
    return sRunLoopKind.load();
}

std::unique_ptr<IRunLoop> CreateRunLoop()
{
    std::unique_ptr<IRunLoop> loop;
    // On the device the display-link class always exists; here a link needs a main run loop.
    host::uikit::MainRunLoop* mainLoop = host::uikit::MainRunLoop::Current();
    int kind = sRunLoopKind.load();
    if (mainLoop && kind == static_cast<int>(RunLoopKind::DisplayLink)) {
        loop = std::make_unique<DisplayLinkRunLoop>(*mainLoop);
    } else if (mainLoop && kind == static_cast<int>(RunLoopKind::ThreadedDisplayLink)) {
        loop = std::make_unique<ThreadedDisplayLinkRunLoop>(*mainLoop);
    } else {
        loop = std::make_unique<ThreadedRunLoop>();
    }
    sCurrent = loop.get();
    return loop;
}

// ---- ThreadedDisplayLinkRunLoop ----

ThreadedDisplayLinkRunLoop::ThreadedDisplayLinkRunLoop(host::uikit::MainRunLoop& mainLoop) : mMainLoop(mainLoop)
{
    mpLink =
        std::make_unique<host::uikit::DisplayLink>([this](host::uikit::DisplayLink& link) { OnDisplayLink(link); });
    mpLink->SetFrameInterval(2);
    mpLink->SetPaused(true);
    // Unpaced, the link fires when the loop thread asks for a frame, not on every main-loop pass:
    // the main thread sleeps while a frame runs instead of spinning.
    mpLink->SetTicksOnRequest(true);
    mpLink->AddToRunLoop(mainLoop);
}

ThreadedDisplayLinkRunLoop::~ThreadedDisplayLinkRunLoop()
{
    Stop();
    if (mThread.joinable()) {
        if (std::this_thread::get_id() == mThread.get_id()) {
            mThread.detach();
        } else {
            JoinServingRequests();
        }
    }
    mpLink->Invalidate();
    if (sCurrent.load() == this) {
        sCurrent = nullptr;
    }
}

void ThreadedDisplayLinkRunLoop::JoinServingRequests()
{
    // The paused link no longer paces the thread, and the main loop may not run another pass
    // before the thread ends: its requests are served (or refused) here.
    while (!mThreadDone.load()) {
        ServeMainThreadRequests();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    mThread.join();
}

void ThreadedDisplayLinkRunLoop::Start()
{
    if (!mRunning.load()) {
        if (mThread.joinable()) {
            // The previous thread saw running cleared; let it end before a new one begins.
            JoinServingRequests();
        }
        mThreadDone = false;
        mRunning = true;
        mThread = std::thread([this] { LoopThread(); });
    }
    mpLink->SetPaused(false);
    mMainLoop.RequestTick(*mpLink);
    mTargetPaused = false;
}

void ThreadedDisplayLinkRunLoop::Stop()
{
    if (mRunning.exchange(false)) {
        mPresentMonitor.SetCondition(0);
        mpLink->SetPaused(true);
        mTargetPaused = true;
    }
}

void ThreadedDisplayLinkRunLoop::StopAndWait()
{
    Stop();
    if (mThread.joinable() && std::this_thread::get_id() != mThread.get_id()) {
        JoinServingRequests();
    }
}

bool ThreadedDisplayLinkRunLoop::IsLoopThread() const
{
    return mLoopThreadId.load() == std::this_thread::get_id();
}

bool ThreadedDisplayLinkRunLoop::RunOnMainThread(const std::function<void()>& fn)
{
    return mMainLoop.WaitUntilServed(fn);
}

void ThreadedDisplayLinkRunLoop::ServeMainThreadRequests()
{
    mMainLoop.ServeWaits();
}

void ThreadedDisplayLinkRunLoop::OnDisplayLink(host::uikit::DisplayLink& link)
{
    mTimestamp = link.GetTimestamp();
    // The tick both releases the next frame and serves what the loop thread waits for, so a
    // thread released from its request finds exactly this tick's frame waiting.
    mPresentMonitor.SetCondition(0);
    ServeMainThreadRequests();
}

void ThreadedDisplayLinkRunLoop::LoopThread()
{
    mLoopThreadId = std::this_thread::get_id();
    FrameDriver driver = CurrentDriver();
    driver.initThread();
    while (mRunning.load()) {
        mWaitingForTick.store(true);
        mMainLoop.RequestTick(*mpLink);
        NotifyBlockingWait(true);
        mPresentMonitor.WaitAndSet(0, 1);
        NotifyBlockingWait(false);
        mWaitingForTick.store(false);
        driver.frameTick();
    }
    mLoopThreadId = std::thread::id();
    mThreadDone = true;
}

// ---- DisplayLinkRunLoop ----

DisplayLinkRunLoop::DisplayLinkRunLoop(host::uikit::MainRunLoop& mainLoop) : mLoopThreadId(std::this_thread::get_id())
{
    CurrentDriver().initThread();
    mpLink = std::make_unique<host::uikit::DisplayLink>([this](host::uikit::DisplayLink& link) {
        mTimestamp = link.GetTimestamp();
        if (!mTargetPaused.load()) {
            CurrentDriver().frameTick();
        }
    });
    mpLink->SetFrameInterval(2);
    mpLink->SetPaused(true);
    mpLink->AddToRunLoop(mainLoop);
}

DisplayLinkRunLoop::~DisplayLinkRunLoop()
{
    mpLink->Invalidate();
    if (sCurrent.load() == this) {
        sCurrent = nullptr;
    }
}

void DisplayLinkRunLoop::Start()
{
    mpLink->SetPaused(false);
    mTargetPaused = false;
}

void DisplayLinkRunLoop::Stop()
{
    mpLink->SetPaused(true);
    mTargetPaused = true;
}

// ---- ThreadedRunLoop ----

ThreadedRunLoop::~ThreadedRunLoop()
{
    StopAndWait();
    std::lock_guard lock(mMutex);
    if (mThread.joinable()) {
        mThread.detach(); // destroyed from its own frame; the thread ends after that frame
    }
    if (sCurrent.load() == this) {
        sCurrent = nullptr;
    }
}

void ThreadedRunLoop::Start()
{
    std::thread ending;
    {
        std::lock_guard lock(mMutex);
        if (mRunning) {
            return;
        }
        // A Stop without waiting may have left the previous thread ending; it needs the mutex to end.
        ending = std::move(mThread);
    }
    if (ending.joinable()) {
        ending.join();
    }
    std::lock_guard lock(mMutex);
    if (mRunning) {
        return;
    }
    mRunning = true;
    mFinished = false;
    mThread = std::thread([this] { LoopThread(); });
}

void ThreadedRunLoop::Stop()
{
    std::lock_guard lock(mMutex);
    mRunning = false;
}

void ThreadedRunLoop::StopAndWait()
{
    std::thread thread;
    {
        std::lock_guard lock(mMutex);
        mRunning = false;
        if (IsLoopThread() || !mThread.joinable()) {
            return;
        }
        thread = std::move(mThread);
    }
    thread.join();
}

bool ThreadedRunLoop::IsLoopThread() const
{
    return mLoopThreadId.load() == std::this_thread::get_id();
}

void ThreadedRunLoop::LoopThread()
{
    mLoopThreadId = std::this_thread::get_id();
    FrameDriver driver = CurrentDriver();
    driver.initThread();
    std::unique_lock lock(mMutex);
    while (mRunning) {
        lock.unlock();
        driver.frameTick();
        lock.lock();
    }
    mFinished = true;
    mLoopThreadId = std::thread::id();
}

} // namespace zq
