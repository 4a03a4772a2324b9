// The game's start-up hooks: the application factory, run once, and the configuration hook.
#include "zq/AppStartup.h"

#include "zq/AppConfig.h"
#include "zq/Platform.h"

#include <utility>

namespace zq {

namespace {

// Start-up state, main thread only.
struct StartupHooks
{
    ApplicationFactory factory;
    AppConfigHook configHook;
    bool created = false;
    IApplication* application = nullptr;
};

StartupHooks& Hooks()
{
    static StartupHooks sHooks;
    return sHooks;
}

} // namespace

void SetApplicationFactory(ApplicationFactory factory)
{
    Hooks().factory = std::move(factory);
}

IApplication* CreateApplication()
{
    StartupHooks& hooks = Hooks();
    if (!hooks.created && hooks.factory) {
        hooks.created = true;
        hooks.application = hooks.factory();
    }
    return hooks.application;
}

void SetAppConfigHook(AppConfigHook hook)
{
    Hooks().configHook = std::move(hook);
}

void InitAppConfig()
{
    AppConfig* config = GetAppConfig();
    AppConfig::SetDefaults(config);
    if (Hooks().configHook) {
        Hooks().configHook(config);
    }
    Platform::Get().InitDeviceInfo();
}

} // namespace zq
