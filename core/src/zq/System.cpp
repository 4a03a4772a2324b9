// The engine's start-up and shutdown sequence.
#include "zq/System.h"

#include "zq/AppConfig.h"
#include "zq/Assert.h"
#include "zq/KeyboardView.h"
#include "zq/Platform.h"
#include "zq/SystemShutdownItem.h"
#include "zq/VFS.h"
#include "zq/asset/AssetBridgeHandler.h"
#include "zq/asset/AssetManager.h"
#include "zq/camera/SetVarBridgeHandler.h"
#include "zq/databinding/DataBridgeHandlers.h"
#include "zq/debug/Bridge.h"
#include "zq/debug/DebugGraph.h"
#include "zq/debug/Menu.h"
#include "zq/reflect/TypeRegistry.h"
#include "zq/serialization/Database.h"
#include "zq/vireo/Renderer.h"

#include <cstdio>
#include <sys/resource.h>

namespace zq {

namespace {

SystemPhaseObserver& Observer()
{
    static SystemPhaseObserver sObserver;
    return sObserver;
}

void Phase(std::string_view name)
{
    if (Observer()) {
        Observer()(name);
    }
}

// Asset loads reach files through whichever virtual file system exists when they run, so a
// load after shutdown finds no file instead of a released instance.
void InitFileSystem()
{
    VFS::Init();
    thalo::AssetManager::SetFileAccess({
        [](const char* path) {
            VFS* vfs = VFS::Get();
            return vfs != nullptr && vfs->IsFile(path);
        },
        [](const char* path) -> Ref<serialization::Database> {
            VFS* vfs = VFS::Get();
            if (vfs == nullptr) {
                return nullptr;
            }
            // Files come from outside the program: checked while they load.
            Ref<serialization::Database> database(new serialization::Database(*vfs, path, 0, true));
            return database->IsLoaded() ? database : nullptr;
        },
    });
}

} // namespace

void SetSystemPhaseObserver(SystemPhaseObserver observer)
{
    Observer() = std::move(observer);
}

const Ref<thalo::EventBase<bool>>& GetShutdownEvent()
{
    static const Ref<thalo::EventBase<bool>> sEvent(new thalo::EventBase<bool>());
    return sEvent;
}

void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::fputs("Failed to get rlimit for open files\n", stderr);
        return;
    }
    limit.rlim_cur = 1024;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::fputs("Failed to change rlimit for open files\n", stderr);
    } else {
        std::fputs("Succeed to change rlimit for open files\n", stderr);
    }
}

void SystemInit()
{
    Phase("init: open-file limit");
    RaiseOpenFileLimit();
    Phase("init: platform pre-initialisation");
    Platform::PreInit();
    // The thread system's and the debug GUI's start-up hooks have nothing to do here.
    Phase("init: debug menu");
    debug::Menu::Init();
    Phase("init: type registry");
    reflect::TypeRegistry::Init();
    Phase("init: static type registrations");
    reflect::TypeRegistry::Init2();
    Phase("init: debug bridge");
    bridge::Bridge::Init();
    Phase("init: bridge connection handlers");
    bridge::RegisterConnectionHandlers();
    Phase("init: asset database bridge handler");
    thalo::assetbridge::Register();
    Phase("init: bridge reflection handlers");
    bridge::Bridge::RegisterReflectionHandlers();
    Phase("init: set-variable bridge handler");
    camera::RegisterSetVarBridgeHandler();
    Phase("init: data-node registry");
    databinding::RegisterDataBridgeHandlers();
    Phase("init: virtual file system");
    InitFileSystem();
    Phase("init: keyboard view");
    KeyboardView::Init();
    Phase("init: debug graph");
    debug::DebugGraph::Init();
    Phase("init: renderer state");
    if (vireo::Renderer::GetState() == nullptr) {
        vireo::Renderer::CreateState();
    }
}

void SystemSetup()
{
    Phase("setup: application configuration");
    AppConfig::SetDefaults(GetAppConfig());
    Phase("setup: platform");
    Platform::Get().InitDeviceInfo();
}

void SystemShutdown()
{
    Phase("shutdown: shutting-down flag");
    SetSystemShuttingDown();
    Phase("shutdown: shutdown event (false)");
    if (const auto& event = GetShutdownEvent(); Assert(event ? 1 : 0, "IsValid()", __FILE__, __LINE__)) {
        event->Raise(false);
    }
    Phase("shutdown: keyboard view");
    KeyboardView::Release();
    Phase("shutdown: virtual file system");
    VFS::Shutdown();
    Phase("shutdown: debug menu");
    debug::Menu::Shutdown();
    // The debug GUI's hook holds no subscription on this platform.
    Phase("shutdown: shutdown items");
    SystemShutdownItem::ShutdownAll();
    Phase("shutdown: asset manager");
    thalo::AssetManager::DeInit();
    Phase("shutdown: bridge handlers");
    bridge::UnregisterConnectionHandlers();
    thalo::assetbridge::Unregister();
    databinding::UnregisterDataBridgeHandlers();
    bridge::Bridge::UnregisterReflectionHandlers();
    camera::UnregisterSetVarBridgeHandler();
    bridge::Bridge::Shutdown();
    Phase("shutdown: type registry");
    reflect::TypeRegistry::Shutdown();
    Phase("shutdown: shutdown event (true)");
    if (const auto& event = GetShutdownEvent(); event) {
        event->Raise(true);
    }
}

} // namespace zq
