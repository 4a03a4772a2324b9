// The game's application: crash reporting, the SDK component and the out-of-memory policy at construction.
#include "Application.h"

#include "BootLayer.h"
#include "core_plus/TextServicesStartup.h"
#include "gameplay/TuningStartup.h"

#include "zq/Alloc.h"
#include "zq/CrashReporter.h"
#include "zq/FerroComponent.h"
#include "zq/Platform.h"
#include "zq/SystemShutdownItem.h"

#include <cstdio>
#include <cstdint>

namespace Pallo {

namespace {

Application* gInstance = nullptr;

// Running out of memory leaves the game in no state worth saving: say so where the crash report
// will look, then stop.
// Nothing here may allocate.
void OnOutOfMemory(uint64_t size)
{
    std::fprintf(stderr, "pallo: out of memory (%llu bytes)\n", static_cast<unsigned long long>(size));
}

} // namespace

Application& Application::GetInstance()
{
    if (gInstance == nullptr) {
        gInstance = new Application();
        // The engine's shutdown deletes it (newest items first, so before the engine's own).
        static zq::SystemShutdownPointer<Application> sShutdown(gInstance);
    }
    return *gInstance;
}

Application* Application::Peek()
{
    return gInstance;
}

Application::Application()
{
    zq::CrashReporter::Start();
    RegisterFerroComponent();
    zq::SetOutOfMemoryHandler(OnOutOfMemory);
    // Caches can be fetched again; they must not fill the player's backups.
    zq::Platform::SetIncludedInBackup(zq::Platform::Get().GetCachesPath(), false);
}

Application::~Application()
{
    zq::SetOutOfMemoryHandler(nullptr);
    gInstance = nullptr;
    StopTuning();
    zq::CrashReporter::Stop();
}

void Application::ShowInAppNotification(const quarrostl::string& message, const quarrostl::string& landingPage)
{
    (void)message;
    (void)landingPage;
}

void Application::OnCreate()
{
    VireoApplication::OnCreate();
    StartTextServices();
    StartTuning();
    GetLayerStack().Push(zq::MakeRef<BootLayer>());
}

} // namespace Pallo
