// The game's audio manager: starts and stops the sound manager and keeps the audio contexts.
#include "audio/AudioManagerComponent.h"

#include "audio/AudioContext.h"
#include "zq/serialization/Settings.h"
#include "zq/wwise/WwiseSoundManager.h"

#include <algorithm>

namespace Pallo {

using zq::sound::WwiseSoundManager;

namespace {

std::atomic<AudioManagerComponent*> gInstance{nullptr};

// The player's volumes as the settings screens stored them; full volume when never set.
void ApplyUserVolumes(WwiseSoundManager& manager)
{
    const zq::serialization::Object user = zq::Settings::GetObject(zq::Settings::GetDatabase(), "general_user");
    const auto volume = [&user](const char* key) {
        return user.IsValid() && user.HasField(key) ? user.GetFloat(key) : 1.0f;
    };
    manager.SetRTPCValueGlobal("pallo_music_master", volume("audio_music_volume"));
    manager.SetRTPCValueGlobal("pallo_sfx_master", volume("audio_sfx_volume"));
}

} // namespace

AudioManagerComponent::AudioManagerComponent()
{
    // Handed out lowest first.
    for (uint32_t i = kGameObjectIdCount; i > 0; --i) {
        mFreeIds.push_back(kFirstGameObjectId + i - 1);
    }
}

AudioManagerComponent* AudioManagerComponent::Create()
{
    AudioManagerComponent* current = gInstance.load(std::memory_order_acquire);
    if (current == nullptr) {
        current = new AudioManagerComponent();
        gInstance.store(current, std::memory_order_release);
    }
    return current;
}

AudioManagerComponent* AudioManagerComponent::Get()
{
    return gInstance.load(std::memory_order_acquire);
}

void AudioManagerComponent::Destroy()
{
    AudioManagerComponent* current = gInstance.load(std::memory_order_acquire);
    if (current == nullptr) {
        return;
    }
    current->Shutdown();
    gInstance.store(nullptr, std::memory_order_release);
    delete current;
}

void AudioManagerComponent::Init(const std::vector<std::string>& banks)
{
    auto config = zq::MakeRef<zq::sound::WwiseSoundManagerConfig>();
    config->m_BankPath = "sound/";
    std::vector<const char*> names;
    for (const std::string& bank : banks) {
        names.push_back(bank.c_str());
    }
    names.push_back(nullptr);
    WwiseSoundManager::CreateAndInitialize(names.data(), config);
    if (WwiseSoundManager* manager = WwiseSoundManager::Get()) {
        ApplyUserVolumes(*manager);
    }
    mGlobalContext = GetOrLoadAudioContext(kGlobalContextPath);
    mShuttingDown.store(false, std::memory_order_release);
    mInitialized.store(true, std::memory_order_release);
}

void AudioManagerComponent::Shutdown()
{
    if (!IsInitialized()) {
        return;
    }
    mShuttingDown.store(true, std::memory_order_release);
    for (const zq::Ref<AudioContext>& context : mReleasing) {
        context->ReleasePendingCallbacks();
    }
    mReleasing.clear();
    mGlobalContext = nullptr;
    mContexts.clear();
    WwiseSoundManager::Term();
    mInitialized.store(false, std::memory_order_release);
}

void AudioManagerComponent::Update(uint32_t milliseconds)
{
    if (WwiseSoundManager* manager = WwiseSoundManager::Get()) {
        manager->Update();
    }
    const float seconds = float(milliseconds) / 1000.0f;
    auto done = std::remove_if(mReleasing.begin(), mReleasing.end(), [seconds](const zq::Ref<AudioContext>& context) {
        return context->UpdateReleaseTimer(seconds);
    });
    mReleasing.erase(done, mReleasing.end());
}

void AudioManagerComponent::SetListener(const zq::sound::Matrix44& camera, float height)
{
    if (WwiseSoundManager* manager = WwiseSoundManager::Get()) {
        manager->SetListenerTransform(camera);
        manager->SetRTPCValueGlobal(kCameraHeightParameter, height);
    }
}

uint32_t AudioManagerComponent::AllocateGameObjectId()
{
    std::lock_guard<std::mutex> lock(mIdMutex);
    if (mFreeIds.empty()) {
        return 0;
    }
    const uint32_t id = mFreeIds.back();
    mFreeIds.pop_back();
    return id;
}

void AudioManagerComponent::FreeGameObjectId(uint32_t id)
{
    if (id < kFirstGameObjectId || id >= kFirstGameObjectId + kGameObjectIdCount) {
        return;
    }
    std::lock_guard<std::mutex> lock(mIdMutex);
    if (std::find(mFreeIds.begin(), mFreeIds.end(), id) == mFreeIds.end()) {
        mFreeIds.push_back(id);
    }
}

size_t AudioManagerComponent::GetFreeGameObjectIdCount()
{
    std::lock_guard<std::mutex> lock(mIdMutex);
    return mFreeIds.size();
}

zq::Ref<AudioContext> AudioManagerComponent::GetOrLoadAudioContext(const std::string& path)
{
    const zq::String resolved = AudioContext::ResolvePath(path.c_str());
    for (const zq::Ref<AudioContext>& context : mContexts) {
        if (context->GetPath() == resolved) {
            return context;
        }
    }
    for (auto it = mReleasing.begin(); it != mReleasing.end(); ++it) {
        if ((*it)->GetPath() == resolved) {
            zq::Ref<AudioContext> context = *it;
            mReleasing.erase(it);
            mContexts.push_back(context);
            context->PostStartEvents();
            return context;
        }
    }
    zq::Ref<AudioContext> context(new AudioContext(path.c_str(), 0));
    mContexts.push_back(context);
    return context;
}

void AudioManagerComponent::ReleaseAudioContext(const zq::Ref<AudioContext>& context)
{
    auto found = std::find(mContexts.begin(), mContexts.end(), context);
    if (found == mContexts.end()) {
        return;
    }
    zq::Ref<AudioContext> held = *found;
    mContexts.erase(found);
    if (!held->PostStopEvents()) {
        mReleasing.push_back(held);
    }
}

} // namespace Pallo
