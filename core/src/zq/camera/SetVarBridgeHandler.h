// The debug bridge's "core.SetVar" command: a connected tool sets a named debug variable.
#pragma once

namespace zq::camera {

// Adds the "core.SetVar" handler to the debug bridge; engine start-up, after the bridge.
void RegisterSetVarBridgeHandler();
// Removes it; engine shutdown, before the bridge goes.
void UnregisterSetVarBridgeHandler();

} // namespace zq::camera
