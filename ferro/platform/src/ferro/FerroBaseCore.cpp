#include "ferro/FerroBaseCore.h"

#include "ferro/FerroApplicationLifeCycleImpl.h"
#include "ferro/FerroLog.h"
#include "ferro/FerroNotificationCenter.h"
#include "ferro/FerroPersistence.h"
#include "ferro/FerroPlatformComponents.h"

#include <string_view>

namespace Quarro::Ferro {

namespace {

const char* kTitle = "FerroBaseCore";
constexpr const char* kVersion = "1.36.35.0123";

// A base component whose full version has not arrived yet: it holds its place in the order.
class PlaceholderComponent : public FerroComponent
{
public:
    explicit PlaceholderComponent(std::string id) : m_id(std::move(id)) {}
    std::string getComponentId() const override { return m_id; }

private:
    std::string m_id;
};

struct CoreGlobals
{
    std::shared_ptr<FerroBaseCore> instance;
    // A destroyed core lives on until the next core is made: its terminate handler is still
    // running when it destroys itself.
    std::shared_ptr<FerroBaseCore> retired;
    bool destroyed = false;
};

CoreGlobals& globals()
{
    // Never destroyed: a core unhooks itself from the host's notification centre when it goes,
    // and at exit that centre may already be gone.
    static auto* sGlobals = new CoreGlobals;
    return *sGlobals;
}

void fatal(const std::string& message)
{
    FerroLog::getComponent()->write(600, kTitle, message);
}

constexpr std::string_view kNames[] = {"unknown", "int", "stage", "live", "custom", "manual"};

} // namespace

std::shared_ptr<FerroBaseCore> FerroBaseCore::getInstance()
{
    CoreGlobals& g = globals();
    if (g.instance || g.destroyed) {
        return g.instance;
    }
    FerroLog* log = FerroLog::getComponent();
    log->write(300, "FERRO", std::string("FERRO VERSION ") + kVersion + " (Build " + kVersion + ")");
    log->write(300, "FERRO", std::string("BUILD DATE: ") + __DATE__ + ", " + __TIME__);
    g.retired.reset();
    g.instance.reset(new FerroBaseCore());
    g.instance->initialize();
    return g.instance;
}

std::shared_ptr<FerroBaseCore> FerroBaseCore::current()
{
    return globals().instance;
}

void FerroBaseCore::injectMock(std::shared_ptr<FerroBaseCore> core)
{
    globals().instance = std::move(core);
    globals().destroyed = false;
}

void FerroBaseCore::revive()
{
    globals().destroyed = false;
}

FerroBaseCore::~FerroBaseCore()
{
    if (FerroApplicationLifeCycle::getComponent() == m_applicationLifecycle.get()) {
        FerroApplicationLifeCycle::SetComponent(nullptr);
    }
}

void FerroBaseCore::initialize()
{
    m_state = Created;
    loadConfiguration();
    FerroLog::getComponent()->connectToCore(m_configuration);
    m_applicationLifecycle = std::make_shared<FerroApplicationLifeCycleImpl>(this);
    FerroApplicationLifeCycle::SetComponent(m_applicationLifecycle.get());
    FerroApplicationEnvironment::getComponent()->initWithCore();

    // The order here is the order of every forward stage run.
    FerroComponentManager& manager = m_componentManager;
    auto log = std::shared_ptr<FerroComponent>(FerroLog::getComponent(), [](FerroComponent*) {});
    const std::pair<const char*, std::shared_ptr<FerroComponent>> kBase[] = {
        {FerroApplicationEnvironment::kComponentId,
         std::shared_ptr<FerroComponent>(FerroApplicationEnvironment::getComponent(), [](FerroComponent*) {})},
        {FerroLog::kComponentId, log},
        {FerroApplicationLifeCycleImpl::kComponentId, m_applicationLifecycle},
        {FerroPersistenceServiceImpl::kComponentId, FerroPersistenceService::getComponent()},
        {"com.quarro.ferro.network", nullptr},
        {"com.quarro.ferro.halcyxidmanager", nullptr},
        {"com.quarro.ferro.environment.halcyx", nullptr},
        {"com.quarro.ferro.halcyxnetwork", nullptr},
        {"com.quarro.ferro.base.localNotifications", nullptr},
        {"com.quarro.ferro.operationaltelemetrydispatch", nullptr},
    };
    for (const auto& [id, component] : kBase) {
        manager.registerComponent(component ? component : std::make_shared<PlaceholderComponent>(id), id);
    }
}

void FerroBaseCore::loadConfiguration()
{
    const Json::Value value = FerroBase::objectForInfoDictionaryKey("FerroConfiguration");
    const int32_t configuration =
        value.isString() && !value.asString().empty() ? configurationFromName(value.asString()) : 0;
    if (configuration == 0 || configuration == 4) {
        FerroLog::getComponent()->write(400, kTitle, "Cannot find valid FerroConfiguration from main info plist");
        m_configuration = 3;
    } else {
        m_configuration = configuration;
    }
}

std::string FerroBaseCore::configurationToName(int32_t configuration)
{
    return std::string(configuration > 0 && configuration <= 5 ? kNames[configuration] : kNames[0]);
}

int32_t FerroBaseCore::configurationFromName(const std::string& name)
{
    for (int32_t i = 1; i <= 5; ++i) {
        if (name == kNames[i]) {
            return i;
        }
    }
    return 0;
}

FerroComponentManager& FerroBaseCore::componentManager()
{
    return m_componentManager;
}

FerroBaseCore* FerroBaseCore::activeValidate()
{
    switch (m_state) {
    case Created:
        fatal("Accessing component before setup, call setupFerro() explicitly to activate it.");
        return nullptr;
    case TornDown:
        fatal("Accessing comopnent after tear down, call setupFerro() explicitly again to activate it.");
        return nullptr;
    case Destroying:
        fatal("Accessing component when it is being tore down,uninitialization code need reference other component "
              "should be in cleanup instead of teardown.");
        return nullptr;
    default:
        return this;
    }
}

void FerroBaseCore::setUpComponents(int32_t newState)
{
    FerroComponentManager& manager = componentManager();
    manager.setup();
    m_state = newState;
    FerroNotificationCenter::defaultCenter().postNotification("ferro.notification.componentIndependentSetupFinished",
                                                              nullptr);
    manager.restore();
}

void FerroBaseCore::setup()
{
    switch (m_state) {
    case Created:
    case TornDown:
        setUpComponents(ExplicitUp);
        break;
    case LaunchedUp:
        m_state = ExplicitUp;
        break;
    default:
        fatal("Multiple setupFerro() calls without teardownFerro().");
    }
}

void FerroBaseCore::teardown()
{
    switch (m_state) {
    case ExplicitUp:
        componentManager().cleanup();
        m_state = TornDown;
        componentManager().teardown();
        break;
    case QuittingExplicit:
        destroy();
        m_state = Destroying;
        break;
    case TornDown:
    case Destroying:
        fatal("Multiple teardownFerro() calls without setupFerro().");
        break;
    default:
        fatal("Cannot teardownFerro() before setupFerro().");
    }
}

void FerroBaseCore::restartWithConfiguration(int32_t configuration)
{
    if (configuration <= 0 || configuration > 4) {
        return;
    }
    switch (m_state) {
    case LaunchedUp:
    case ExplicitUp:
        componentManager().cleanup();
        componentManager().teardown();
        m_configuration = configuration;
        setUpComponents(m_state);
        break;
    case QuittingExplicit:
        fatal("Cannot restart Ferro when app is quiting");
        break;
    default:
        fatal("Should not happen, getInstance should ensure active instance");
    }
}

void FerroBaseCore::onApplicationLaunchWithOptions(const host::foundation::Dictionary& options)
{
    (void)options;
    if (m_state == Created) {
        setUpComponents(LaunchedUp);
    }
}

void FerroBaseCore::onApplicationBackground()
{
    if (isActive()) {
        componentManager().suspend();
    }
}

void FerroBaseCore::onApplicationForeground()
{
    if (isActive()) {
        componentManager().resume();
    }
}

void FerroBaseCore::onApplicationTerminate()
{
    switch (m_state) {
    case LaunchedUp:
        componentManager().cleanup();
        m_state = Destroying;
        componentManager().teardown();
        destroy();
        break;
    case ExplicitUp:
        m_state = QuittingExplicit;
        break;
    case Created:
        fatal("No app start before app quit, something must be wrong.");
        break;
    default:
        fatal("Double app quit, something must be wrong.");
    }
}

void FerroBaseCore::destroy()
{
    CoreGlobals& g = globals();
    g.destroyed = true;
    FerroLog::getComponent()->disconnectFromCore();
    if (g.instance.get() == this) {
        g.retired = std::move(g.instance);
    }
    if (FerroApplicationLifeCycle::getComponent() == m_applicationLifecycle.get()) {
        FerroApplicationLifeCycle::SetComponent(nullptr);
    }
}

} // namespace Quarro::Ferro
