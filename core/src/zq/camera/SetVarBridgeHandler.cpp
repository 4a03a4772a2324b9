// The debug bridge's "core.SetVar" command.
#include "zq/camera/SetVarBridgeHandler.h"

#include "zq/debug/Bridge.h"
#include "zq/debug/Variable.h"

namespace zq::camera {

namespace {
constexpr const char* kSetVarMessage = "core.SetVar";

// "Var" names the variable and "Value" carries its new value as text; an unknown name or a
// value the variable cannot take changes nothing, and nothing is sent back.
void OnSetVar(const bridge::Message& message, void*)
{
    debug::SetVariableFromText(message.GetString("Var"), message.GetString("Value"));
}
} // namespace

void RegisterSetVarBridgeHandler()
{
    bridge::AddMessageHandler(kSetVarMessage, &OnSetVar, nullptr);
}

void UnregisterSetVarBridgeHandler()
{
    bridge::RemoveMessageHandler(kSetVarMessage, &OnSetVar, nullptr);
}

} // namespace zq::camera
