// The game's application: crash reporting, the SDK component and the out-of-memory policy at construction.
#include "Application.h"

#include "BootLayer.h"
#include "audio/AudioManagerComponent.h"
#include "core_plus/TextServicesStartup.h"
#include "ferro/FerroBaseCore.h"
#include "ferro/base/FerroCppComponentManager.h"
#include "gameplay/TuningStartup.h"

#include "zq/Alloc.h"
#include "zq/CrashReporter.h"
#include "zq/FerroComponent.h"
#include "zq/Platform.h"
#include "zq/SystemShutdownItem.h"

#include "wwise/SoundEngine.h"

#include <cstdint>
#include <cstdio>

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

void PrintSound(const char* line)
{
    std::printf("pallo: sound: %s\n", line);
    std::fflush(stdout);
}

// After the published tree is mounted, so the global audio context can be read.
void StartSound()
{
    AudioManagerComponent::Create()->Init({});
    PrintSound(host::wwise::SoundEngine::IsInitialized() ? "started" : "started without a sound engine");
}

void StopSound()
{
    if (AudioManagerComponent::Get() == nullptr) {
        return;
    }
    AudioManagerComponent::Destroy();
    PrintSound("stopped");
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
    // The SDK core must exist before the launch notification so its components hear it.
    Quarro::Ferro::FerroBaseCore::getInstance();
    Quarro::Ferro::BaseInternal::registerBaseComponents();
    zq::SetOutOfMemoryHandler(OnOutOfMemory);
    // Caches can be fetched again; they must not fill the player's backups.
    zq::Platform::SetIncludedInBackup(zq::Platform::Get().GetCachesPath(), false);
}

Application::~Application()
{
    // Termination stopped it already; any other deletion must stop it before this object goes.
    StopFrameThread();
    // No frame runs any more, so nothing else reaches the sound manager.
    StopSound();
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
    StartSound();
    StartTuning();
    GetLayerStack().Push(zq::MakeRef<BootLayer>());
}

void Application::Update()
{
    VireoApplication::Update();
    // Muting, bank reloads and contexts being let go happen in the sound manager's frame; it is
    // destroyed only after the frame thread has stopped.
    if (AudioManagerComponent* audio = AudioManagerComponent::Get())
        audio->Update(static_cast<uint32_t>(GetFrameDelta()));
}

} // namespace Pallo
