// Pallo::AudioContext and Pallo::AudioEmitter: a part of the game's sound banks and start and stop events.
#pragma once

#include "zq/IInputStream.h"
#include "zq/RefCounted.h"
#include "zq/asset/AssetCollection.h"
#include "zq/stdc/basic_string.h"
#include "zq/wwise/WwiseSoundManager.h"

#include "streaming/ContentStageListeners.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Pallo {

class AudioContext;

// One sound game object. Its id comes from the audio manager's pool (0 = none).
class AudioEmitter
{
public:
    explicit AudioEmitter(uint32_t gameObjectId) : mGameObjectId(gameObjectId) {}
    virtual ~AudioEmitter();

    // With a callback, the context is held until the event ends (or its release timer runs out).
    bool PostEvent(const char* eventName, AudioContext* context, bool withCallback);
    uint32_t GetGameObjectId() const { return mGameObjectId; }

private:
    uint32_t mGameObjectId = 0;
};

// Invariants:
// - Each record in mPendingCallbacks holds one reference to its context, and its m_UserData
//   points to the context exactly while it is listed. Records are listed, and their user
//   pointers cleared, only under the process-wide callback lock, which the end handler also
//   takes: a handler never follows a pointer to a context that has been let go.
// - mLock guards mPendingBanks. A reference that may be the context's last is never dropped
//   while either lock is held by the dropping code path's caller chain.
class AudioContext : public zq::RefCounted
{
public:
    static constexpr const char* kFolder = "/published/flatbuffers/AudioContextData/";
    static constexpr float kReleaseSeconds = 10.0f;

    // A null name gives a bare context (no banks, emitters or events).
    AudioContext(const char* name, int32_t extraEmitters);
    ~AudioContext() override;

    // The context file's path for a name: the name itself when it holds a "/", else under
    // kFolder; ".bin" appended when it has no extension.
    static zq::String ResolvePath(const char* name);

    void PostStartEvents();
    // True when the context may be released at once.
    bool PostStopEvents();
    // True when the context may be released now.
    bool UpdateReleaseTimer(float seconds);
    // Shutdown: drops the references of all pending end callbacks.
    void ReleasePendingCallbacks();
    // From the end handler: drops the record's reference when it is still pending.
    void RemovePendingCallback(zq::sound::PostEventCallback* record);
    // The content-stage handler: loads the banks still missing.
    void RetryPendingBanks();

    const zq::String& GetPath() const { return mPath; }
    AudioEmitter* GetEmitter(size_t index) const { return index < mEmitters.size() ? mEmitters[index] : nullptr; }
    size_t GetEmitterCount() const { return mEmitters.size(); }
    const std::vector<zq::String>& GetStartEventNames() const { return mStartEventNames; }
    const std::vector<zq::String>& GetStopEventNames() const { return mStopEventNames; }
    const std::vector<zq::String>& GetOtherNames() const { return mOtherNames; }
    std::vector<zq::String> GetPendingBanks();
    size_t GetPendingCallbackCount();
    bool IsWaitingForContent() const { return mpStageListener != nullptr; }
    float GetReleaseTimer() const { return mReleaseTimer; }
    zq::thalo::AssetCollection* GetBankCollection() const { return mpBankCollection.Get(); }

    // The end-of-event handler the emitters install; runs on a sound-engine thread.
    static void OnEventEnded(zq::sound::PostEventCallback* record);

private:
    friend class AudioEmitter;
    static std::mutex& CallbackLock();
    // Under CallbackLock.
    void InsertPendingCallback(zq::sound::PostEventCallback* record);
    bool ErasePendingCallback(zq::sound::PostEventCallback* record);
    bool ReadFile();

    zq::String mPath;
    std::vector<AudioEmitter*> mEmitters;
    std::vector<zq::sound::PostEventCallback*> mPendingCallbacks; // sorted by address
    std::mutex mLock;
    float mReleaseTimer = 0.0f;
    zq::ByteVector mFileData;
    std::vector<zq::String> mStartEventNames;
    std::vector<zq::String> mStopEventNames;
    std::vector<zq::String> mOtherNames;
    std::vector<zq::String> mPendingBanks;
    std::shared_ptr<Streaming::ContentStageListeners::Registration> mpStageListener;
    zq::Ref<zq::thalo::AssetCollection> mpBankCollection;
};

} // namespace Pallo
