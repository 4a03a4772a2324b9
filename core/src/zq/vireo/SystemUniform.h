// System uniform ids, their description and the per-draw capture table.
#pragma once

#include <cstdint>
#include <string>

namespace zq::vireo {

// Reflected as "SystemUniform". Ids below 32 are DrawCapture, 32 to 127 SingleInstance, 128 and
// above Special; the unnamed ids in the first two ranges are given out at run time.
enum class SystemUniform : int32_t
{
    UnSet = -1,
    BonePalette = 0,
    LodDistanceNear = 1,
    LodDistanceFarMinusNear = 2,
    MaxDrawCapture = 32,
    Time = 33,
    LightAttenuation = 34,
    LightColor = 35,
    LightDirection = 36,
    LightPosition = 37,
    LightSH0 = 38,
    LightSH1 = 39,
    ShadowColor = 40,
    MaxSingleInstance = 128,
    Model = 129,
    View = 130,
    Projection = 131,
    ModelView = 132,
    ViewProjection = 133,
    ModelViewProjection = 134,
    InverseModel = 135,
    InverseModelT = 136,
    InverseView = 137,
    InverseProjection = 138,
    InverseModelView = 139,
    InverseModelViewT = 140,
    InverseViewProjection = 141,
    InverseModelViewProjection = 142,
    ScreenSize = 143,
    CameraPosition = 144,
    CameraDirection = 145,
    BlendWeights = 146,
    Max = 147,
};

// Reflected as "SystemUniformBehaviour"; decided by the id's range alone.
enum class SystemUniformBehaviour : int32_t
{
    DrawCapture = 0,
    SingleInstance = 1,
    Special = 2,
    Max = 3,
};

constexpr int32_t kSystemUniformCount = 147;
constexpr int32_t kDrawCaptureCount = 32;
constexpr int32_t kSingleInstanceCount = 96;
// Set on the storages of the per-draw matrices; the shader compiler reads it.
constexpr uint32_t kSystemUniformPerDraw = 0x10000;

inline SystemUniformBehaviour GetSystemUniformBehaviour(int32_t id)
{
    return id < 32 ? SystemUniformBehaviour::DrawCapture
                   : (id < 128 ? SystemUniformBehaviour::SingleInstance : SystemUniformBehaviour::Special);
}

struct SystemUniformDesc
{
    std::string mName;       // "Time"
    std::string mShaderName; // "sys_Time"
    int32_t mId = -1;
    int32_t mDataFormat = 0; // the storages use the low 16 bits
    int32_t mArrayCount = 0; // 0 or 1: one value
    uint32_t mFlags = 0;
};

// The captured values a draw uses: per DrawCapture id, the entry of its capture storage.
struct SystemUniformState
{
    uint16_t mCaptureIndex[kDrawCaptureCount] = {};
    int32_t mLowestChanged = 0;
    int32_t mHighestChanged = 0;
    uint8_t mChanged = 0;
};

} // namespace zq::vireo
