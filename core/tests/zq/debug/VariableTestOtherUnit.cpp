// A second declaring file for the debug-variable tests: declares the shared names from its static initialisers.
#include "VariableTestShared.h"

#include "zq/debug/Variable.h"
#include "zq/reflect/TypeRegistry.h"

namespace {

// The raw declaration pattern: find, create when missing, attach a range, keep the storage.
int32_t* DeclareErrorLod()
{
    zq::debug::Variable* variable = zq::debug::FindVariable("Core/Renderer/ErrorLOD");
    if (!variable) {
        variable = zq::debug::CreateVariable("Core/Renderer/ErrorLOD", zq::reflect::GetIntType());
    }
    auto* range = static_cast<zq::debug::VariableRange<int32_t>*>(zq::debug::AllocateVariableMemory(8, 4));
    *range = {0, 4};
    variable->SetRange(range);
    return variable->GetStorage<int32_t>();
}

int32_t* const sErrorLod = DeclareErrorLod();
bool* const sBypass = zq::debug::DeclareVariable<bool>("Core/PVS/Bypass", false);
float* const sProbeScale = zq::debug::DeclareVariable<float>("Core/Model/Light Probe Scale", 1.0f, 0.0f, 8.0f);
uint32_t* const sMask = zq::debug::DeclareVariable<uint32_t>("Core/Renderer/Layer Mask", 0xFFu);
int32_t* const sMode = zq::debug::DeclareEnumVariable("Core/Renderer/Debug Mode", DebugModeEnum(), 0);

} // namespace

OtherUnitVariables GetOtherUnitVariables()
{
    return {sErrorLod, sBypass, sProbeScale, sMask, sMode};
}
