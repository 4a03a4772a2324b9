// Queues the platform's notifications so that a threaded application handles them between its frames.
#pragma once

#include <atomic>

#include "zq/IPlatformDelegate.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace zq {

// Sits between the platform and the application's own delegate half. Calls the application must
// see on the calling thread (the life-cycle halves it synchronises with, the frame, the remote
// payload, the blocking-wait pair) pass through at once; the rest are queued while buffering and
// replayed by Flush on the frame thread, strictly in queueing order. Without buffering every call
// reaches the target at once. Enqueue may run on any thread; handlers always run with the lock
// released, so they may raise further platform calls.
class BufferedPlatformDelegate : public IPlatformDelegate
{
public:
    // The record kinds, also the replay table.
    enum Kind : int32_t
    {
        kCreate = 0,
        kDestroy = 1,
        kActivate = 2,
        kDeactivate = 3,
        kEnterBackground = 4,
        kEnterForeground = 5,
        kMemoryWarning = 6,
        kOrientationChanged = 7,
        kMusicPlayerStateChanged = 8,
        kDeviceTokenChanged = 9,
        kLocalNotification = 10,
        kOpenURL = 11,
        kTextMessage = 12,
        kFocusGained = 13,
        kFocusLost = 14,
        kStateChangedTrue = 15,
        kStateChangedFalse = 16,
    };

    // target: the wrapped delegate, not owned; it must outlive this object. Does not register
    // with the platform.
    explicit BufferedPlatformDelegate(IPlatformDelegate* target) : mpTarget(target) {}
    BufferedPlatformDelegate(const BufferedPlatformDelegate&) = delete;
    BufferedPlatformDelegate& operator=(const BufferedPlatformDelegate&) = delete;

    // Switching buffering off first replays everything queued, so nothing is lost.
    void SetBuffering(bool buffering);
    bool IsBuffering();
    // Replays the queue on the calling thread, including records queued by the handlers it runs.
    void Flush();
    // Records waiting for the next Flush.
    size_t GetQueuedCount();
    // Closed: OnFrame and the blocking-wait notifications are dropped instead of reaching the
    // target. A target that starts its frame thread inside its own constructor keeps them closed
    // until it is fully constructed. Open by default.
    void SetFrameCallsOpen(bool open) { mFrameCallsOpen.store(open); }

    void OnCreate() override { Enqueue(kCreate); }
    void OnDestroy() override;
    void OnActivate() override { mpTarget->PlatformDidBecomeActive(); }
    void OnDeactivate() override { mpTarget->PlatformWillResignActive(); }
    void OnEnterBackground() override { mpTarget->PlatformDidEnterBackground(); }
    void OnEnterForeground() override { mpTarget->PlatformWillEnterForeground(); }
    void OnMemoryWarning() override { Enqueue(kMemoryWarning); }
    void OnOrientationChanged() override { Enqueue(kOrientationChanged); }
    void OnMusicPlayerStateChanged() override { Enqueue(kMusicPlayerStateChanged); }
    void OnDeviceTokenChanged() override { Enqueue(kDeviceTokenChanged); }
    void OnFrame() override
    {
        if (mFrameCallsOpen.load())
            mpTarget->OnFrame();
    }
    void OnLocalNotification(const quarrostl::string& name) override { Enqueue(kLocalNotification, name); }
    void OnRemoteNotification(const host::foundation::Dictionary* userInfo) override
    {
        mpTarget->OnRemoteNotification(userInfo);
    }
    void OnTextMessage(const quarrostl::string& text) override { Enqueue(kTextMessage, text); }
    void OnOpenURL(const quarrostl::string& url) override { Enqueue(kOpenURL, url); }
    void BeginBlockingWait() override
    {
        if (mFrameCallsOpen.load())
            mpTarget->BeginBlockingWait();
    }
    void EndBlockingWait() override
    {
        if (mFrameCallsOpen.load())
            mpTarget->EndBlockingWait();
    }
    void OnFocusLost() override { Enqueue(kFocusLost); }
    void OnFocusGained() override { Enqueue(kFocusGained); }
    void OnStateChanged(bool state) override { Enqueue(state ? kStateChangedTrue : kStateChangedFalse); }

private:
    struct Record
    {
        int32_t kind = -1;
        quarrostl::string text; // empty unless the kind carries text
    };

    void Enqueue(int32_t kind, const quarrostl::string& text = quarrostl::string());
    void Replay(const Record& record);

    IPlatformDelegate* mpTarget;
    std::atomic<bool> mFrameCallsOpen{true};
    std::deque<Record> mQueue; // grows in blocks, so a steady stream does not allocate per record
    bool mBuffering = false;
    std::recursive_mutex mMutex; // guards mQueue and mBuffering
};

} // namespace zq
