// The host's sound engine: memory and stream managers, blocking streaming devices, banks, events and mixing over SDL
// audio.
#pragma once

// Invariants:
// - Results are small integers: kSuccess 1, kFail 2; a bank load of a bank already in memory
//   gives kBankAlreadyLoaded (69) and counts one more reference: each load needs its unload.
// - Every file the engine reads goes through the streaming device's I/O threads, which call the
//   file-location resolver and the blocking hook; the caller of LoadBank blocks until they finish.
// - Posted events start at the next RenderAudio; end-of-event callbacks run on the engine's
//   callback thread, never on the caller's or the mixer's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::wwise {

using Result = int32_t;
inline constexpr Result kSuccess = 1;
inline constexpr Result kFail = 2;
inline constexpr Result kBankAlreadyLoaded = 69;

using GameObjectId = uint64_t;
inline constexpr GameObjectId kGlobalGameObject = ~GameObjectId(0);
using PlayingId = uint32_t;
using DeviceId = int32_t;
inline constexpr DeviceId kInvalidDevice = -1;

// ---- Memory manager ----

// The engine's event instances are allocated through the hooks, from any engine thread.
struct MemSettings
{
    int32_t poolCount = 8;
    void* (*allocate)(size_t size) = nullptr; // null: the C heap
    void (*free)(void* block) = nullptr;
};

namespace MemoryMgr {
Result Init(const MemSettings& settings);
bool IsInitialized();
void Term();
} // namespace MemoryMgr

// ---- Streaming ----

struct FileDesc
{
    int64_t fileSize = 0;
    uint32_t sector = 0;
    uint32_t customParamSize = 0;
    void* customParam = nullptr;
    uint64_t fileHandle = 0;
    DeviceId deviceId = kInvalidDevice;
};

struct FileSystemFlags
{
    uint32_t companyId = 0; // owner of the file format; 0 and 1 are ours
    uint32_t codecId = 0;   // non-zero for a streamed media file
    bool isLanguageSpecific = false;
};

enum class OpenMode : int32_t
{
    Read = 0,
    Write = 1,
    WriteOverwrite = 2,
    ReadWrite = 3,
};

struct TransferInfo
{
    uint64_t filePosition = 0;
    uint32_t bufferSize = 0;
    uint32_t requestedSize = 0;
    // Set by the hook: the bytes actually placed in the buffer.
    uint32_t transferredSize = 0;
};

struct IoHeuristics
{
    float deadline = 0.0f;
    int32_t priority = 50;
};

struct DeviceDesc
{
    DeviceId deviceId = kInvalidDevice;
    bool canWrite = false;
    bool canRead = false;
    char16_t deviceName[16] = {};
    uint32_t deviceNameSize = 0;
};

inline constexpr uint32_t kSchedulerBlocking = 0x01;

struct DeviceSettings
{
    uint32_t schedulerTypeFlags = kSchedulerBlocking;
    uint32_t granularity = 16 * 1024; // bytes per Read
    int32_t ioThreadCount = 1;
};

class IFileLocationResolver
{
public:
    virtual ~IFileLocationResolver() = default;
    virtual Result OpenByName(const char* fileName, OpenMode mode, const FileSystemFlags* flags, bool& syncOpen,
                              FileDesc& desc) = 0;
    virtual Result OpenById(uint32_t fileId, OpenMode mode, const FileSystemFlags* flags, bool& syncOpen,
                            FileDesc& desc) = 0;
};

class ILowLevelIOHook
{
public:
    virtual ~ILowLevelIOHook() = default;
    virtual Result Close(FileDesc& desc) = 0;
    virtual uint32_t GetBlockSize(FileDesc& desc) = 0;
    virtual void GetDeviceDescription(DeviceDesc& desc) = 0;
    virtual uint32_t GetDeviceData() = 0;
};

// Called from the device's I/O threads, possibly several at once.
class IIOHookBlocking : public ILowLevelIOHook
{
public:
    virtual Result Read(FileDesc& desc, const IoHeuristics& heuristics, void* buffer, TransferInfo& transfer) = 0;
    virtual Result Write(FileDesc& desc, const IoHeuristics& heuristics, void* data, TransferInfo& transfer) = 0;
};

class StreamMgr
{
public:
    struct Settings
    {
        uint32_t maxDevices = 4;
    };
    static void GetDefaultSettings(Settings& settings) { settings = Settings(); }
    static void GetDefaultDeviceSettings(DeviceSettings& settings) { settings = DeviceSettings(); }

    // Null when a stream manager exists already.
    static StreamMgr* Create(const Settings& settings);
    static StreamMgr* Get();
    // Destroys every device still open and the manager.
    void Destroy();

    IFileLocationResolver* GetFileLocationResolver() const { return mResolver; }
    void SetFileLocationResolver(IFileLocationResolver* resolver) { mResolver = resolver; }

    // Starts the device's I/O threads; kInvalidDevice for a non-blocking scheduler, a null hook
    // or no free device slot.
    DeviceId CreateDevice(const DeviceSettings& settings, IIOHookBlocking* hook);
    Result DestroyDevice(DeviceId id);

    // Reads a whole file through the resolver and the first live device's hook, on its I/O
    // threads; the caller blocks. nullopt on any open, read or close failure.
    std::optional<std::vector<uint8_t>> ReadFile(const char* name);

private:
    explicit StreamMgr(const Settings& settings) : mSettings(settings) {}
    ~StreamMgr();
    Settings mSettings;
    IFileLocationResolver* mResolver = nullptr;
};

// ---- Banks ----

// A parsed bank: mono 16-bit sounds and the events that play them. Layout, little-endian:
// "ZQBK", version 1, sound count, event count (u32 each); per sound its id, sample rate and
// sample count (u32 each) and the samples (i16); per event a u16 name length, the name, a bus
// byte (0 effects, 1 background music), a sound count byte and that many u32 sound indices.
struct BankSound
{
    uint32_t id = 0;
    uint32_t sampleRate = 0;
    std::vector<int16_t> samples;
};
struct BankEvent
{
    std::string name;
    uint8_t bus = 0;
    std::vector<uint32_t> sounds; // indices into Bank::sounds
};
struct Bank
{
    std::vector<BankSound> sounds;
    std::vector<BankEvent> events;
};
inline constexpr uint32_t kBankMagic = 0x4B42515A; // "ZQBK" read little-endian
inline constexpr uint32_t kBankVersion = 1;
inline constexpr uint8_t kBusEffects = 0;
inline constexpr uint8_t kBusMusic = 1;

// Any bytes; nullopt unless they are one whole, consistent bank.
std::optional<Bank> ParseBank(const uint8_t* data, size_t size);
std::vector<uint8_t> SerializeBank(const Bank& bank);

// The engine's 32-bit id of a name: FNV-1 over the lower-cased bytes.
uint32_t GetIDFromString(std::string_view name);

// ---- Sound engine ----

struct InitSettings
{
    uint32_t defaultPoolSize = 0x100000;
    void (*assertHook)(const char* expression, const char* file, int line) = nullptr;
};

struct PlatformSettings
{
    uint32_t lowerEnginePoolSize = 16 * 0x100000;
    uint32_t audioSessionCategory = 1;        // 0 ambient, 1 solo ambient
    uint32_t audioSessionCategoryOptions = 0; // 1 mix with other audio
    uint32_t sampleRate = 48000;
    // The SDL audio driver; null takes SDL_AUDIODRIVER from the environment, else "dummy".
    const char* audioDriver = nullptr;
};

struct Vector3
{
    float x = 0, y = 0, z = 0;
};
struct SoundPosition
{
    Vector3 front;
    Vector3 top;
    Vector3 position;
};

inline constexpr uint32_t kEndOfEvent = 0x01;

struct EventCallbackInfo
{
    void* cookie = nullptr; // first: callers find their record here
    GameObjectId gameObject = 0;
    PlayingId playingId = 0;
    uint32_t eventId = 0;
};
using EventCallback = void (*)(uint32_t type, EventCallbackInfo* info);

// What tests and tools can see of the engine.
struct EngineState
{
    std::map<std::string, int32_t> bankRefs; // loaded banks and their load counts
    std::vector<std::string> bankLoadLog;    // "+name" per file read, "-name" per unload that freed it
    std::map<GameObjectId, std::string> gameObjects;
    std::map<GameObjectId, SoundPosition> positions;
    std::optional<SoundPosition> listener;
    std::map<std::pair<uint32_t, GameObjectId>, float> parameters;
    std::map<std::pair<std::string, GameObjectId>, std::string> switches;
    struct Post
    {
        uint32_t eventId = 0;
        GameObjectId object = 0;
        uint32_t flags = 0;
        bool withCallback = false;
        void* cookie = nullptr;
    };
    std::vector<Post> posted; // every successful post, in order
    int32_t activeVoices = 0;
    bool backgroundMusicMuted = false;
    bool suspended = false;
    int32_t suspendCount = 0;
    int32_t wakeCount = 0;
    int32_t renderCount = 0;
    uint32_t lastStopAll = 0;
    InitSettings initSettings;
    PlatformSettings platformSettings;
    MemSettings memSettings;
};

namespace SoundEngine {
void GetDefaultInitSettings(InitSettings& settings);
void GetDefaultPlatformInitSettings(PlatformSettings& settings);
// Opens the audio device and starts the mixer and callback threads.
Result Init(const InitSettings& init, const PlatformSettings& platform);
bool IsInitialized();
// Closes the device, ends every playing or posted event (their end callbacks run before it
// returns) and stops the threads.
void Term();

Result LoadBank(const char* name, int32_t pool, uint32_t& bankId);
Result UnloadBank(const char* name);

Result RegisterGameObj(GameObjectId id, const char* name, uint32_t listenerMask);
Result UnregisterGameObj(GameObjectId id);
void StopAll(GameObjectId id);

// 0 when nothing was posted (unknown event, engine not running).
PlayingId PostEvent(uint32_t eventId, GameObjectId object, uint32_t flags, EventCallback callback, void* cookie);
PlayingId PostEvent(const char* eventName, GameObjectId object, uint32_t flags, EventCallback callback, void* cookie);

Result SetPosition(GameObjectId object, const SoundPosition& position);
Result SetListenerPosition(const SoundPosition& position, uint32_t index);

Result SetRTPCValue(uint32_t id, float value, GameObjectId object, int32_t durationMs, int32_t curve,
                    bool bypassInterpolation);
Result SetRTPCValue(const char* name, float value, GameObjectId object, int32_t durationMs, int32_t curve,
                    bool bypassInterpolation);
Result SetSwitch(const char* group, const char* state, GameObjectId object);

// Starts the events posted since the last call.
Result RenderAudio(bool allowSyncRender);
void MuteBackgroundMusic(bool mute);
// While suspended the mixer outputs silence and playing events keep their place.
Result Suspend(bool renderAnyway);
Result WakeupFromSuspend();

EngineState GetState();
} // namespace SoundEngine

namespace MusicEngine {
Result Init();
void Term();
} // namespace MusicEngine

// The start and stop steps of the memory manager, stream manager, devices, sound and music
// engines in the order they happened ("memory init", "device destroy", ...), for checking the order.
std::vector<std::string> GetLifecycleLog();
void ClearLifecycleLog();
// Appends one step; used by the engine's parts.
void LogLifecycle(const char* step);

using MessageCallback = void (*)(const char* message, int32_t level);
void SetMessageOutput(int32_t level, MessageCallback callback);

} // namespace host::wwise
