// Pallo::AudioManagerComponent: the game's audio manager: the sound manager's life cycle, game-object ids and audio
// contexts.
#pragma once

#include "zq/RefCounted.h"
#include "zq/wwise/WwiseSoundManagerConfig.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Pallo {

class AudioContext;

// One global instance or none. Start-up, Update and Shutdown run on the game thread; the id pool
// and the flags may be read from the sound engine's threads.
class AudioManagerComponent
{
public:
    static constexpr uint32_t kFirstGameObjectId = 1000;
    static constexpr uint32_t kGameObjectIdCount = 4096;

    static AudioManagerComponent* Create();
    static AudioManagerComponent* Get();
    // Shuts the instance down when needed and frees it.
    static void Destroy();

    // Starts the sound manager with the banks (published/sound/) and the game's paths, sets the
    // player's music and effects volumes from the settings, then loads the global audio context
    // (empty when its file is missing).
    void Init(const std::vector<std::string>& banks);
    // Releases every context (ending their pending callbacks) and stops the sound manager.
    void Shutdown();
    // Once per frame: the sound manager's frame, then the contexts being let go.
    void Update(uint32_t milliseconds);
    // Places the listener at the active camera and sets the global camera-height parameter.
    void SetListener(const zq::sound::Matrix44& camera, float height);

    bool IsInitialized() const { return mInitialized.load(std::memory_order_acquire); }
    bool IsShuttingDown() const { return mShuttingDown.load(std::memory_order_acquire); }

    // A free game-object id, 0 when none is left; any thread.
    uint32_t AllocateGameObjectId();
    void FreeGameObjectId(uint32_t id);
    size_t GetFreeGameObjectIdCount();

    // The context of the path: a live one, one being let go (its start events are posted
    // again), or a new one.
    zq::Ref<AudioContext> GetOrLoadAudioContext(const std::string& path);
    // Posts the context's stop events; it stays with the manager until they end.
    void ReleaseAudioContext(const zq::Ref<AudioContext>& context);
    size_t GetReleasingCount() const { return mReleasing.size(); }

    static constexpr const char* kCameraHeightParameter = "camera_height";
    static constexpr const char* kGlobalContextPath = "/published/flatbuffers/AudioContextData/GlobalAudioContext.bin";

private:
    AudioManagerComponent();

    std::atomic<bool> mInitialized{false};
    std::atomic<bool> mShuttingDown{false};
    std::mutex mIdMutex; // guards mFreeIds
    std::vector<uint32_t> mFreeIds;
    zq::Ref<AudioContext> mGlobalContext;          // loaded by Init, released by Shutdown
    std::vector<zq::Ref<AudioContext>> mContexts;  // handed out and not let go
    std::vector<zq::Ref<AudioContext>> mReleasing; // waiting for their stop events
};

} // namespace Pallo
