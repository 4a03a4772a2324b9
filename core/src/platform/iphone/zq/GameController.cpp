// The controller service of a platform without a controller framework: the probe finds no class.
#include "zq/GameController.h"

#include <atomic>

namespace zq::GameControllerManager {
namespace {

std::atomic<bool> gClassFound{false};

// The host has no controller framework, so a look-up by class name never finds one.
bool PlatformClassExists(const char* name)
{
    (void)name;
    return false;
}

} // namespace

void Init()
{
    gClassFound = PlatformClassExists("GCController");
}

bool WasControllerClassFound()
{
    return gClassFound;
}

GameController* GetController()
{
    return nullptr;
}

void AddListener(IEventListener* listener)
{
    (void)listener;
}

} // namespace zq::GameControllerManager
