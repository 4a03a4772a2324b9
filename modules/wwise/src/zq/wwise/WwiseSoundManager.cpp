// The sound manager: the sound engine's start-up and shutdown order, per-frame work, transforms and event posting.
#include "zq/wwise/WwiseSoundManager.h"

#include "zq/Alloc.h"
#include "zq/Path.h"
#include "zq/asset/AssetManager.h"
#include "zq/scene2d/layouts/LayoutSoundEvent.h"
#include "zq/wwise/WwiseBank.h"

#include "zq/Platform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zq::sound {

namespace wwise = host::wwise;

namespace {

// Read from the sound engine's threads too (bank assets may die anywhere), hence atomic.
std::atomic<WwiseSoundManager*> gInstance{nullptr};
std::atomic<bool> gInitialized{false};
thalo::EventBinder gLayoutSoundBinder;

std::mutex gQueryMutex; // guards gSecondaryAudioQuery
std::function<bool()> gSecondaryAudioQuery;

void* AllocHook(size_t size)
{
    void* block = Alloc(size, "Audio", "WwiseAllocHook", "modules/wwise/src/zq/wwise/WwiseSoundManager", 36);
    if (block != nullptr) {
        std::memset(block, 0, size);
    }
    return block;
}

void FreeHook(void* block)
{
    Free(block);
}

void IgnoreAssert(const char*, const char*, int) {}

void IgnoreMessage(const char*, int32_t) {}

bool SecondaryAudioSilenced()
{
    std::function<bool()> query;
    {
        std::lock_guard<std::mutex> lock(gQueryMutex);
        query = gSecondaryAudioQuery;
    }
    return query ? query() : !Platform::Get().CanPlayMusic();
}

void EndOfEventTrampoline(uint32_t, wwise::EventCallbackInfo* info)
{
    auto* record = static_cast<PostEventCallback*>(info->cookie);
    if (!record->m_Callback) {
        // A record posted for notification must say what to call.
        std::abort();
    }
    record->m_Callback(record);
}

} // namespace

void WwiseSoundManager::SetSecondaryAudioSilencedQuery(std::function<bool()> query)
{
    std::lock_guard<std::mutex> lock(gQueryMutex);
    gSecondaryAudioQuery = std::move(query);
}

WwiseSoundManager* WwiseSoundManager::Get()
{
    return gInstance.load(std::memory_order_acquire);
}

bool WwiseSoundManager::IsInitialized()
{
    return gInitialized.load(std::memory_order_acquire);
}

WwiseSoundManager::~WwiseSoundManager() = default;

void WwiseSoundManager::CreateAndInitialize(const char* const* bankNames, Ref<WwiseSoundManagerConfig> config)
{
    auto* manager = new WwiseSoundManager();
    manager->m_Config = config ? std::move(config) : MakeRef<WwiseSoundManagerConfig>();
    gInstance.store(manager, std::memory_order_release);

    manager->Init(bankNames);
    gInitialized.store(true, std::memory_order_release);

    if (!manager->m_PendingParameters.empty()) {
        const auto pending = std::move(manager->m_PendingParameters);
        manager->m_PendingParameters.clear();
        for (const auto& [name, value] : pending) {
            manager->SetRTPCValue(name.c_str(), value);
        }
    }

    gLayoutSoundBinder.Unbind();
    scene2d::layouts::GetLayoutSoundEvent().Bind(
        gLayoutSoundBinder,
        [](const char* eventName) {
            if (IsInitialized()) {
                if (WwiseSoundManager* instance = Get()) {
                    instance->PostEvent(eventName, 0);
                }
            }
        },
        thalo::kThreadAny);
}

void WwiseSoundManager::Init(const char* const* bankNames)
{
    m_NextGameObjectId = 100;

    wwise::MemSettings memory;
    memory.poolCount = m_Config->m_MemoryPoolCount;
    memory.allocate = &AllocHook;
    memory.free = &FreeHook;
    wwise::StreamMgr::Settings streamSettings;
    wwise::StreamMgr::GetDefaultSettings(streamSettings);
    wwise::DeviceSettings deviceSettings;
    wwise::StreamMgr::GetDefaultDeviceSettings(deviceSettings);
    wwise::InitSettings init;
    wwise::SoundEngine::GetDefaultInitSettings(init);
    init.defaultPoolSize = uint32_t(m_Config->m_DefaultPoolSize);
    init.assertHook = &IgnoreAssert;
    wwise::PlatformSettings platform;
    wwise::SoundEngine::GetDefaultPlatformInitSettings(platform);
    platform.lowerEnginePoolSize = uint32_t(m_Config->m_LowerEnginePoolSize);
    platform.audioSessionCategory = 0;        // ambient
    platform.audioSessionCategoryOptions = 1; // mix with other audio

    m_IOHook = std::make_unique<WwiseIOHookBlocking>();

    // Stops at the first failing step; what did start is stopped again by Term.
    [&] {
        if (wwise::MemoryMgr::Init(memory) != wwise::kSuccess) {
            return;
        }
        if (wwise::StreamMgr::Create(streamSettings) == nullptr) {
            return;
        }
        if (m_IOHook->Init(deviceSettings, m_Config->m_BasePath, m_Config->m_BankPath, m_Config->m_StreamPath) !=
            wwise::kSuccess) {
            return;
        }
        if (wwise::SoundEngine::Init(init, platform) != wwise::kSuccess) {
            return;
        }
        if (wwise::MusicEngine::Init() != wwise::kSuccess) {
            return;
        }
        wwise::SetMessageOutput(3, &IgnoreMessage);
    }();

    m_NextGameObjectId += 1;
    wwise::SoundEngine::RegisterGameObj(uint64_t(m_NextGameObjectId), "default_listener", 1);
    m_ListenerId = uint64_t(m_NextGameObjectId);
    m_ListenerTransform = kIdentityMatrix;

    for (const char* const* name = bankNames; name != nullptr && *name != nullptr; ++name) {
        uint32_t bankId = 0;
        wwise::SoundEngine::LoadBank(*name, -1, bankId);
    }
    m_BackgroundMusicCheckPending = true;
}

void WwiseSoundManager::Term()
{
    gInitialized.store(false, std::memory_order_release);
    WwiseSoundManager* manager = gInstance.exchange(nullptr, std::memory_order_acq_rel);
    gLayoutSoundBinder.Unbind();
    if (manager == nullptr) {
        return;
    }
    if (wwise::SoundEngine::IsInitialized()) {
        wwise::SoundEngine::Term();
    }
    if (manager->m_IOHook) {
        manager->m_IOHook->Term();
        manager->m_IOHook.reset();
    }
    if (wwise::StreamMgr* streams = wwise::StreamMgr::Get()) {
        streams->Destroy();
    }
    if (wwise::MemoryMgr::IsInitialized()) {
        wwise::MemoryMgr::Term();
    }
    manager->m_PendingParameters.clear();
    manager->m_Config = nullptr;
    delete manager;
}

void WwiseSoundManager::Update()
{
    if (!IsInitialized()) {
        return;
    }
    if (m_BackgroundMusicCheckPending) {
        m_BackgroundMusicCheckPending = false;
        wwise::SoundEngine::MuteBackgroundMusic(SecondaryAudioSilenced());
    }
    if (m_WakePending) {
        wwise::SoundEngine::WakeupFromSuspend();
        m_Suspended = false;
        m_WakePending = false;
    }
    wwise::SoundEngine::RenderAudio(true);

    // Each queued bank is loaded again once; keeping the queue would load every bank queued so
    // far again on every later frame.
    std::vector<thalo::Handle_t> reloads;
    reloads.swap(m_BankReloadQueue);
    thalo::AssetManager* assets = thalo::AssetManager::Get();
    for (thalo::Handle_t handle : reloads) {
        thalo::Asset* asset = assets != nullptr ? assets->GetAsset(handle) : nullptr;
        auto* bank = dynamic_cast<WwiseBank*>(asset);
        if (bank == nullptr) {
            bank = dynamic_cast<WwiseBank*>(WwiseBank::StaticType()->GetDefaultAsset());
        }
        if (bank == nullptr || bank->m_Loaded) {
            continue;
        }
        uint32_t bankId = 0;
        const int32_t result = wwise::SoundEngine::LoadBank(bank->m_Name.c_str(), -1, bankId);
        bank->m_Loaded = result == wwise::kSuccess || result == wwise::kBankAlreadyLoaded;
    }
}

void WwiseSoundManager::Suspend(uint8_t flag)
{
    if (!IsInitialized() || m_Suspended) {
        return;
    }
    wwise::SoundEngine::Suspend(flag != 0);
    m_SuspendFlag = flag;
    m_Suspended = true;
}

void WwiseSoundManager::Resume(uint8_t flag)
{
    m_BackgroundMusicCheckPending = true;
    if (m_Suspended && flag == m_SuspendFlag) {
        m_WakePending = true;
    }
    if (IsInitialized()) {
        wwise::SoundEngine::WakeupFromSuspend();
    }
}

void WwiseSoundManager::RegisterGameObject(uint64_t id)
{
    if (IsInitialized()) {
        wwise::SoundEngine::RegisterGameObj(id, nullptr, 1);
    }
}

void WwiseSoundManager::UnregisterGameObject(uint64_t id, bool stopFirst)
{
    if (!IsInitialized()) {
        return;
    }
    if (stopFirst) {
        wwise::SoundEngine::StopAll(id);
    }
    wwise::SoundEngine::UnregisterGameObj(id);
}

void WwiseSoundManager::ApplyTransform(const Matrix44& m, wwise::SoundPosition& out) const
{
    const Matrix44& w = m_Config->m_WorldMatrix;
    auto row = [&](int r) {
        float v[3];
        for (int c = 0; c < 3; ++c) {
            v[c] = m[r * 4 + 0] * w[0 * 4 + c] + m[r * 4 + 1] * w[1 * 4 + c] + m[r * 4 + 2] * w[2 * 4 + c] +
                   m[r * 4 + 3] * w[3 * 4 + c];
        }
        return wwise::Vector3{v[0], v[1], v[2]};
    };
    const wwise::Vector3 z = row(2);
    out.front = {-z.x, -z.y, -z.z};
    out.top = row(1);
    out.position = row(3);
}

int32_t WwiseSoundManager::SetListenerTransform(const Matrix44& transform)
{
    m_ListenerTransform = transform;
    if (!IsInitialized()) {
        return wwise::kFail;
    }
    wwise::SoundPosition position;
    ApplyTransform(transform, position);
    wwise::SoundEngine::SetPosition(m_ListenerId, position);
    return wwise::SoundEngine::SetListenerPosition(position, 0);
}

void WwiseSoundManager::SetGameObjectTransform(uint64_t id, const Matrix44& transform)
{
    if (!IsInitialized()) {
        return;
    }
    wwise::SoundPosition position;
    ApplyTransform(transform, position);
    wwise::SoundEngine::SetPosition(id, position);
}

bool WwiseSoundManager::PostEvent(uint32_t eventId, uint64_t gameObject, PostEventCallback* callback)
{
    if (!IsInitialized()) {
        return false;
    }
    if (callback != nullptr) {
        return wwise::SoundEngine::PostEvent(eventId, gameObject, callback->m_Flags == 1 ? wwise::kEndOfEvent : 0,
                                             &EndOfEventTrampoline, callback) != 0;
    }
    return wwise::SoundEngine::PostEvent(eventId, gameObject, 0, nullptr, nullptr) != 0;
}

bool WwiseSoundManager::PostEvent(const char* eventName, uint64_t gameObject, PostEventCallback* callback)
{
    if (!IsInitialized()) {
        return false;
    }
    if (callback != nullptr) {
        return wwise::SoundEngine::PostEvent(eventName, gameObject, callback->m_Flags == 1 ? wwise::kEndOfEvent : 0,
                                             &EndOfEventTrampoline, callback) != 0;
    }
    return wwise::SoundEngine::PostEvent(eventName, gameObject, 0, nullptr, nullptr) != 0;
}

void WwiseSoundManager::SetSwitch(const char* group, const char* state, uint64_t gameObject)
{
    if (IsInitialized()) {
        wwise::SoundEngine::SetSwitch(group, state, gameObject);
    }
}

void WwiseSoundManager::SetRTPCValue(const char* name, float value)
{
    if (name == nullptr) {
        return;
    }
    if (IsInitialized()) {
        wwise::SoundEngine::SetRTPCValue(wwise::GetIDFromString(name), value, wwise::kGlobalGameObject, 0, 4, false);
    } else {
        m_PendingParameters[String(name)] = value;
    }
}

void WwiseSoundManager::SetRTPCValueGlobal(const char* name, float value)
{
    if (IsInitialized()) {
        wwise::SoundEngine::SetRTPCValue(name, value, wwise::kGlobalGameObject, 0, 4, false);
    }
}

thalo::Handle_t WwiseSoundManager::LoadBankAsset(const char* path)
{
    thalo::AssetManager* assets = thalo::AssetManager::Get();
    if (assets == nullptr || path == nullptr) {
        return 0;
    }
    const String normalised = PathNormalize(path);
    return assets->LoadAsset<WwiseBank>(normalised, nullptr, thalo::kLoadRunLoadedAgain);
}

} // namespace zq::sound
