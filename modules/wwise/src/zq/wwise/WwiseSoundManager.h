// zq::sound::WwiseSoundManager: starts and stops the sound engine, places the listener and posts events for the engine.
#pragma once

#include "zq/RefCounted.h"
#include "zq/asset/HandleTable.h"
#include "zq/stdc/basic_string.h"
#include "zq/wwise/WwiseIOHookBlocking.h"
#include "zq/wwise/WwiseSoundManagerConfig.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace zq::sound {

// The end-of-event record a caller hands to PostEvent. The caller allocates it; from a
// successful post on, its callback owns it.
struct PostEventCallback
{
    std::function<void(PostEventCallback*)> m_Callback;
    void* m_UserData = nullptr;
    int32_t m_Flags = 0; // 1 asks for the end-of-event notification
};

// The engine's one sound manager. It takes no lock: callers serialise their calls (the game
// calls it from the frame thread). The sound engine runs the allocation hooks, the file hook and
// the end-of-event callbacks on its own threads; callbacks guard their own data.
class WwiseSoundManager
{
public:
    // Publishes the instance, runs Init, sets the initialised flag whatever Init achieved, then
    // sends the game parameters set meanwhile. bankNames ends with a null entry; config may be null.
    static void CreateAndInitialize(const char* const* bankNames, Ref<WwiseSoundManagerConfig> config);
    static WwiseSoundManager* Get();
    static bool IsInitialized();
    // Stops the sound engine and frees the instance; nothing without one.
    static void Term();

    // Whether the platform asks secondary audio (our background music) to be silenced. The
    // default asks the platform; tests replace it. Null restores the default.
    static void SetSecondaryAudioSilencedQuery(std::function<bool()> query);

    void Update();
    void Suspend(uint8_t flag);
    void Resume(uint8_t flag);
    void CheckBackgroundMusic() { m_BackgroundMusicCheckPending = true; }

    void RegisterGameObject(uint64_t id);
    void UnregisterGameObject(uint64_t id, bool stopFirst);
    int32_t SetListenerTransform(const Matrix44& transform);
    void SetGameObjectTransform(uint64_t id, const Matrix44& transform);

    bool PostEvent(uint32_t eventId, uint64_t gameObject, PostEventCallback* callback = nullptr);
    bool PostEvent(const char* eventName, uint64_t gameObject, PostEventCallback* callback = nullptr);
    void SetSwitch(const char* group, const char* state, uint64_t gameObject);
    void SetRTPCValue(const char* name, float value);
    void SetRTPCValueGlobal(const char* name, float value);

    // The asset handle of the bank at path in the current asset collection; 0 when none could be made.
    static thalo::Handle_t LoadBankAsset(const char* path);
    void QueueBankReload(thalo::Handle_t handle) { m_BankReloadQueue.push_back(handle); }

    uint64_t GetListenerId() const { return m_ListenerId; }
    const Matrix44& GetListenerTransform() const { return m_ListenerTransform; }
    const WwiseSoundManagerConfig& GetConfig() const { return *m_Config; }
    WwiseIOHookBlocking* GetIOHook() const { return m_IOHook.get(); }
    size_t GetBankReloadQueueSize() const { return m_BankReloadQueue.size(); }
    size_t GetPendingParameterCount() const { return m_PendingParameters.size(); }
    bool IsSuspended() const { return m_Suspended; }

private:
    // Byte-wise over the common length, the shorter key first when equal.
    struct KeyLess
    {
        bool operator()(const String& a, const String& b) const
        {
            return std::string_view(a.data(), a.size()) < std::string_view(b.data(), b.size());
        }
    };

    WwiseSoundManager() = default;
    ~WwiseSoundManager();
    void Init(const char* const* bankNames);
    void ApplyTransform(const Matrix44& transform, host::wwise::SoundPosition& out) const;

    std::unique_ptr<WwiseIOHookBlocking> m_IOHook;
    int32_t m_NextGameObjectId = 0;
    uint64_t m_ListenerId = 0;
    Matrix44 m_ListenerTransform = kIdentityMatrix;
    std::vector<thalo::Handle_t> m_BankReloadQueue;
    Ref<WwiseSoundManagerConfig> m_Config;
    std::map<String, float, KeyLess> m_PendingParameters;
    bool m_Suspended = false;
    uint8_t m_SuspendFlag = 0;
    bool m_WakePending = false;
    bool m_BackgroundMusicCheckPending = false;
};

} // namespace zq::sound
