// The SDK's one platform core: it reads the SDK configuration, registers the base components and
// drives every component through its stages as the application launches, goes to the background,
// comes back and quits. Main thread.
#pragma once

#include "ferro/FerroBase.h"
#include "foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Quarro::Ferro {

class FerroApplicationLifeCycleImpl;

class FerroBaseCore
{
public:
    enum State : int32_t
    {
        Created = 0,
        LaunchedUp = 1, // set up by the application's launch
        ExplicitUp = 2, // set up by an explicit setup
        TornDown = 3,
        QuittingExplicit = 4, // quitting while explicitly set up: waits for teardown
        Destroying = 5,
    };

    // Made on first use (with the version lines); nothing once destroyed, until revive.
    static std::shared_ptr<FerroBaseCore> getInstance();
    // The living core, never making one.
    static std::shared_ptr<FerroBaseCore> current();
    // Test hooks: replace the instance (null empties it) and clear the destroyed flag; or clear
    // the flag only, so the next getInstance builds a fresh core.
    static void injectMock(std::shared_ptr<FerroBaseCore> core);
    static void revive();

    ~FerroBaseCore();

    // This core in states 1, 2 and 4; otherwise null with a fatal-level line.
    FerroBaseCore* activeValidate();
    bool isActive() const { return m_state == LaunchedUp || m_state == ExplicitUp; }
    int32_t state() const { return m_state; }
    int32_t configuration() const { return m_configuration; }
    // The registry itself, without the active check of FerroBase's lookups.
    FerroComponentManager& componentManager();
    FerroApplicationLifeCycleImpl* applicationLifecycle() const { return m_applicationLifecycle.get(); }

    void setup();
    void teardown();
    // 1 to 4 restart the components under that configuration; 0 and above 4 do nothing.
    void restartWithConfiguration(int32_t configuration);

    void onApplicationLaunchWithOptions(const host::foundation::Dictionary& options);
    void onApplicationBackground();
    void onApplicationForeground();
    void onApplicationTerminate();
    void destroy();

    // "unknown" for 0 and unknown values; case-sensitive.
    static std::string configurationToName(int32_t configuration);
    static int32_t configurationFromName(const std::string& name);

private:
    FerroBaseCore() = default;
    void initialize();
    void loadConfiguration();
    void setUpComponents(int32_t newState);

    int32_t m_state = Created;
    int32_t m_configuration = 3;
    std::shared_ptr<FerroApplicationLifeCycleImpl> m_applicationLifecycle;
    // Each core has its own registry, so a revived core starts from the base components alone.
    FerroComponentManager m_componentManager;
};

} // namespace Quarro::Ferro
