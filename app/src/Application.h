// The game's one application object: the engine's renderer application with the game's start-up and hooks.
#pragma once

#include "zq/application/VireoApplication.h"

namespace Pallo {

class Application : public zq::VireoApplication
{
public:
    // The one application, constructed on the first call (main thread, from start-up); the engine's
    // shutdown deletes it.
    static Application& GetInstance();
    // Null before the first GetInstance and after the shutdown deleted it.
    static Application* Peek();

    ~Application() override;

    bool WantsInAppNotifications() override { return true; }
    void ShowInAppNotification(const quarrostl::string& message, const quarrostl::string& landingPage) override;
    void OnCreate() override;
    // The frame thread's update, then the sound manager's frame.
    void Update() override;

private:
    Application();
};

} // namespace Pallo
