// The receivers of the platform's life-cycle, frame and notification calls.
#pragma once

#include "zq/stdc/basic_string.h"

namespace host::foundation {
class Dictionary;
}

namespace zq {

// Every member has an empty default, so a delegate overrides only what it needs. Calls arrive on
// the main thread (life cycle, notifications, URLs, rotation), on the frame-pacing thread
// (OnFrame), on the frame thread (OnRendererEndFrame) and on any thread that waits for the main
// thread (BeginBlockingWait, EndBlockingWait). The "Platform..." halves are the immediate halves
// the buffered delegate calls on the caller's thread.
class IPlatformDelegate
{
public:
    virtual ~IPlatformDelegate() = default;

    virtual void OnCreate() {}
    virtual void OnDestroy() {}
    virtual void PlatformWillTerminate() {}
    virtual void OnActivate() {}
    virtual void PlatformDidBecomeActive() {}
    virtual void OnDeactivate() {}
    virtual void PlatformWillResignActive() {}
    virtual void OnEnterBackground() {}
    virtual void PlatformDidEnterBackground() {}
    virtual void OnEnterForeground() {}
    virtual void PlatformWillEnterForeground() {}
    virtual void OnMemoryWarning() {}
    virtual void OnOrientationChanged() {}
    virtual void OnMusicPlayerStateChanged() {}
    virtual void OnDeviceTokenChanged() {}
    virtual void OnFrame() {}
    virtual void OnLocalNotification(const quarrostl::string& name) { (void)name; }
    // userInfo: the notification's payload, valid for the duration of the call.
    virtual void OnRemoteNotification(const host::foundation::Dictionary* userInfo) { (void)userInfo; }
    virtual void OnTextMessage(const quarrostl::string& text) { (void)text; }
    virtual void OnRendererEndFrame() {}
    virtual void OnOpenURL(const quarrostl::string& url) { (void)url; }
    virtual void BeginBlockingWait() {}
    virtual void EndBlockingWait() {}
    virtual void OnFocusLost() {}
    virtual void OnFocusGained() {}
    virtual void OnStateChanged(bool state) { (void)state; }
    virtual void MarkTerminating() {}
};

} // namespace zq
