// What the two declaring files of the debug-variable tests share: the other file's storage pointers and a test enum.
#pragma once

#include <cstdint>

namespace zq::reflect {
class Enum;
}

struct OtherUnitVariables
{
    int32_t* mpErrorLod;
    bool* mpBypass;
    float* mpProbeScale;
    uint32_t* mpMask;
    int32_t* mpMode;
};

// The storage pointers the second file kept from its static initialisers.
OtherUnitVariables GetOtherUnitVariables();

// "Off" 0, "Wire" 1, "Normals" 2; built on first use.
zq::reflect::Enum* DebugModeEnum();
