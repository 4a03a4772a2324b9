// Tests of the game's audio manager and audio contexts: files, banks, content-stage retries, start and stop events.
#include "../../../modules/wwise/tests/zq/wwise/SoundTestFixture.h"

#include "audio/AudioContext.h"
#include "audio/AudioManagerComponent.h"
#include "schema/AudioContextData_generated.h"
#include "streaming/ContentStageListeners.h"
#include "zq/serialization/Conversion.h"
#include "zq/serialization/Settings.h"

namespace Pallo::test {

namespace wwise = host::wwise;
namespace fs = std::filesystem;
using zq::sound::WwiseSoundManager;

class AudioContextTest : public zq::sound::test::SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        fs::create_directories(mRoot / "published/flatbuffers/AudioContextData");
        WriteBank("sound", "Music.bnk", {"Play_Start=440:30", "Play_Start2=550:30", "Play_Stop=660:30"});
        WriteBank("sound", "Sfx.bnk", {"Play_Stop2=880:30"});
        Streaming::ContentStageListeners::Get().Reset();
        mAudio = AudioManagerComponent::Create();
        mAudio->Init({});
    }
    void TearDown() override
    {
        AudioManagerComponent::Destroy();
        SoundTest::TearDown();
    }
    void WriteContext(const std::string& name, const std::vector<std::string>& banks, const char* startEvent,
                      const std::vector<std::string>& startEvents, const char* stopEvent,
                      const std::vector<std::string>& stopEvents, const std::vector<std::string>& others = {})
    {
        flatbuffers::FlatBufferBuilder builder;
        auto strings = [&](const std::vector<std::string>& list) { return builder.CreateVectorOfStrings(list); };
        auto root =
            Schema::CreateAudioContextData(builder, strings(banks), startEvent ? builder.CreateString(startEvent) : 0,
                                           stopEvent ? builder.CreateString(stopEvent) : 0, strings(others),
                                           strings(startEvents), strings(stopEvents));
        builder.Finish(root);
        WriteBytes("flatbuffers/AudioContextData", name,
                   std::vector<uint8_t>(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()));
    }
    static std::vector<wwise::EngineState::Post> Posted() { return wwise::SoundEngine::GetState().posted; }

    AudioManagerComponent* mAudio = nullptr;
};

TEST_F(AudioContextTest, NamesBecomePathsUnderTheContextFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"UIAudioContext.bin", "/published/flatbuffers/AudioContextData/UIAudioContext.bin"},
        {"BuildMode", "/published/flatbuffers/AudioContextData/BuildMode.bin"},
        {"/published/other/World.bin", "/published/other/World.bin"},
        {"/published/other.d/World", "/published/other.d/World.bin"},
    };
    for (const auto& [name, path] : cases) {
        zq::Ref<AudioContext> context(new AudioContext(name, 0));
        EXPECT_STREQ(context->GetPath().c_str(), path);
        EXPECT_TRUE(context->GetStartEventNames().empty()); // no such file: an empty context
    }
    zq::Ref<AudioContext> bare(new AudioContext(nullptr, 3));
    EXPECT_EQ(bare->GetEmitterCount(), 0u);
    EXPECT_EQ(bare->GetBankCollection(), nullptr);
    EXPECT_TRUE(bare->PostStopEvents());
}

TEST_F(AudioContextTest, LoadsItsBanksAndPostsStartEventsOnItsFirstEmitter)
{
    WriteContext("Global.bin", {"Music", "Sfx.bnk"}, "Play_Start", {"Play_Start2"}, "Play_Stop", {"Play_Stop2"},
                 {"kept"});
    const size_t freeIds = mAudio->GetFreeGameObjectIdCount();
    const size_t objects = wwise::SoundEngine::GetState().gameObjects.size();
    {
        zq::Ref<AudioContext> context(new AudioContext("Global", 2));
        EXPECT_EQ(context->GetBankCollection()->GetHandleCount(), 2u);
        EXPECT_TRUE(context->GetPendingBanks().empty());
        EXPECT_FALSE(context->IsWaitingForContent());
        EXPECT_EQ(context->GetStopEventNames(), (std::vector<zq::String>{"Play_Stop", "Play_Stop2"}));
        EXPECT_EQ(context->GetOtherNames(), (std::vector<zq::String>{"kept"}));
        ASSERT_EQ(context->GetEmitterCount(), 3u);
        const uint32_t id = context->GetEmitter(0)->GetGameObjectId();
        EXPECT_NE(id, 0u);
        EXPECT_EQ(mAudio->GetFreeGameObjectIdCount(), freeIds - 3);
        EXPECT_EQ(wwise::SoundEngine::GetState().gameObjects.count(context->GetEmitter(2)->GetGameObjectId()), 1u);

        const auto posted = Posted();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].eventId, wwise::GetIDFromString("Play_Start"));
        EXPECT_EQ(posted[1].eventId, wwise::GetIDFromString("Play_Start2"));
        EXPECT_EQ(posted[1].object, id);
        EXPECT_FALSE(posted[1].withCallback);
    }
    // Gone: ids back in the pool, game objects unregistered, banks out of the engine.
    EXPECT_EQ(mAudio->GetFreeGameObjectIdCount(), freeIds);
    zq::thalo::AssetManager::Get()->ProcessPendingReleases(true);
    const auto state = wwise::SoundEngine::GetState();
    EXPECT_EQ(state.gameObjects.size(), objects); // the default listener and the global context's emitter
    EXPECT_TRUE(state.bankRefs.empty());
}

TEST_F(AudioContextTest, StartUpLoadsTheGlobalContextAndShutdownLetsItGo)
{
    mAudio->Shutdown();
    WriteContext("GlobalAudioContext.bin", {"Music"}, "Play_Start", {}, "Play_Stop", {});
    const size_t freeIds = mAudio->GetFreeGameObjectIdCount();
    mAudio->Init({});
    EXPECT_EQ(wwise::SoundEngine::GetState().bankRefs.count("Music.bnk"), 1u);
    const auto posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].eventId, wwise::GetIDFromString("Play_Start"));
    EXPECT_EQ(mAudio->GetFreeGameObjectIdCount(), freeIds - 1);
    mAudio->Shutdown();
    EXPECT_EQ(mAudio->GetFreeGameObjectIdCount(), freeIds);
}

TEST_F(AudioContextTest, StartUpSetsThePlayersVolumesFromTheSettings)
{
    namespace db = zq::serialization;
    mAudio->Shutdown();
    zq::Settings::SetDocumentsPath(mRoot.c_str());
    zq::Settings::Release();
    const db::Object user = zq::Settings::GetObject(zq::Settings::GetDatabase(), "general_user");
    const db::FieldType floatField(zq::reflect::PrimitiveTypeFloat);
    ASSERT_TRUE(
        db::ConvertFromFloat(user.GetDatabase(), user.SetField("audio_music_volume", floatField), floatField, 0.25f));
    mAudio->Init({});
    zq::Settings::Release();
    zq::Settings::SetDocumentsPath("");

    // The effects volume was never set: full volume.
    const auto parameters = wwise::SoundEngine::GetState().parameters;
    EXPECT_EQ(parameters.at({wwise::GetIDFromString("pallo_music_master"), wwise::kGlobalGameObject}), 0.25f);
    EXPECT_EQ(parameters.at({wwise::GetIDFromString("pallo_sfx_master"), wwise::kGlobalGameObject}), 1.0f);
}

TEST_F(AudioContextTest, MissingBanksAreRetriedAtEachHigherContentStage)
{
    WriteContext("Later.bin", {"Later", "Music"}, nullptr, {}, nullptr, {});
    zq::Ref<AudioContext> context(new AudioContext("Later", 0));
    EXPECT_EQ(context->GetPendingBanks(), (std::vector<zq::String>{"published/sound/Later.bnk"}));
    EXPECT_TRUE(context->IsWaitingForContent());
    EXPECT_EQ(Streaming::ContentStageListeners::Get().GetCount(), 1u);

    Streaming::ContentStageListeners::Get().RaiseStage(1);
    EXPECT_EQ(context->GetPendingBanks().size(), 1u);

    WriteBank("sound", "Later.bnk", {"Play_Later=440:30"});
    Streaming::ContentStageListeners::Get().RaiseStage(1); // not higher: nobody is called
    EXPECT_EQ(context->GetPendingBanks().size(), 1u);
    Streaming::ContentStageListeners::Get().RaiseStage(2);
    EXPECT_TRUE(context->GetPendingBanks().empty());
    EXPECT_FALSE(context->IsWaitingForContent());
    EXPECT_EQ(Streaming::ContentStageListeners::Get().GetCount(), 0u);
    EXPECT_EQ(context->GetBankCollection()->GetHandleCount(), 2u);
    EXPECT_TRUE(WwiseSoundManager::Get()->PostEvent("Play_Later", 0));
}

TEST_F(AudioContextTest, ContextWithoutStopEventsIsReleasedAtOnce)
{
    WriteContext("Quiet.bin", {"Music"}, "Play_Start", {}, nullptr, {});
    zq::Ref<AudioContext> context(new AudioContext("Quiet", 0));
    EXPECT_TRUE(context->PostStopEvents());
    EXPECT_EQ(context->GetReleaseTimer(), 0.0f);
    EXPECT_EQ(context->GetRefCount(), 1);
}

TEST_F(AudioContextTest, StopEventsHoldTheContextUntilTheyEnd)
{
    WriteContext("Ui.bin", {"Music", "Sfx"}, nullptr, {}, "Play_Stop", {"Play_Stop2", "No_Such_Event"});
    zq::Ref<AudioContext> context(new AudioContext("Ui", 0));
    EXPECT_FALSE(context->PostStopEvents());
    EXPECT_EQ(context->GetReleaseTimer(), 10.0f);
    EXPECT_EQ(context->GetPendingCallbackCount(), 2u);
    EXPECT_EQ(context->GetRefCount(), 3);
    EXPECT_FALSE(context->UpdateReleaseTimer(0.016f));

    mAudio->Update(16);
    EXPECT_TRUE(zq::sound::test::SoundTest::WaitFor([&] { return context->GetRefCount() == 1; }));
    EXPECT_EQ(context->GetPendingCallbackCount(), 0u);
    EXPECT_TRUE(context->UpdateReleaseTimer(0.016f));
}

TEST_F(AudioContextTest, ReleaseTimerRunsOutAfterTenSecondsAndLateCallbacksOnlyFreeTheirRecords)
{
    WriteContext("Ui.bin", {"Music", "Sfx"}, nullptr, {}, "Play_Stop", {"Play_Stop2"});
    zq::Ref<AudioContext> context(new AudioContext("Ui", 0));
    ASSERT_FALSE(context->PostStopEvents());
    // No frame runs, so the stop events never start and never end.
    for (int i = 1; i < 40; ++i) {
        ASSERT_FALSE(context->UpdateReleaseTimer(0.25f)) << i;
    }
    EXPECT_TRUE(context->UpdateReleaseTimer(0.25f));
    EXPECT_EQ(context->GetPendingCallbackCount(), 0u);
    EXPECT_EQ(context->GetRefCount(), 1);

    // Now they play and end: their handlers find no context and free only their records.
    mAudio->Update(16);
    EXPECT_TRUE(zq::sound::test::SoundTest::WaitFor([] { return wwise::SoundEngine::GetState().activeVoices == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(context->GetRefCount(), 1);
}

TEST_F(AudioContextTest, ManagerReusesContextsAndTakesBackOnesBeingLetGo)
{
    WriteContext("Ui.bin", {"Music", "Sfx"}, "Play_Start", {}, "Play_Stop", {});
    zq::Ref<AudioContext> context = mAudio->GetOrLoadAudioContext("Ui.bin");
    EXPECT_EQ(mAudio->GetOrLoadAudioContext("Ui.bin"), context);
    EXPECT_EQ(mAudio->GetOrLoadAudioContext("Ui"), context);
    EXPECT_EQ(mAudio->GetOrLoadAudioContext("/published/flatbuffers/AudioContextData/Ui.bin"), context);
    mAudio->ReleaseAudioContext(context);
    EXPECT_EQ(mAudio->GetReleasingCount(), 1u);

    // Taken back while its stop event plays: its start event goes out again.
    const size_t postsBefore = Posted().size();
    EXPECT_EQ(mAudio->GetOrLoadAudioContext("Ui.bin"), context);
    EXPECT_EQ(mAudio->GetReleasingCount(), 0u);
    EXPECT_EQ(Posted().size(), postsBefore + 1);
    EXPECT_EQ(Posted().back().eventId, wwise::GetIDFromString("Play_Start"));

    mAudio->ReleaseAudioContext(context);
    context = nullptr;
    EXPECT_TRUE(zq::sound::test::SoundTest::WaitFor([&] {
        mAudio->Update(16);
        return mAudio->GetReleasingCount() == 0;
    }));
}

TEST_F(AudioContextTest, ShutdownStopsTheSoundManagerAndDropsPendingCallbacks)
{
    WriteContext("Ui.bin", {"Music"}, nullptr, {}, "Play_Stop", {});
    zq::Ref<AudioContext> context = mAudio->GetOrLoadAudioContext("Ui.bin");
    zq::Ref<AudioContext> watcher = context;
    mAudio->ReleaseAudioContext(context);
    context = nullptr;
    EXPECT_EQ(watcher->GetRefCount(), 3); // the watcher, the manager, the pending stop event
    mAudio->Shutdown();
    EXPECT_FALSE(WwiseSoundManager::IsInitialized());
    EXPECT_EQ(WwiseSoundManager::Get(), nullptr);
    EXPECT_EQ(watcher->GetRefCount(), 1);
}

TEST_F(AudioContextTest, ListenerFollowsTheCameraWithItsHeight)
{
    mAudio->SetListener({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}, 5.0f);
    const auto state = wwise::SoundEngine::GetState();
    ASSERT_TRUE(state.listener);
    EXPECT_FLOAT_EQ(state.listener->position.x, -4.0f);
    EXPECT_EQ(state.parameters.at({wwise::GetIDFromString("camera_height"), wwise::kGlobalGameObject}), 5.0f);
}

TEST_F(AudioContextTest, CorruptContextFileGivesAnEmptyContext)
{
    WriteBytes("flatbuffers/AudioContextData", "Bad.bin", std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4});
    zq::Ref<AudioContext> context(new AudioContext("Bad", 0));
    EXPECT_TRUE(context->GetStartEventNames().empty());
    EXPECT_TRUE(context->GetPendingBanks().empty());
    EXPECT_EQ(context->GetEmitterCount(), 1u);
}

// End handlers on the engine's callback thread against the game thread letting contexts go.
class AudioContextConcurrency : public AudioContextTest
{
};

TEST_F(AudioContextConcurrency, EndCallbacksRaceTheReleaseTimer)
{
    WriteContext("Ui.bin", {"Music", "Sfx"}, nullptr, {}, "Play_Stop", {"Play_Stop2", "Play_Stop", "Play_Stop2"});
    for (int round = 0; round < 20; ++round) {
        zq::Ref<AudioContext> context(new AudioContext("Ui", 0));
        ASSERT_FALSE(context->PostStopEvents());
        mAudio->Update(16);
        // Some rounds let the timer run out while the events are ending.
        const float step = round % 2 == 0 ? 10.0f : 0.001f;
        while (!context->UpdateReleaseTimer(step)) {
            mAudio->Update(1);
        }
    }
    EXPECT_TRUE(zq::sound::test::SoundTest::WaitFor([] { return wwise::SoundEngine::GetState().activeVoices == 0; }));
}

} // namespace Pallo::test
