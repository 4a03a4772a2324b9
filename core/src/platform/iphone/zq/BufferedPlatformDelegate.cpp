// Queues the platform's notifications so that a threaded application handles them between its frames.
#include "zq/BufferedPlatformDelegate.h"

#include "zq/Platform.h"

#include <utility>

namespace zq {

void BufferedPlatformDelegate::SetBuffering(bool buffering)
{
    std::lock_guard lock(mMutex);
    if (!buffering) {
        Flush();
    }
    mBuffering = buffering;
}

bool BufferedPlatformDelegate::IsBuffering()
{
    std::lock_guard lock(mMutex);
    return mBuffering;
}

size_t BufferedPlatformDelegate::GetQueuedCount()
{
    std::lock_guard lock(mMutex);
    return mQueue.size();
}

void BufferedPlatformDelegate::Flush()
{
    for (;;) {
        Record record;
        {
            std::lock_guard lock(mMutex);
            if (mQueue.empty()) {
                return;
            }
            record = std::move(mQueue.front());
            mQueue.pop_front();
        }
        Replay(record);
    }
}

void BufferedPlatformDelegate::OnDestroy()
{
    bool buffering;
    {
        std::lock_guard lock(mMutex);
        buffering = mBuffering;
    }
    if (buffering) {
        // The frame thread owns the teardown; it only needs to hear that it is coming.
        mpTarget->PlatformWillTerminate();
    } else {
        mpTarget->MarkTerminating();
        mpTarget->OnDestroy();
    }
    Platform::Get().RemoveDelegate(this);
}

void BufferedPlatformDelegate::Enqueue(int32_t kind, const quarrostl::string& text)
{
    Record record{kind, text};
    {
        std::lock_guard lock(mMutex);
        if (mBuffering) {
            mQueue.push_back(std::move(record));
            return;
        }
    }
    Replay(record);
}

void BufferedPlatformDelegate::Replay(const Record& record)
{
    IPlatformDelegate& target = *mpTarget;
    switch (record.kind) {
    case kCreate:
        target.OnCreate();
        break;
    case kDestroy:
        target.OnDestroy();
        break;
    case kActivate:
        target.OnActivate();
        break;
    case kDeactivate:
        target.OnDeactivate();
        break;
    case kEnterBackground:
        target.OnEnterBackground();
        break;
    case kEnterForeground:
        target.OnEnterForeground();
        break;
    case kMemoryWarning:
        target.OnMemoryWarning();
        break;
    case kOrientationChanged:
        target.OnOrientationChanged();
        break;
    case kMusicPlayerStateChanged:
        target.OnMusicPlayerStateChanged();
        break;
    case kDeviceTokenChanged:
        target.OnDeviceTokenChanged();
        break;
    case kLocalNotification:
        target.OnLocalNotification(record.text);
        break;
    case kOpenURL:
        target.OnOpenURL(record.text);
        break;
    case kTextMessage:
        target.OnTextMessage(record.text);
        break;
    case kFocusGained:
        target.OnFocusGained();
        break;
    case kFocusLost:
        target.OnFocusLost();
        break;
    case kStateChangedTrue:
        target.OnStateChanged(true);
        break;
    case kStateChangedFalse:
        target.OnStateChanged(false);
        break;
    default:
        break; // unknown kinds are dropped
    }
}

} // namespace zq
