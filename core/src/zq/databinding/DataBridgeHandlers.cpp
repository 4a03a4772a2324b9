// The data-node registry and its "core.data.GetRoot" bridge handler.
#include "zq/databinding/DataBridgeHandlers.h"

#include "zq/debug/Bridge.h"

namespace zq::databinding {

namespace {
DataNodeRegistry* gpRegistry = nullptr; // main thread

// SEAM: the reply "core.data.Root" goes out once the bridge has a transport and the
// reflection service hands out object handles; until then there is no one to answer.
void OnGetRoot(const bridge::Message&, void*) {}
} // namespace

void RegisterDataBridgeHandlers()
{
    if (gpRegistry == nullptr) {
        gpRegistry = new DataNodeRegistry();
    }
    bridge::AddMessageHandler("core.data.GetRoot", &OnGetRoot, nullptr);
}

void UnregisterDataBridgeHandlers()
{
    delete gpRegistry;
    gpRegistry = nullptr;
}

DataNodeRegistry* GetDataNodeRegistry()
{
    return gpRegistry;
}

} // namespace zq::databinding
