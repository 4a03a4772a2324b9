// Audio contexts: reading the context file, loading and retrying banks, posting events and waiting for stop events.
#include "audio/AudioContext.h"

#include "audio/AudioManagerComponent.h"
#include "core_plus/FlatBufferFileContainer.h"
#include "schema/AudioContextData_generated.h"
#include "zq/asset/AssetManager.h"
#include "zq/wwise/WwiseBank.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Pallo {

using zq::sound::PostEventCallback;
using zq::sound::WwiseBank;
using zq::sound::WwiseSoundManager;

namespace {

bool SoundManagerReady()
{
    return WwiseSoundManager::Get() != nullptr && WwiseSoundManager::IsInitialized();
}

// A bank asset handle that resolves to a bank the sound engine took.
bool BankLoaded(zq::thalo::Handle_t handle)
{
    zq::thalo::AssetManager* assets = zq::thalo::AssetManager::Get();
    auto* bank = assets != nullptr ? dynamic_cast<WwiseBank*>(assets->GetAsset(handle)) : nullptr;
    return bank != nullptr && bank->m_Loaded;
}

void AppendStrings(std::vector<zq::String>& out,
                   const flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>* in)
{
    if (in == nullptr) {
        return;
    }
    for (const flatbuffers::String* text : *in) {
        if (text != nullptr) {
            out.emplace_back(text->c_str(), text->size());
        }
    }
}

void OnContentStage(void* user, int32_t)
{
    static_cast<AudioContext*>(user)->RetryPendingBanks();
}

} // namespace

// ---- Emitters ----

AudioEmitter::~AudioEmitter() = default;

bool AudioEmitter::PostEvent(const char* eventName, AudioContext* context, bool withCallback)
{
    WwiseSoundManager* manager = WwiseSoundManager::Get();
    if (manager == nullptr) {
        return false;
    }
    if (!withCallback || context == nullptr) {
        return manager->PostEvent(eventName, mGameObjectId);
    }
    auto* record = new PostEventCallback;
    record->m_Callback = &AudioContext::OnEventEnded;
    record->m_UserData = context;
    record->m_Flags = 1;
    // Listed and counted before the post: the event may end on an engine thread before
    // PostEvent returns, and its handler must find the record.
    {
        std::lock_guard<std::mutex> lock(AudioContext::CallbackLock());
        context->InsertPendingCallback(record);
        context->AddRef();
    }
    if (manager->PostEvent(eventName, mGameObjectId, record)) {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(AudioContext::CallbackLock());
        context->ErasePendingCallback(record);
    }
    delete record;
    context->Release(); // the caller still holds the context
    return false;
}

// ---- Context ----

std::mutex& AudioContext::CallbackLock()
{
    static std::mutex lock;
    return lock;
}

AudioContext::AudioContext(const char* name, int32_t extraEmitters)
{
    if (name == nullptr) {
        return;
    }
    mpBankCollection = zq::thalo::AssetCollection::Create("BankAssetCollection", 1);

    mPath = ResolvePath(name);

    if (SoundManagerReady() && ReadFile()) {
        auto* data = flatbuffers::GetRoot<Schema::AudioContextData>(mFileData.data());
        {
            std::lock_guard<std::mutex> lock(mLock);
            if (data->banks() != nullptr) {
                for (const flatbuffers::String* bank : *data->banks()) {
                    if (bank == nullptr) {
                        continue;
                    }
                    const std::string_view bankName(bank->c_str(), bank->size());
                    zq::String bankPath("published/sound/");
                    bankPath.append(bankName.data(), bankName.size());
                    if (bankName.find(".bnk") == std::string_view::npos) {
                        bankPath += ".bnk";
                    }
                    zq::thalo::Handle_t handle = 0;
                    {
                        zq::thalo::ScopedAssetCollection scope(mpBankCollection.Get());
                        handle = WwiseSoundManager::LoadBankAsset(bankPath.c_str());
                    }
                    if (!BankLoaded(handle)) {
                        mPendingBanks.push_back(bankPath);
                    }
                }
            }
            if (!mPendingBanks.empty()) {
                mpStageListener = Streaming::ContentStageListeners::Get().Register(&OnContentStage, this);
            }
        }
        if (data->start_event() != nullptr) {
            mStartEventNames.emplace_back(data->start_event()->c_str(), data->start_event()->size());
        }
        AppendStrings(mStartEventNames, data->start_events());
        if (data->stop_event() != nullptr) {
            mStopEventNames.emplace_back(data->stop_event()->c_str(), data->stop_event()->size());
        }
        AppendStrings(mStopEventNames, data->stop_events());
        AppendStrings(mOtherNames, data->other_names());
    }

    AudioManagerComponent* audio = AudioManagerComponent::Get();
    for (int32_t i = 0; i <= extraEmitters; ++i) {
        uint32_t id = 0;
        if (audio != nullptr) {
            id = audio->AllocateGameObjectId();
            if (id != 0 && WwiseSoundManager::Get() != nullptr) {
                WwiseSoundManager::Get()->RegisterGameObject(id);
            }
        }
        mEmitters.push_back(new AudioEmitter(id));
    }
    PostStartEvents();
}

zq::String AudioContext::ResolvePath(const char* name)
{
    const std::string_view text(name);
    zq::String path = text.find('/') != std::string_view::npos ? zq::String(name) : zq::String(kFolder) + name;
    const std::string_view view(path.data(), path.size());
    const size_t slash = view.rfind('/');
    if (view.find('.', slash == std::string_view::npos ? 0 : slash) == std::string_view::npos) {
        path += ".bin";
    }
    return path;
}

bool AudioContext::ReadFile()
{
    auto container = FlatBufferFileContainer::Open(std::string(mPath.c_str()));
    if (!container) {
        return false;
    }
    FlatBufferFileContainer::ReadAll(container, mFileData);
    // The file comes from downloaded content: a buffer that is not a whole context table is
    // treated as a missing file rather than followed out of bounds.
    flatbuffers::Verifier verifier(mFileData.data(), mFileData.size());
    if (mFileData.empty() || !Schema::VerifyAudioContextDataBuffer(verifier)) {
        mFileData.clear();
        return false;
    }
    return true;
}

AudioContext::~AudioContext()
{
    AudioManagerComponent* audio = AudioManagerComponent::Get();
    for (AudioEmitter* emitter : mEmitters) {
        const uint32_t id = emitter->GetGameObjectId();
        if (id != 0) {
            if (WwiseSoundManager* manager = WwiseSoundManager::Get()) {
                manager->UnregisterGameObject(id, false);
            }
            if (audio != nullptr) {
                audio->FreeGameObjectId(id);
            }
        }
        delete emitter;
    }
    mEmitters.clear();
    mpStageListener.reset();
    mpBankCollection = nullptr;
}

void AudioContext::PostStartEvents()
{
    if (mEmitters.empty()) {
        return;
    }
    for (const zq::String& name : mStartEventNames) {
        mEmitters[0]->PostEvent(name.c_str(), nullptr, false);
    }
}

bool AudioContext::PostStopEvents()
{
    if (mStopEventNames.empty() || mEmitters.empty()) {
        return true;
    }
    int32_t posted = 0;
    for (const zq::String& name : mStopEventNames) {
        if (mEmitters[0]->PostEvent(name.c_str(), this, true)) {
            ++posted;
        }
    }
    if (posted == 0) {
        return true;
    }
    mReleaseTimer = kReleaseSeconds;
    return false;
}

bool AudioContext::UpdateReleaseTimer(float seconds)
{
    if ((GetRefCount() & 0x7FFFFFFF) == 1) {
        return true;
    }
    mReleaseTimer -= seconds;
    if (mReleaseTimer > 0.0f) {
        return false;
    }
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(CallbackLock());
        for (PostEventCallback* record : mPendingCallbacks) {
            record->m_UserData = nullptr;
        }
        dropped = mPendingCallbacks.size();
        mPendingCallbacks.clear();
    }
    // The audio manager still holds its own reference, so none of these is the last.
    for (size_t i = 0; i < dropped; ++i) {
        Release();
    }
    return true;
}

void AudioContext::ReleasePendingCallbacks()
{
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(CallbackLock());
        for (PostEventCallback* record : mPendingCallbacks) {
            record->m_UserData = nullptr;
        }
        dropped = mPendingCallbacks.size();
        mPendingCallbacks.clear();
    }
    for (size_t i = 0; i < dropped; ++i) {
        Release();
    }
}

void AudioContext::RemovePendingCallback(PostEventCallback* record)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(CallbackLock());
        found = ErasePendingCallback(record);
        if (found) {
            record->m_UserData = nullptr;
        }
    }
    if (found) {
        Release(); // may be the last reference
    }
}

void AudioContext::OnEventEnded(PostEventCallback* record)
{
    AudioManagerComponent* audio = AudioManagerComponent::Get();
    AudioContext* context = nullptr;
    if (audio != nullptr && audio->IsInitialized() && !audio->IsShuttingDown()) {
        // The pointer is non-null only while the record is listed, and the listing holds a
        // reference: the context is alive here. Taking one of our own keeps it alive past the lock.
        std::lock_guard<std::mutex> lock(CallbackLock());
        context = static_cast<AudioContext*>(record->m_UserData);
        if (context != nullptr) {
            context->AddRef();
        }
    }
    if (context != nullptr) {
        context->RemovePendingCallback(record);
        context->Release();
    }
    delete record;
}

void AudioContext::InsertPendingCallback(PostEventCallback* record)
{
    auto at = std::lower_bound(mPendingCallbacks.begin(), mPendingCallbacks.end(), record);
    if (at == mPendingCallbacks.end() || *at != record) {
        mPendingCallbacks.insert(at, record);
    }
}

bool AudioContext::ErasePendingCallback(PostEventCallback* record)
{
    auto at = std::lower_bound(mPendingCallbacks.begin(), mPendingCallbacks.end(), record);
    if (at == mPendingCallbacks.end() || *at != record) {
        return false;
    }
    mPendingCallbacks.erase(at);
    return true;
}

void AudioContext::RetryPendingBanks()
{
    std::lock_guard<std::mutex> lock(mLock);
    if (!SoundManagerReady()) {
        return;
    }
    std::vector<zq::String> pending;
    pending.swap(mPendingBanks);
    for (const zq::String& path : pending) {
        const zq::thalo::Handle_t handle = WwiseSoundManager::LoadBankAsset(path.c_str());
        if (BankLoaded(handle)) {
            mpBankCollection->RetainHandle(handle);
        } else {
            mPendingBanks.push_back(path);
        }
    }
    if (mPendingBanks.empty()) {
        mpStageListener.reset();
    }
}

std::vector<zq::String> AudioContext::GetPendingBanks()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mPendingBanks;
}

size_t AudioContext::GetPendingCallbackCount()
{
    std::lock_guard<std::mutex> lock(CallbackLock());
    return mPendingCallbacks.size();
}

} // namespace Pallo
