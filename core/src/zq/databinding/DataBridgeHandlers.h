// The data-node registry that the debug bridge's "core.data.GetRoot" browses.
#pragma once

#include "zq/RefCounted.h"

#include <string>
#include <unordered_map>

namespace zq::databinding {

// Named roots a development tool may browse. Nothing registers a node yet.
using DataNodeRegistry = std::unordered_map<std::string, Ref<RefCounted>>;

// Creates the empty registry (nothing when it exists) and adds the "core.data.GetRoot"
// handler to the bridge; engine start-up, after the bridge and its reflection handlers.
void RegisterDataBridgeHandlers();
// Releases every node and destroys the registry (nothing when there is none). The bridge
// handler stays until the bridge goes.
void UnregisterDataBridgeHandlers();
// The registry, or null. Main thread.
DataNodeRegistry* GetDataNodeRegistry();

} // namespace zq::databinding
