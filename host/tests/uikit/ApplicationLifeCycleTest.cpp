// Tests of the application life cycle: injected events, the phone's sequences, SIGTERM and SDL window events.
#include "UIKitTestSupport.h"

#include <SDL.h>

#include <csignal>

namespace host::uikit {
namespace {

using Strings = std::vector<std::string>;

class ApplicationLifeCycle : public test::HostTest
{
};

// Termination crosses threads (signal handler, watcher thread, main run loop): run under tsan too.
class ApplicationLifeCycleConcurrency : public test::HostTest
{
};

TEST_F(ApplicationLifeCycle, InjectedEventsReachTheDelegateInOrderAndMoveTheState)
{
    EXPECT_EQ(app->GetState(), ApplicationState::NotRunning);
    EXPECT_TRUE(app->Inject(LifeCycleEvent::Launch));
    EXPECT_EQ(app->GetState(), ApplicationState::Inactive);
    EXPECT_TRUE(app->Inject(LifeCycleEvent::DidBecomeActive));
    EXPECT_EQ(app->GetState(), ApplicationState::Active);
    EXPECT_TRUE(app->Inject(LifeCycleEvent::MemoryWarning));
    EXPECT_TRUE(app->Inject(LifeCycleEvent::WillResignActive));
    EXPECT_TRUE(app->Inject(LifeCycleEvent::DidEnterBackground));
    EXPECT_EQ(app->GetState(), ApplicationState::Background);
    EXPECT_TRUE(app->Inject(LifeCycleEvent::WillEnterForeground));
    EXPECT_TRUE(app->Inject(LifeCycleEvent::DidBecomeActive));
    EXPECT_TRUE(app->Inject(LifeCycleEvent::WillTerminate));
    EXPECT_EQ(app->GetState(), ApplicationState::Terminated);
    EXPECT_EQ(delegate.calls,
              (Strings{"launch", "did-become-active", "memory-warning", "will-resign-active", "did-enter-background",
                       "will-enter-foreground", "did-become-active", "will-terminate"}));
    EXPECT_TRUE(app->GetMainRunLoop().IsStopRequested());
}

TEST_F(ApplicationLifeCycle, EventsTheStateDoesNotAllowAreRefused)
{
    EXPECT_FALSE(app->Inject(LifeCycleEvent::DidBecomeActive));
    EXPECT_FALSE(app->Inject(LifeCycleEvent::MemoryWarning));
    EXPECT_FALSE(app->Inject(LifeCycleEvent::WillTerminate));
    app->Inject(LifeCycleEvent::Launch);
    EXPECT_FALSE(app->Inject(LifeCycleEvent::Launch));
    EXPECT_FALSE(app->Inject(LifeCycleEvent::WillResignActive));
    EXPECT_FALSE(app->Inject(LifeCycleEvent::WillEnterForeground));
    app->Inject(LifeCycleEvent::DidBecomeActive);
    EXPECT_FALSE(app->Inject(LifeCycleEvent::DidEnterBackground)); // must resign first
    EXPECT_FALSE(app->Inject(LifeCycleEvent::DidBecomeActive));
    EXPECT_EQ(delegate.calls, (Strings{"launch", "did-become-active"}));
}

TEST_F(ApplicationLifeCycle, SequencesSkipTheStepsAlreadyPassed)
{
    app->Inject(LifeCycleEvent::Launch);
    app->Inject(LifeCycleEvent::DidBecomeActive);
    delegate.calls.clear();
    app->EnterBackground();
    app->EnterBackground();
    app->EnterForeground();
    EXPECT_EQ(delegate.calls,
              (Strings{"will-resign-active", "did-enter-background", "will-enter-foreground", "did-become-active"}));

    delegate.calls.clear();
    app->Inject(LifeCycleEvent::WillResignActive);
    EXPECT_FALSE(app->GetMainRunLoop().IsRefusingWaits());
    app->Terminate();
    app->Terminate();
    EXPECT_EQ(delegate.calls, (Strings{"will-resign-active", "did-enter-background", "will-terminate"}));
    // The termination waits for the application's threads: none may wait on the main thread.
    EXPECT_TRUE(app->GetMainRunLoop().IsRefusingWaits());
}

TEST_F(ApplicationLifeCycleConcurrency, SigtermTerminatesARunningApplicationInThePhonesOrder)
{
    // Raised while the application runs: the handler path wakes the watcher thread, which posts
    // the termination to the main run loop.
    struct RaisingDelegate : test::RecordingDelegate
    {
        void DidBecomeActive() override
        {
            RecordingDelegate::DidBecomeActive();
            std::raise(SIGTERM);
        }
    } raising;
    EXPECT_EQ(app->Run(raising), 0);
    EXPECT_EQ(raising.calls,
              (Strings{"launch", "did-become-active", "will-resign-active", "did-enter-background", "will-terminate"}));
    EXPECT_EQ(app->GetState(), ApplicationState::Terminated);
}

TEST_F(ApplicationLifeCycleConcurrency, ATerminationRequestFromAnotherThreadArrivesOnTheMainThread)
{
    Start();
    app->Inject(LifeCycleEvent::Launch);
    app->Inject(LifeCycleEvent::DidBecomeActive);
    app->Inject(LifeCycleEvent::WillResignActive);
    app->Inject(LifeCycleEvent::DidEnterBackground);
    delegate.calls.clear();
    std::thread([] { Application::RequestTermination(); }).join();
    EXPECT_TRUE(app->GetMainRunLoop().RunUntil([&] { return app->GetState() == ApplicationState::Terminated; }, 10));
    EXPECT_EQ(delegate.calls, (Strings{"will-terminate"}));
}

TEST_F(ApplicationLifeCycle, SdlWindowAndApplicationEventsDriveTheLifeCycle)
{
    Start();
    app->Inject(LifeCycleEvent::Launch);
    app->Inject(LifeCycleEvent::DidBecomeActive);
    delegate.calls.clear();
    auto push = [](Uint32 type, Uint8 windowEvent = 0) {
        SDL_Event e{};
        e.type = type;
        e.window.event = windowEvent;
        SDL_PushEvent(&e);
    };
    push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
    push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED);
    push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
    push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED);
    push(SDL_APP_LOWMEMORY);
    push(SDL_QUIT);
    app->PumpEvents();
    EXPECT_EQ(delegate.calls,
              (Strings{"will-resign-active", "did-become-active", "will-resign-active", "did-enter-background",
                       "will-enter-foreground", "did-become-active", "memory-warning", "will-resign-active",
                       "did-enter-background", "will-terminate"}));
}

} // namespace
} // namespace host::uikit
