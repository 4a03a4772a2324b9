// The system-uniform runtime: registration, frames, value queries, the shader clock and the back ends' installation.
#include "zq/vireo/SystemUniformRuntime.h"

#include "zq/vireo/RendererAPI.h"

#include <chrono>
#include <cstring>
#include <memory>

namespace zq::vireo {

namespace detail {
extern void (*gRuntimeBeginFrame)();
extern void (*gRuntimeEndFrame)();
} // namespace detail

namespace {

SystemUniformRuntime* gpInstance = nullptr;
SystemUniformRuntime* gpActive = nullptr;
SystemUniformSpecialTable gPlainTable{};
SystemUniformSpecialTable gDepthOffsetTable{};
SystemUniformValueDesc gValueDesc;
uint32_t gLastSent[kSingleInstanceCount];

uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

SystemUniformRuntime::ClockFn gClock = &SteadyMilliseconds;

uint64_t Now()
{
    // 0 means "running" for the pause tick: a clock reading 0 counts as 1.
    const uint64_t now = gClock();
    return now == 0 ? 1 : now;
}

void SetDescFrom(const SystemUniformStorage& storage)
{
    gValueDesc.mByteLength = storage.GetValueSize();
    gValueDesc.mDataFormat = static_cast<uint16_t>(storage.GetDesc().mDataFormat & 0xFFFF);
    gValueDesc.mCount = static_cast<uint32_t>(storage.GetDesc().mArrayCount > 1 ? storage.GetDesc().mArrayCount : 1);
}

bool IsPerDrawMatrix(int32_t id)
{
    switch (static_cast<SystemUniform>(id)) {
    case SystemUniform::Model:
    case SystemUniform::ModelView:
    case SystemUniform::ModelViewProjection:
    case SystemUniform::InverseModel:
    case SystemUniform::InverseModelT:
    case SystemUniform::InverseModelView:
    case SystemUniform::InverseModelViewT:
    case SystemUniform::InverseViewProjection:
    case SystemUniform::InverseModelViewProjection:
        return true;
    default:
        return false;
    }
}

} // namespace

SystemUniformRuntime::SystemUniformRuntime()
{
    std::memset(mCurrentCapture, 0xFF, sizeof(mCurrentCapture));
    mStartTick = Now();
    gpInstance = this;
}

SystemUniformRuntime::~SystemUniformRuntime()
{
    if (gpActive == this) {
        SetActive(nullptr);
    }
    if (gpInstance == this) {
        gpInstance = nullptr;
    }
    for (SystemUniformStorage*& storage : mStorages) {
        delete storage;
        storage = nullptr;
    }
    mNames.clear();
}

void SystemUniformRuntime::Install(const SystemUniformDesc& desc, SystemUniformStorage* storage)
{
    if (storage != nullptr) {
        if (IsPerDrawMatrix(desc.mId)) {
            storage->GetDesc().mFlags |= kSystemUniformPerDraw;
        }
        storage->BeginFrame();
    }
    delete mStorages[static_cast<size_t>(desc.mId)];
    mStorages[static_cast<size_t>(desc.mId)] = storage;
    mNames[desc.mName] = desc.mId;
}

template <class Access, bool OnlyIfChanged>
bool SystemUniformRuntimeSpecific<Access, OnlyIfChanged>::Register(const SystemUniformDesc& desc)
{
    if (desc.mId < 0 || desc.mId >= kSystemUniformCount) {
        return false;
    }
    Install(desc, CreateSystemUniformStorage<Access>(desc));
    return true;
}

template class SystemUniformRuntimeSpecific<UniformAccessGL140, true>;
template class SystemUniformRuntimeSpecific<UniformAccessGLGeneric, true>;
template class SystemUniformRuntimeSpecific<UniformAccessMetal, false>;

void SystemUniformRuntime::BeginFrame()
{
    mpPreviousDraw = nullptr;
    for (SystemUniformStorage* storage : mStorages) {
        if (storage != nullptr) {
            storage->BeginFrame();
        }
    }
    std::memset(mCurrentCapture, 0, sizeof(mCurrentCapture));
    SystemUniformStorage* time = mStorages[static_cast<size_t>(SystemUniform::Time)];
    if (time != nullptr && !IsTimePaused()) {
        const float seconds = static_cast<float>(Now() - mStartTick) / 1000.0f;
        time->Set(&seconds, 1, 0);
    }
}

void SystemUniformRuntime::EndFrame()
{
    for (SystemUniformStorage* storage : mStorages) {
        if (storage != nullptr) {
            storage->EndFrame();
        }
    }
}

uint32_t SystemUniformRuntime::SetValue(int32_t id, const void* values, int32_t count, int32_t flag)
{
    SystemUniformStorage* storage = GetStorage(id);
    if (storage == nullptr) {
        return 0xFFFFFFFF;
    }
    const uint32_t result = storage->Set(values, count, flag);
    if (id < kDrawCaptureCount) {
        mCurrentCapture[id] = static_cast<uint16_t>(result & 0xFFFF);
    }
    return result;
}

const void* SystemUniformRuntime::GetValue(const SystemUniformQuery& query, int32_t id)
{
    if (id < 0 || id >= kSystemUniformCount) {
        return nullptr;
    }
    if (query.mpTable != nullptr && (*query.mpTable)[static_cast<size_t>(id)] != nullptr) {
        return (*query.mpTable)[static_cast<size_t>(id)](query, id);
    }
    SystemUniformStorage* storage = mStorages[static_cast<size_t>(id)];
    // A Special id has no stored value: without its operation there is nothing to return.
    if (storage == nullptr || id >= static_cast<int32_t>(SystemUniform::MaxSingleInstance)) {
        return nullptr;
    }
    if (id >= kDrawCaptureCount) {
        const uint32_t version = storage->GetVersion();
        uint32_t& lastSent = gLastSent[id - kDrawCaptureCount];
        if (query.mOnlyIfChanged && version == lastSent) {
            return nullptr;
        }
        lastSent = version;
        SetDescFrom(*storage);
        return storage->GetData();
    }
    if (query.mpDrawTable == nullptr) {
        return nullptr;
    }
    const uint16_t index = query.mpDrawTable->mCaptureIndex[id];
    if (query.mOnlyIfChanged && mpPreviousDraw != nullptr && mpPreviousDraw->mCaptureIndex[id] == index) {
        return nullptr;
    }
    // An index this frame never gave out names no entry.
    if (index >= storage->GetCount()) {
        return nullptr;
    }
    SetDescFrom(*storage);
    return storage->GetEntry(index);
}

void SystemUniformRuntime::ResetTime()
{
    mStartTick = Now();
}

void SystemUniformRuntime::PauseTime()
{
    if (mPauseTick == 0) {
        mPauseTick = Now();
    }
}

void SystemUniformRuntime::ResumeTime()
{
    if (mPauseTick != 0) {
        mStartTick += Now() - mPauseTick;
        mPauseTick = 0;
    }
}

SystemUniformStorage* SystemUniformRuntime::GetStorage(int32_t id) const
{
    return id < 0 || id >= kSystemUniformCount ? nullptr : mStorages[static_cast<size_t>(id)];
}

std::optional<int32_t> SystemUniformRuntime::FindId(std::string_view name) const
{
    auto it = mNames.find(name);
    if (it == mNames.end()) {
        return std::nullopt;
    }
    return it->second;
}

SystemUniformRuntime* SystemUniformRuntime::GetInstance()
{
    return gpInstance;
}

SystemUniformRuntime* SystemUniformRuntime::GetActive()
{
    return gpActive;
}

void SystemUniformRuntime::SetActive(SystemUniformRuntime* runtime)
{
    gpActive = runtime;
    detail::gRuntimeBeginFrame = runtime != nullptr ? +[] { gpActive->BeginFrame(); } : nullptr;
    detail::gRuntimeEndFrame = runtime != nullptr ? +[] { gpActive->EndFrame(); } : nullptr;
}

SystemUniformSpecialTable& SystemUniformRuntime::GetPlainTable()
{
    return gPlainTable;
}

SystemUniformSpecialTable& SystemUniformRuntime::GetDepthOffsetTable()
{
    return gDepthOffsetTable;
}

SystemUniformValueDesc& SystemUniformRuntime::GetValueDesc()
{
    return gValueDesc;
}

const SystemUniformSpecialTable* SystemUniformRuntime::SelectTable(float depthOffset)
{
    uint32_t bits;
    std::memcpy(&bits, &depthOffset, sizeof(bits));
    return (bits & 0x60000000u) != 0 ? &gDepthOffsetTable : &gPlainTable;
}

void SystemUniformRuntime::ResetSharedState()
{
    gPlainTable.fill(nullptr);
    gDepthOffsetTable.fill(nullptr);
    std::memset(gLastSent, 0xFF, sizeof(gLastSent));
}

void SystemUniformRuntime::FillDepthOffsetTable()
{
    for (size_t id = 0; id < gPlainTable.size(); ++id) {
        if (gDepthOffsetTable[id] == nullptr) {
            gDepthOffsetTable[id] = gPlainTable[id];
        }
    }
}

void SystemUniformRuntime::SetClock(ClockFn clock)
{
    gClock = clock != nullptr ? clock : &SteadyMilliseconds;
}

std::optional<FoundSystemUniform> FindSystemUniform(std::string_view name)
{
    SystemUniformRuntime* runtime = SystemUniformRuntime::GetActive();
    if (runtime == nullptr) {
        return std::nullopt;
    }
    std::optional<int32_t> id = runtime->FindId(name);
    if (!id) {
        return std::nullopt;
    }
    SystemUniformStorage* storage = runtime->GetStorage(*id);
    return FoundSystemUniform{*id, storage != nullptr ? &storage->GetDesc() : nullptr};
}

// ---- The device interface's shader clock ----

void RendererAPI::ResetShaderTime()
{
    if (SystemUniformRuntime* runtime = SystemUniformRuntime::GetActive()) {
        runtime->ResetTime();
    }
}

void RendererAPI::PauseShaderTime()
{
    if (SystemUniformRuntime* runtime = SystemUniformRuntime::GetActive()) {
        runtime->PauseTime();
    }
}

void RendererAPI::ResumeShaderTime()
{
    if (SystemUniformRuntime* runtime = SystemUniformRuntime::GetActive()) {
        runtime->ResumeTime();
    }
}

bool RendererAPI::IsShaderTimePaused()
{
    SystemUniformRuntime* runtime = SystemUniformRuntime::GetActive();
    return runtime != nullptr && runtime->IsTimePaused();
}

// ---- Back-end installation ----

namespace detail {

// Owned for the life of the device (one device per process).
std::unique_ptr<IUniformAccessPolicy> gpPolicy;
std::unique_ptr<SystemUniformRuntime> gpRuntime;

template <class Access, bool OnlyIfChanged>
void InstallUniformRuntime(std::unique_ptr<IUniformAccessPolicy> policy)
{
    // Drop a previous device's runtime first: only one exists at a time.
    gpRuntime.reset();
    gpPolicy = std::move(policy);
    IUniformAccessPolicy::SetCurrent(gpPolicy.get());
    gpRuntime = std::make_unique<SystemUniformRuntimeSpecific<Access, OnlyIfChanged>>();
    SystemUniformRuntime::ResetSharedState();
    // The special values of the current pass and draw are installed here once they exist.
    SystemUniformRuntime::FillDepthOffsetTable();
    SystemUniformRuntime::SetActive(gpRuntime.get());
}

// The system-uniform block binding: -1, so system uniforms go to plain GL uniforms.
constexpr int32_t kSystemUniformBlockBinding = -1;

void InstallGLESUniformRuntime(bool uniformBlocks)
{
    std::unique_ptr<IUniformAccessPolicy> policy;
    if (uniformBlocks) {
        policy = std::make_unique<UniformAccessPolicy<UniformAccessGL140>>();
    } else {
        policy = std::make_unique<UniformAccessPolicy<UniformAccessGLGeneric>>();
    }
    if (kSystemUniformBlockBinding != -1) {
        InstallUniformRuntime<UniformAccessGL140, true>(std::move(policy));
    } else {
        InstallUniformRuntime<UniformAccessGLGeneric, true>(std::move(policy));
    }
}

void InstallMetalUniformRuntime()
{
    InstallUniformRuntime<UniformAccessMetal, false>(std::make_unique<UniformAccessPolicy<UniformAccessMetal>>());
}

void ReleaseUniformRuntime()
{
    gpRuntime.reset();
    IUniformAccessPolicy::SetCurrent(nullptr);
    gpPolicy.reset();
}

} // namespace detail
} // namespace zq::vireo
