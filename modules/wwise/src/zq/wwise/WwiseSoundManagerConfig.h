// zq::sound::WwiseSoundManagerConfig: the paths, pool sizes and world matrix the sound manager starts with.
#pragma once

#include "zq/RefCounted.h"
#include "zq/stdc/basic_string.h"

#include <array>
#include <cstdint>

namespace zq::sound {

// Rows of four; a point is a row vector multiplied from the left, row 3 is the translation.
using Matrix44 = std::array<float, 16>;

inline constexpr Matrix44 kIdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Callers replace fields before handing the config to CreateAndInitialize; paths end in "/".
class WwiseSoundManagerConfig : public RefCounted
{
public:
    String m_BasePath = "/published/";
    String m_BankPath = "audio/";
    String m_StreamPath = "audio/";
    int32_t m_MemoryPoolCount = 20;
    int32_t m_DefaultPoolSize = 0x100000;
    int32_t m_LowerEnginePoolSize = 0x100000;
    // Engine space to the sound engine's: x mirrored.
    Matrix44 m_WorldMatrix = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

} // namespace zq::sound
