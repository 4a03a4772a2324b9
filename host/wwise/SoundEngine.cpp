// The sound engine proper: banks in memory, game objects, events and voices, the SDL mixer and the callback thread.
#include "wwise/SoundEngine.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace host::wwise {

namespace {

// A loaded bank's sounds live as long as any voice still plays them.
struct LoadedBank
{
    std::shared_ptr<const Bank> bank;
    int32_t refs = 0;
};

// Allocates through the memory manager's hooks (the C heap without them). Each allocator keeps
// the hooks it was made with, so a block always goes back to the hook that gave it.
template <class T>
struct HookAllocator
{
    using value_type = T;
    explicit HookAllocator(const MemSettings& settings) : allocate_(settings.allocate), free_(settings.free) {}
    template <class U>
    HookAllocator(const HookAllocator<U>& other) : allocate_(other.allocate_), free_(other.free_)
    {}
    T* allocate(size_t n)
    {
        void* block = allocate_ != nullptr ? allocate_(n * sizeof(T)) : std::malloc(n * sizeof(T));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t)
    {
        if (free_ != nullptr) {
            free_(block);
        } else {
            std::free(block);
        }
    }
    template <class U>
    bool operator==(const HookAllocator<U>& other) const
    {
        return allocate_ == other.allocate_ && free_ == other.free_;
    }

    void* (*allocate_)(size_t);
    void (*free_)(void*);
};

struct EventInstance
{
    PlayingId playingId = 0;
    uint32_t eventId = 0;
    GameObjectId object = 0;
    uint32_t flags = 0;
    EventCallback callback = nullptr;
    void* cookie = nullptr;
    int32_t voicesLeft = 0;
    uint8_t bus = kBusEffects;
};

struct Voice
{
    std::shared_ptr<const Bank> bank;
    const BankSound* sound = nullptr;
    double position = 0; // in source samples
    std::shared_ptr<EventInstance> event;
};

struct PendingCallback
{
    EventCallback callback;
    EventCallbackInfo info;
};

// One lock guards the whole engine state; the mixer holds it only while it mixes one buffer.
struct Engine
{
    std::mutex mutex;
    bool initialized = false;
    std::map<std::string, LoadedBank> banks;
    std::map<uint32_t, std::pair<std::shared_ptr<const Bank>, const BankEvent*>> events;
    std::vector<std::pair<std::shared_ptr<EventInstance>, std::vector<Voice>>> starting; // posted, before RenderAudio
    std::vector<Voice> voices;
    PlayingId nextPlayingId = 1;
    EngineState state;
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec spec{};
    bool ownsAudioSubsystem = false;

    // Callback thread.
    std::mutex callbackMutex; // guards callbacks and callbackStop
    std::condition_variable callbackWake;
    std::deque<PendingCallback> callbacks;
    bool callbackStop = false;
    std::thread callbackThread;
};

Engine& GetEngine()
{
    static Engine engine;
    return engine;
}

std::atomic<bool> gMemoryInitialized{false};
MemSettings gMemSettings;
std::mutex gLifecycleMutex; // guards gLifecycle
std::vector<std::string> gLifecycle;
std::mutex gMessageMutex;
MessageCallback gMessageCallback = nullptr;

void QueueCallback(Engine& engine, const EventInstance& event)
{
    if ((event.flags & kEndOfEvent) == 0 || event.callback == nullptr) {
        return;
    }
    PendingCallback pending{event.callback, {event.cookie, event.object, event.playingId, event.eventId}};
    {
        std::lock_guard<std::mutex> lock(engine.callbackMutex);
        engine.callbacks.push_back(pending);
    }
    engine.callbackWake.notify_one();
}

void RunCallbacks(Engine& engine)
{
    for (;;) {
        PendingCallback pending;
        {
            std::unique_lock<std::mutex> lock(engine.callbackMutex);
            engine.callbackWake.wait(lock, [&] { return engine.callbackStop || !engine.callbacks.empty(); });
            if (engine.callbacks.empty()) {
                return;
            }
            pending = engine.callbacks.front();
            engine.callbacks.pop_front();
        }
        pending.callback(kEndOfEvent, &pending.info);
    }
}

// Finished voices end their event when they were its last; called with the engine lock held.
void RetireVoice(Engine& engine, Voice& voice)
{
    if (--voice.event->voicesLeft == 0) {
        QueueCallback(engine, *voice.event);
    }
}

void Mix(void* user, Uint8* stream, int length)
{
    Engine& engine = *static_cast<Engine*>(user);
    std::memset(stream, 0, size_t(length));
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (engine.state.suspended) {
        return;
    }
    const int channels = engine.spec.channels;
    const int frames = length / int(sizeof(int16_t)) / channels;
    auto* out = reinterpret_cast<int16_t*>(stream);
    const double outRate = engine.spec.freq;
    for (Voice& voice : engine.voices) {
        const double step = voice.sound->sampleRate / outRate;
        const bool muted = voice.event->bus == kBusMusic && engine.state.backgroundMusicMuted;
        const auto& samples = voice.sound->samples;
        for (int frame = 0; frame < frames && voice.position < double(samples.size()); ++frame) {
            const int32_t sample = muted ? 0 : samples[size_t(voice.position)];
            for (int c = 0; c < channels; ++c) {
                int16_t& slot = out[frame * channels + c];
                slot = int16_t(std::clamp<int32_t>(slot + sample, INT16_MIN, INT16_MAX));
            }
            voice.position += step;
        }
    }
    auto done = std::remove_if(engine.voices.begin(), engine.voices.end(), [&](Voice& voice) {
        if (voice.position < double(voice.sound->samples.size())) {
            return false;
        }
        RetireVoice(engine, voice);
        return true;
    });
    engine.voices.erase(done, engine.voices.end());
    engine.state.activeVoices = int32_t(engine.voices.size());
}

void Message(const char* text)
{
    std::lock_guard<std::mutex> lock(gMessageMutex);
    if (gMessageCallback != nullptr) {
        gMessageCallback(text, 3);
    }
}

} // namespace

// ---- Memory manager ----

Result MemoryMgr::Init(const MemSettings& settings)
{
    if (settings.poolCount <= 0) {
        return kFail;
    }
    gMemSettings = settings;
    gMemoryInitialized = true;
    LogLifecycle("memory init");
    std::lock_guard<std::mutex> lock(GetEngine().mutex);
    GetEngine().state.memSettings = settings;
    return kSuccess;
}

bool MemoryMgr::IsInitialized()
{
    return gMemoryInitialized;
}

void MemoryMgr::Term()
{
    if (gMemoryInitialized.exchange(false)) {
        LogLifecycle("memory term");
    }
}

// ---- Sound engine ----

void SoundEngine::GetDefaultInitSettings(InitSettings& settings)
{
    settings = InitSettings();
}

void SoundEngine::GetDefaultPlatformInitSettings(PlatformSettings& settings)
{
    settings = PlatformSettings();
}

Result SoundEngine::Init(const InitSettings& init, const PlatformSettings& platform)
{
    Engine& engine = GetEngine();
    if (!gMemoryInitialized || StreamMgr::Get() == nullptr) {
        return kFail;
    }
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        if (engine.initialized) {
            return kFail;
        }
    }
    const char* driver = platform.audioDriver;
    if (driver == nullptr) {
        driver = std::getenv("SDL_AUDIODRIVER");
    }
    if (driver == nullptr || *driver == '\0') {
        driver = "dummy";
    }
    engine.ownsAudioSubsystem = SDL_WasInit(SDL_INIT_AUDIO) == 0;
    if (engine.ownsAudioSubsystem && SDL_AudioInit(driver) != 0) {
        Message(SDL_GetError());
        return kFail;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = int(platform.sampleRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &Mix;
    wanted.userdata = &engine;
    engine.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &engine.spec, 0);
    if (engine.device == 0) {
        Message(SDL_GetError());
        if (engine.ownsAudioSubsystem) {
            SDL_AudioQuit();
        }
        return kFail;
    }
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        engine.initialized = true;
        engine.state = EngineState();
        engine.state.memSettings = gMemSettings;
        engine.state.initSettings = init;
        engine.state.platformSettings = platform;
    }
    {
        std::lock_guard<std::mutex> lock(engine.callbackMutex);
        engine.callbackStop = false;
    }
    engine.callbackThread = std::thread([&engine] { RunCallbacks(engine); });
    SDL_PauseAudioDevice(engine.device, 0);
    LogLifecycle("sound init");
    return kSuccess;
}

bool SoundEngine::IsInitialized()
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    return engine.initialized;
}

void SoundEngine::Term()
{
    Engine& engine = GetEngine();
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        if (!engine.initialized) {
            return;
        }
        engine.initialized = false;
    }
    SDL_CloseAudioDevice(engine.device);
    engine.device = 0;
    if (engine.ownsAudioSubsystem) {
        SDL_AudioQuit();
    }
    {
        // Every event still playing or about to start ends now: callers own their callback
        // records until the end callback, so skipping it would lose them.
        std::lock_guard<std::mutex> lock(engine.mutex);
        for (Voice& voice : engine.voices) {
            RetireVoice(engine, voice);
        }
        engine.voices.clear();
        for (auto& starting : engine.starting) {
            QueueCallback(engine, *starting.first);
        }
        engine.starting.clear();
        engine.state.activeVoices = 0;
    }
    {
        std::lock_guard<std::mutex> lock(engine.callbackMutex);
        engine.callbackStop = true;
    }
    engine.callbackWake.notify_all();
    engine.callbackThread.join();
    std::lock_guard<std::mutex> lock(engine.mutex);
    LogLifecycle("sound term");
    engine.events.clear();
    engine.banks.clear();
}

Result SoundEngine::LoadBank(const char* name, int32_t /*pool*/, uint32_t& bankId)
{
    Engine& engine = GetEngine();
    if (name == nullptr) {
        return kFail;
    }
    bankId = GetIDFromString(name);
    {
        std::lock_guard<std::mutex> lock(engine.mutex);
        if (!engine.initialized) {
            return kFail;
        }
        auto found = engine.banks.find(name);
        if (found != engine.banks.end()) {
            ++found->second.refs;
            ++engine.state.bankRefs[name];
            return kBankAlreadyLoaded;
        }
    }
    StreamMgr* streams = StreamMgr::Get();
    if (streams == nullptr) {
        return kFail;
    }
    // The file is read without the engine lock: the mixer keeps running meanwhile.
    std::optional<std::vector<uint8_t>> bytes = streams->ReadFile(name);
    if (!bytes) {
        return kFail;
    }
    std::optional<Bank> parsed = ParseBank(bytes->data(), bytes->size());
    if (!parsed) {
        Message("bank rejected: malformed");
        return kFail;
    }
    auto bank = std::make_shared<const Bank>(std::move(*parsed));
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized) {
        return kFail;
    }
    LoadedBank& loaded = engine.banks[name];
    if (loaded.bank) {
        // Another thread loaded it while this one read the file.
        ++loaded.refs;
        ++engine.state.bankRefs[name];
        return kBankAlreadyLoaded;
    }
    loaded.bank = bank;
    loaded.refs = 1;
    engine.state.bankRefs[name] = 1;
    engine.state.bankLoadLog.push_back(std::string("+") + name);
    for (const BankEvent& event : bank->events) {
        engine.events[GetIDFromString(event.name)] = {bank, &event};
    }
    return kSuccess;
}

Result SoundEngine::UnloadBank(const char* name)
{
    Engine& engine = GetEngine();
    if (name == nullptr) {
        return kFail;
    }
    std::lock_guard<std::mutex> lock(engine.mutex);
    auto found = engine.banks.find(name);
    if (!engine.initialized || found == engine.banks.end()) {
        return kFail;
    }
    if (--found->second.refs > 0) {
        --engine.state.bankRefs[name];
        return kSuccess;
    }
    const std::shared_ptr<const Bank> bank = found->second.bank;
    for (auto it = engine.events.begin(); it != engine.events.end();) {
        it = it->second.first == bank ? engine.events.erase(it) : std::next(it);
    }
    engine.banks.erase(found);
    engine.state.bankRefs.erase(name);
    engine.state.bankLoadLog.push_back(std::string("-") + name);
    return kSuccess;
}

Result SoundEngine::RegisterGameObj(GameObjectId id, const char* name, uint32_t /*listenerMask*/)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized || id == kGlobalGameObject) {
        return kFail;
    }
    engine.state.gameObjects[id] = name != nullptr ? name : "";
    return kSuccess;
}

Result SoundEngine::UnregisterGameObj(GameObjectId id)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized) {
        return kFail;
    }
    engine.state.gameObjects.erase(id);
    engine.state.positions.erase(id);
    return kSuccess;
}

void SoundEngine::StopAll(GameObjectId id)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized) {
        return;
    }
    ++engine.state.lastStopAll;
    auto stopped = std::remove_if(engine.voices.begin(), engine.voices.end(), [&](Voice& voice) {
        if (voice.event->object != id && id != kGlobalGameObject) {
            return false;
        }
        RetireVoice(engine, voice);
        return true;
    });
    engine.voices.erase(stopped, engine.voices.end());
    engine.state.activeVoices = int32_t(engine.voices.size());
}

PlayingId SoundEngine::PostEvent(uint32_t eventId, GameObjectId object, uint32_t flags, EventCallback callback,
                                 void* cookie)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    auto found = engine.events.find(eventId);
    if (!engine.initialized || found == engine.events.end()) {
        return 0;
    }
    // Event instances come from the memory manager: they are made on the caller's thread and
    // freed on the mixer's or the callback thread.
    auto instance = std::allocate_shared<EventInstance>(HookAllocator<EventInstance>(gMemSettings));
    instance->playingId = engine.nextPlayingId++;
    if (engine.nextPlayingId == 0) {
        engine.nextPlayingId = 1;
    }
    instance->eventId = eventId;
    instance->object = object;
    instance->flags = flags;
    instance->callback = callback;
    instance->cookie = cookie;
    instance->bus = found->second.second->bus;
    std::vector<Voice> voices;
    for (uint32_t index : found->second.second->sounds) {
        const BankSound& sound = found->second.first->sounds[index];
        if (!sound.samples.empty()) {
            voices.push_back({found->second.first, &sound, 0.0, instance});
        }
    }
    instance->voicesLeft = int32_t(voices.size());
    engine.starting.emplace_back(instance, std::move(voices));
    // The log is for inspection; a long run keeps only its recent part.
    if (engine.state.posted.size() >= 65536) {
        engine.state.posted.erase(engine.state.posted.begin(), engine.state.posted.begin() + 32768);
    }
    engine.state.posted.push_back({eventId, object, flags, callback != nullptr, cookie});
    return instance->playingId;
}

PlayingId SoundEngine::PostEvent(const char* eventName, GameObjectId object, uint32_t flags, EventCallback callback,
                                 void* cookie)
{
    if (eventName == nullptr) {
        return 0;
    }
    return PostEvent(GetIDFromString(eventName), object, flags, callback, cookie);
}

Result SoundEngine::SetPosition(GameObjectId object, const SoundPosition& position)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized) {
        return kFail;
    }
    engine.state.positions[object] = position;
    return kSuccess;
}

Result SoundEngine::SetListenerPosition(const SoundPosition& position, uint32_t index)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized || index != 0) {
        return kFail;
    }
    engine.state.listener = position;
    return kSuccess;
}

Result SoundEngine::SetRTPCValue(uint32_t id, float value, GameObjectId object, int32_t, int32_t, bool)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized) {
        return kFail;
    }
    engine.state.parameters[{id, object}] = value;
    return kSuccess;
}

Result SoundEngine::SetRTPCValue(const char* name, float value, GameObjectId object, int32_t durationMs, int32_t curve,
                                 bool bypassInterpolation)
{
    if (name == nullptr) {
        return kFail;
    }
    return SetRTPCValue(GetIDFromString(name), value, object, durationMs, curve, bypassInterpolation);
}

Result SoundEngine::SetSwitch(const char* group, const char* state, GameObjectId object)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized || group == nullptr || state == nullptr) {
        return kFail;
    }
    engine.state.switches[{group, object}] = state;
    return kSuccess;
}

Result SoundEngine::RenderAudio(bool /*allowSyncRender*/)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized) {
        return kFail;
    }
    ++engine.state.renderCount;
    for (auto& [instance, voices] : engine.starting) {
        if (voices.empty()) {
            // Nothing to hear: the event ends at once.
            QueueCallback(engine, *instance);
        }
        for (Voice& voice : voices) {
            engine.voices.push_back(std::move(voice));
        }
    }
    engine.starting.clear();
    engine.state.activeVoices = int32_t(engine.voices.size());
    return kSuccess;
}

void SoundEngine::MuteBackgroundMusic(bool mute)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    engine.state.backgroundMusicMuted = mute;
}

Result SoundEngine::Suspend(bool /*renderAnyway*/)
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized) {
        return kFail;
    }
    engine.state.suspended = true;
    ++engine.state.suspendCount;
    return kSuccess;
}

Result SoundEngine::WakeupFromSuspend()
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (!engine.initialized) {
        return kFail;
    }
    engine.state.suspended = false;
    ++engine.state.wakeCount;
    return kSuccess;
}

EngineState SoundEngine::GetState()
{
    Engine& engine = GetEngine();
    std::lock_guard<std::mutex> lock(engine.mutex);
    return engine.state;
}

// ---- Music engine and messages ----

Result MusicEngine::Init()
{
    if (!SoundEngine::IsInitialized()) {
        return kFail;
    }
    LogLifecycle("music init");
    return kSuccess;
}

void MusicEngine::Term()
{
    LogLifecycle("music term");
}

std::vector<std::string> GetLifecycleLog()
{
    std::lock_guard<std::mutex> lock(gLifecycleMutex);
    return gLifecycle;
}

void ClearLifecycleLog()
{
    std::lock_guard<std::mutex> lock(gLifecycleMutex);
    gLifecycle.clear();
}

void LogLifecycle(const char* step)
{
    std::lock_guard<std::mutex> lock(gLifecycleMutex);
    gLifecycle.emplace_back(step);
}

void SetMessageOutput(int32_t /*level*/, MessageCallback callback)
{
    {
        std::lock_guard<std::mutex> lock(gMessageMutex);
        gMessageCallback = callback;
    }
    LogLifecycle("message output");
}

} // namespace host::wwise
