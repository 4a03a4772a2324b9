// The game's start-up hooks the engine calls without naming the game: its application factory and configuration hook.
#pragma once

#include <functional>

namespace zq {

class IApplication;
struct AppConfig;

// The game's single application factory. It constructs the one application (with it the engine's
// application base and its run loop) and arranges its deletion when the engine shuts down (the game
// registers it with the shutdown registry). The game's main sets it before AppMain; the
// application delegate's start-up calls it once. Main thread.
using ApplicationFactory = std::function<IApplication*()>;
void SetApplicationFactory(ApplicationFactory factory);
// Runs the factory on the first call and returns its application; later calls return the same
// application without running it again. Null when no factory was set (or it made none).
IApplication* CreateApplication();

// The game's configuration hook: adjusts the application configuration after the engine has set
// the game's defaults (AppConfig::SetDefaults). Optional. Main thread, before start-up.
using AppConfigHook = std::function<void(AppConfig*)>;
void SetAppConfigHook(AppConfigHook hook);

// Start-up step after SystemInit and Platform::Get: fills the application configuration (defaults,
// then the hook), then the platform object's device information.
void InitAppConfig();

} // namespace zq
