// The table of system uniforms: registration, per-frame capture bookkeeping, value queries and the shader clock.
#pragma once

#include "zq/vireo/SystemUniform.h"
#include "zq/vireo/SystemUniformStorage.h"
#include "zq/vireo/UniformAccessPolicy.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zq::vireo {

struct SystemUniformQuery;

// A special value: computed from the current pass and draw for one id; null for no change.
using SystemUniformSpecialFn = const void* (*)(const SystemUniformQuery& query, int32_t id);
using SystemUniformSpecialTable = std::array<SystemUniformSpecialFn, kSystemUniformCount>;

// What a back end's draw asks GetValue with.
struct SystemUniformQuery
{
    const SystemUniformSpecialTable* mpTable = nullptr; // plain or depth-offset table
    const SystemUniformState* mpDrawTable = nullptr;
    bool mOnlyIfChanged = false;
    const void* mpShader = nullptr; // the bound shader
    const void* mpDraw = nullptr;   // the draw record
    float mDepthOffset = 0.0f;
};

// The value GetValue (or a special-value operation) returned last.
struct SystemUniformValueDesc
{
    uint32_t mByteLength = 0;
    uint16_t mDataFormat = 0;
    uint32_t mCount = 0;
};

// Render thread only; one runtime exists while a device lives.
class SystemUniformRuntime
{
public:
    SystemUniformRuntime();
    virtual ~SystemUniformRuntime();
    SystemUniformRuntime(const SystemUniformRuntime&) = delete;
    SystemUniformRuntime& operator=(const SystemUniformRuntime&) = delete;

    // Creates the storage of one uniform. False (nothing registered) for an id outside 0 to
    // 146; true with no storage for a format no storage serves. A second registration of an
    // id replaces the first storage.
    virtual bool Register(const SystemUniformDesc& desc) = 0;

    // Device frame start: storages begin, capture indices return to entry 0, the shader time
    // is computed once.
    void BeginFrame();
    void EndFrame();

    // Stores values for id; DrawCapture ids make the new entry current. Returns the storage's
    // result; 0xFFFFFFFF when id has no storage.
    uint32_t SetValue(int32_t id, const void* values, int32_t count, int32_t flag);
    // The value of id for the draw of query, or null for no change (or no value); sets the
    // value descriptor.
    const void* GetValue(const SystemUniformQuery& query, int32_t id);

    void ResetTime();
    void PauseTime();
    void ResumeTime();
    bool IsTimePaused() const { return mPauseTick != 0; }

    SystemUniformStorage* GetStorage(int32_t id) const;
    uint16_t GetCurrentCaptureIndex(int32_t id) const { return mCurrentCapture[id]; }
    const uint16_t* GetCurrentCaptureIndices() const { return mCurrentCapture; }
    void SetPreviousDrawTable(const SystemUniformState* table) { mpPreviousDraw = table; }
    std::optional<int32_t> FindId(std::string_view name) const;

    // The runtime constructed last (null after its destruction) and the one renderer code uses.
    static SystemUniformRuntime* GetInstance();
    static SystemUniformRuntime* GetActive();
    static void SetActive(SystemUniformRuntime* runtime);

    // The special-value tables and the descriptor, shared by the family.
    static SystemUniformSpecialTable& GetPlainTable();
    static SystemUniformSpecialTable& GetDepthOffsetTable();
    static SystemUniformValueDesc& GetValueDesc();
    // The table a draw with depthOffset uses: the depth-offset table when the offset's two top
    // exponent bits are not both zero (magnitude at least 2^-63).
    static const SystemUniformSpecialTable* SelectTable(float depthOffset);
    // Back-end initialisation: clears both tables and the last-sent versions.
    static void ResetSharedState();
    // Copies every plain entry into the depth-offset table where that has none.
    static void FillDepthOffsetTable();

    // Milliseconds of the game clock; tests replace it.
    using ClockFn = uint64_t (*)();
    static void SetClock(ClockFn clock);

protected:
    void Install(const SystemUniformDesc& desc, SystemUniformStorage* storage);

private:
    struct Fnv1Hash
    {
        size_t operator()(std::string_view text) const
        {
            uint32_t hash = 2166136261u;
            for (char c : text) {
                hash *= 16777619u;
                hash ^= static_cast<uint8_t>(c);
            }
            return hash;
        }
        using is_transparent = void;
    };

    uint16_t mCurrentCapture[kDrawCaptureCount];
    std::array<SystemUniformStorage*, kSystemUniformCount> mStorages{};
    std::unordered_map<std::string, int32_t, Fnv1Hash, std::equal_to<>> mNames;
    uint64_t mStartTick = 0;
    uint64_t mPauseTick = 0;
    const SystemUniformState* mpPreviousDraw = nullptr;
};

// A runtime whose storages use Access's layout. OnlyIfChanged: whether the special values
// honour a query's only-if-changed request (false on Metal, which writes every draw anew).
template <class Access, bool OnlyIfChanged>
class SystemUniformRuntimeSpecific final : public SystemUniformRuntime
{
public:
    bool Register(const SystemUniformDesc& desc) override;
};

// The active runtime's id and description for a uniform name.
struct FoundSystemUniform
{
    int32_t mId;
    const SystemUniformDesc* mpDesc;
};
std::optional<FoundSystemUniform> FindSystemUniform(std::string_view name);

} // namespace zq::vireo
