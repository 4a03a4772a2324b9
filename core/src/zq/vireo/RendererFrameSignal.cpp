// The render side's frame signals and per-frame memory that asset teardown waits on.
#include "zq/vireo/RendererFrameSignal.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace zq::vireo {

namespace {

struct Subscription
{
    int32_t mId;
    RendererFrameSignal::RendererAction mAction;
    RendererFrameSignal::ActionHandler mHandler;
};

struct FrameState
{
    std::mutex mMutex;
    std::atomic<bool> mReady{false};
    std::atomic<int32_t> mRecording{1};
    std::atomic<int32_t> mHandedOver{-1}; // -1: none
    Arena mArenas[2] = {Arena("Renderer", "FrameArena0", 64 * 1024), Arena("Renderer", "FrameArena1", 64 * 1024)};
    int mRecordingArena = 0;
    std::vector<std::function<void()>> mShutdownCallbacks;
    std::vector<Subscription> mSubscriptions;
    int32_t mNextId = 1;
};

FrameState& State()
{
    static FrameState* state = new FrameState(); // outlives static teardown of its users
    return *state;
}

} // namespace

bool RendererFrameSignal::IsReady()
{
    return State().mReady.load(std::memory_order_acquire);
}

void RendererFrameSignal::SetReady(bool ready)
{
    State().mReady.store(ready, std::memory_order_release);
}

int32_t RendererFrameSignal::GetFrameNumber()
{
    return State().mRecording.load(std::memory_order_acquire);
}

bool RendererFrameSignal::IsFrameNumberPending(int32_t frameNumber)
{
    if (frameNumber == -1) {
        return false;
    }
    return frameNumber == State().mRecording.load(std::memory_order_acquire) ||
           frameNumber == State().mHandedOver.load(std::memory_order_acquire);
}

Arena& RendererFrameSignal::GetFrameArena()
{
    FrameState& s = State();
    std::lock_guard<std::mutex> hold(s.mMutex);
    return s.mArenas[s.mRecordingArena];
}

void RendererFrameSignal::AddShutdownCallback(std::function<void()> callback)
{
    FrameState& s = State();
    std::lock_guard<std::mutex> hold(s.mMutex);
    s.mShutdownCallbacks.push_back(std::move(callback));
}

void RendererFrameSignal::RunPendingCallbacks()
{
    std::vector<std::function<void()>> callbacks;
    {
        FrameState& s = State();
        std::lock_guard<std::mutex> hold(s.mMutex);
        callbacks.swap(s.mShutdownCallbacks);
    }
    for (auto& callback : callbacks) {
        callback();
    }
}

int32_t RendererFrameSignal::SubscribeAction(RendererAction action, ActionHandler handler)
{
    FrameState& s = State();
    std::lock_guard<std::mutex> hold(s.mMutex);
    const int32_t id = s.mNextId++;
    s.mSubscriptions.push_back({id, action, std::move(handler)});
    return id;
}

void RendererFrameSignal::UnsubscribeAction(int32_t id)
{
    FrameState& s = State();
    std::lock_guard<std::mutex> hold(s.mMutex);
    std::erase_if(s.mSubscriptions, [id](const Subscription& sub) { return sub.mId == id; });
}

void RendererFrameSignal::RaiseAction(RendererAction action)
{
    // Handlers run outside the lock on a copy, so they may subscribe, unsubscribe or take
    // locks of their own.
    std::vector<ActionHandler> handlers;
    {
        FrameState& s = State();
        std::lock_guard<std::mutex> hold(s.mMutex);
        for (const auto& sub : s.mSubscriptions) {
            if (sub.mAction == action) {
                handlers.push_back(sub.mHandler);
            }
        }
    }
    for (auto& handler : handlers) {
        handler(action);
    }
}

void RendererFrameSignal::SwapFrames()
{
    FrameState& s = State();
    std::lock_guard<std::mutex> hold(s.mMutex);
    s.mHandedOver.store(s.mRecording.load(), std::memory_order_release);
    s.mRecording.fetch_add(1, std::memory_order_acq_rel);
    s.mRecordingArena ^= 1;
}

void RendererFrameSignal::ExecuteFrame()
{
    FrameState& s = State();
    if (s.mHandedOver.load(std::memory_order_acquire) == -1) {
        return;
    }
    RaiseAction(RendererAction::ExecuteBegin);
    RaiseAction(RendererAction::ExecuteEnd);
    std::lock_guard<std::mutex> hold(s.mMutex);
    s.mArenas[s.mRecordingArena ^ 1].Reset();
    s.mHandedOver.store(-1, std::memory_order_release);
}

void RendererFrameSignal::Shutdown()
{
    RaiseAction(RendererAction::Shutdown);
    RunPendingCallbacks();
    FrameState& s = State();
    std::lock_guard<std::mutex> hold(s.mMutex);
    s.mHandedOver.store(-1, std::memory_order_release);
    s.mArenas[0].Reset();
    s.mArenas[1].Reset();
    s.mReady.store(false, std::memory_order_release);
}

} // namespace zq::vireo
