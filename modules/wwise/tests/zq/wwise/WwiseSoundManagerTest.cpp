// Tests of the sound manager: start-up and shutdown order, buffered parameters, suspension, transforms and events.
#include "SoundTestFixture.h"

#include "zq/Platform.h"
#include "zq/scene2d/layouts/LayoutSoundEvent.h"

#include <atomic>

namespace zq::sound::test {

namespace wwise = host::wwise;

class SoundManagerTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        WriteBank("audio", "Main.bnk", {"Play_Beep=440:60", "Play_Music=220:60@music"});
    }
};

TEST_F(SoundManagerTest, StartsTheEngineWithTheConfigAndStopsEverything)
{
    wwise::ClearLifecycleLog();
    WwiseSoundManager& manager = Start({"Main.bnk"});
    EXPECT_EQ(wwise::GetLifecycleLog(), (std::vector<std::string>{"memory init", "stream create", "device create",
                                                                  "sound init", "music init", "message output"}));
    EXPECT_TRUE(WwiseSoundManager::IsInitialized());
    ASSERT_TRUE(wwise::SoundEngine::IsInitialized());
    const wwise::EngineState state = wwise::SoundEngine::GetState();
    EXPECT_EQ(state.memSettings.poolCount, 20);
    EXPECT_NE(state.memSettings.allocate, nullptr);
    EXPECT_NE(state.memSettings.free, nullptr);
    EXPECT_EQ(state.initSettings.defaultPoolSize, 0x100000u);
    EXPECT_NE(state.initSettings.assertHook, nullptr);
    EXPECT_EQ(state.platformSettings.lowerEnginePoolSize, 0x100000u);
    EXPECT_EQ(state.platformSettings.audioSessionCategory, 0u);
    EXPECT_EQ(state.platformSettings.audioSessionCategoryOptions, 1u);
    EXPECT_EQ(state.gameObjects.at(101), "default_listener");
    EXPECT_EQ(manager.GetListenerId(), 101u);
    EXPECT_EQ(state.bankRefs.at("Main.bnk"), 1);
    EXPECT_EQ(wwise::StreamMgr::Get()->GetFileLocationResolver(), manager.GetIOHook());

    wwise::ClearLifecycleLog();
    WwiseSoundManager::Term();
    EXPECT_EQ(wwise::GetLifecycleLog(),
              (std::vector<std::string>{"sound term", "device destroy", "stream destroy", "memory term"}));
    EXPECT_EQ(WwiseSoundManager::Get(), nullptr);
    EXPECT_FALSE(WwiseSoundManager::IsInitialized());
    EXPECT_FALSE(wwise::SoundEngine::IsInitialized());
    EXPECT_EQ(wwise::StreamMgr::Get(), nullptr);
    EXPECT_FALSE(wwise::MemoryMgr::IsInitialized());
    WwiseSoundManager::Term(); // a second shutdown finds no instance
}

TEST_F(SoundManagerTest, EmptyBankListLoadsNothingAndBackgroundMusicFollowsThePlatform)
{
    mSecondaryAudioSilenced = true;
    WwiseSoundManager& manager = Start();
    EXPECT_TRUE(wwise::SoundEngine::GetState().bankRefs.empty());
    manager.Update();
    EXPECT_TRUE(wwise::SoundEngine::GetState().backgroundMusicMuted);

    // Only a check asked for looks again.
    mSecondaryAudioSilenced = false;
    manager.Update();
    EXPECT_TRUE(wwise::SoundEngine::GetState().backgroundMusicMuted);
    manager.CheckBackgroundMusic();
    manager.Update();
    EXPECT_FALSE(wwise::SoundEngine::GetState().backgroundMusicMuted);
}

// Without a test query the check asks the platform itself; the host has no other application
// playing audio, so music that an earlier check muted is unmuted again.
TEST_F(SoundManagerTest, BackgroundMusicCheckAsksThePlatformWithoutAQuery)
{
    mSecondaryAudioSilenced = true;
    WwiseSoundManager& manager = Start();
    manager.Update();
    ASSERT_TRUE(wwise::SoundEngine::GetState().backgroundMusicMuted);
    WwiseSoundManager::SetSecondaryAudioSilencedQuery(nullptr);
    ASSERT_TRUE(Platform::Get().CanPlayMusic());
    manager.CheckBackgroundMusic();
    manager.Update();
    EXPECT_FALSE(wwise::SoundEngine::GetState().backgroundMusicMuted);
}

TEST_F(SoundManagerTest, ParametersSetDuringStartUpReachTheEngineAfterIt)
{
    // The engine reads the bank while the manager is published but not yet initialised.
    mFiles->mOnOpen = [](const std::string&) {
        WwiseSoundManager* manager = WwiseSoundManager::Get();
        ASSERT_NE(manager, nullptr);
        ASSERT_FALSE(WwiseSoundManager::IsInitialized());
        manager->SetRTPCValue("pallo_music_master", 0.25f);
        manager->SetRTPCValue("pallo_sfx_master", 0.5f);
        manager->SetRTPCValue("pallo_music_master", 0.75f);
        EXPECT_EQ(manager->GetPendingParameterCount(), 2u);
    };
    WwiseSoundManager& manager = Start({"Main.bnk"});
    mFiles->mOnOpen = nullptr;
    EXPECT_EQ(manager.GetPendingParameterCount(), 0u);
    const auto parameters = wwise::SoundEngine::GetState().parameters;
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(parameters.at({wwise::GetIDFromString("pallo_music_master"), wwise::kGlobalGameObject}), 0.75f);
    EXPECT_EQ(parameters.at({wwise::GetIDFromString("pallo_sfx_master"), wwise::kGlobalGameObject}), 0.5f);

    manager.SetRTPCValueGlobal("Camera_Height", 12.0f);
    EXPECT_EQ(wwise::SoundEngine::GetState().parameters.at(
                  {wwise::GetIDFromString("camera_height"), wwise::kGlobalGameObject}),
              12.0f);
}

TEST_F(SoundManagerTest, SuspendOnceWakeAtOnceAndAgainAtTheNextUpdate)
{
    WwiseSoundManager& manager = Start();
    manager.Suspend(1);
    manager.Suspend(1);
    EXPECT_EQ(wwise::SoundEngine::GetState().suspendCount, 1);
    manager.Resume(1);
    EXPECT_EQ(wwise::SoundEngine::GetState().wakeCount, 1);
    EXPECT_TRUE(manager.IsSuspended());
    manager.Update();
    EXPECT_EQ(wwise::SoundEngine::GetState().wakeCount, 2);
    EXPECT_FALSE(manager.IsSuspended());

    // Another flag wakes the engine but keeps the manager suspended until the right one comes.
    manager.Suspend(1);
    manager.Resume(0);
    manager.Update();
    EXPECT_TRUE(manager.IsSuspended());
    manager.Suspend(1);
    EXPECT_EQ(wwise::SoundEngine::GetState().suspendCount, 2);
}

TEST_F(SoundManagerTest, ListenerFollowsTheCameraInMirroredSpace)
{
    WwiseSoundManager& manager = Start();
    struct Case
    {
        Matrix44 camera;
        wwise::SoundPosition expected;
    } cases[] = {
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, {{0, 0, -1}, {0, 1, 0}, {-1, 2, 3}}},
        // Turned a quarter about y: x axis to -z, z axis to x.
        {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 0, -2, 1}, {{1, 0, 0}, {0, 1, 0}, {-5, 0, -2}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.SetListenerTransform(c.camera), wwise::kSuccess);
        const wwise::EngineState state = wwise::SoundEngine::GetState();
        ASSERT_TRUE(state.listener);
        for (const auto& [got, want] :
             {std::pair{state.listener->front, c.expected.front}, std::pair{state.listener->top, c.expected.top},
              std::pair{state.listener->position, c.expected.position}}) {
            EXPECT_FLOAT_EQ(got.x, want.x);
            EXPECT_FLOAT_EQ(got.y, want.y);
            EXPECT_FLOAT_EQ(got.z, want.z);
        }
        EXPECT_FLOAT_EQ(state.positions.at(101).position.x, c.expected.position.x);
        EXPECT_EQ(manager.GetListenerTransform(), c.camera);
    }
    manager.RegisterGameObject(7);
    manager.SetGameObjectTransform(7, cases[0].camera);
    EXPECT_FLOAT_EQ(wwise::SoundEngine::GetState().positions.at(7).position.x, -1.0f);
}

TEST_F(SoundManagerTest, EventsEndWithTheirCallbackOnAnEngineThread)
{
    WwiseSoundManager& manager = Start({"Main.bnk"});
    manager.RegisterGameObject(7);
    std::atomic<int> ended{0};
    auto* record = new PostEventCallback;
    record->m_Flags = 1;
    record->m_Callback = [&ended](PostEventCallback* self) {
        ++ended;
        delete self;
    };
    ASSERT_TRUE(manager.PostEvent("Play_Beep", 7, record));
    manager.Update();
    EXPECT_TRUE(WaitFor([&] { return ended.load() == 1; }));

    // Flags 0: the record still goes as cookie, without the end notification.
    PostEventCallback quiet;
    quiet.m_Flags = 0;
    quiet.m_Callback = [&ended](PostEventCallback*) { ++ended; };
    ASSERT_TRUE(manager.PostEvent(wwise::GetIDFromString("Play_Beep"), 7, &quiet));
    const auto post = wwise::SoundEngine::GetState().posted.back();
    EXPECT_EQ(post.flags, 0u);
    EXPECT_TRUE(post.withCallback);
    EXPECT_EQ(post.cookie, &quiet);
    EXPECT_EQ(post.object, 7u);

    EXPECT_FALSE(manager.PostEvent("No_Such_Event", 7));
    manager.Update();
    EXPECT_TRUE(WaitFor([] { return wwise::SoundEngine::GetState().activeVoices == 0; }));
    EXPECT_EQ(ended.load(), 1);

    manager.SetSwitch("Surface", "Grass", 7);
    EXPECT_EQ(wwise::SoundEngine::GetState().switches.at({"Surface", 7}), "Grass");
    manager.UnregisterGameObject(7, true);
    EXPECT_EQ(wwise::SoundEngine::GetState().gameObjects.count(7), 0u);
}

namespace {
std::atomic<int> gHookAllocs{0};
std::atomic<int> gHookFrees{0};
} // namespace

TEST_F(SoundManagerTest, EngineAllocatesEventsThroughTheMemoryHooks)
{
    wwise::MemSettings memory;
    memory.allocate = [](size_t size) {
        ++gHookAllocs;
        return std::malloc(size);
    };
    memory.free = [](void* block) {
        ++gHookFrees;
        std::free(block);
    };
    ASSERT_EQ(wwise::MemoryMgr::Init(memory), wwise::kSuccess);
    wwise::StreamMgr* streams = wwise::StreamMgr::Create({});
    WwiseIOHookBlocking hook;
    ASSERT_EQ(hook.Init({}, "/published/", "audio/", "audio/"), wwise::kSuccess);
    ASSERT_EQ(wwise::SoundEngine::Init({}, {}), wwise::kSuccess);
    uint32_t bankId = 0;
    ASSERT_EQ(wwise::SoundEngine::LoadBank("Main.bnk", -1, bankId), wwise::kSuccess);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(wwise::SoundEngine::PostEvent("Play_Beep", 0, 0, nullptr, nullptr), 0u);
    }
    wwise::SoundEngine::RenderAudio(true);
    wwise::SoundEngine::Term();
    hook.Term();
    streams->Destroy();
    wwise::MemoryMgr::Term();
    EXPECT_EQ(gHookAllocs.load(), 4);
    EXPECT_EQ(gHookFrees.load(), 4);
}

TEST_F(SoundManagerTest, ShutdownEndsPendingEventsWithTheirCallbacks)
{
    WwiseSoundManager& manager = Start({"Main.bnk"});
    std::atomic<int> ended{0};
    for (int i = 0; i < 3; ++i) {
        auto* record = new PostEventCallback;
        record->m_Flags = 1;
        record->m_Callback = [&ended](PostEventCallback* self) {
            ++ended;
            delete self; // the callback owns its record: a skipped callback would leak it
        };
        ASSERT_TRUE(manager.PostEvent("Play_Beep", 0, record));
        if (i == 0) {
            manager.Update(); // one playing, two not yet started
        }
    }
    WwiseSoundManager::Term();
    EXPECT_EQ(ended.load(), 3);
}

TEST_F(SoundManagerTest, LayoutSoundsPostOnGameObjectZeroOnlyWhileInitialised)
{
    Start({"Main.bnk"});
    scene2d::layouts::GetLayoutSoundEvent().Raise("Play_Beep");
    auto posted = wwise::SoundEngine::GetState().posted;
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].eventId, wwise::GetIDFromString("Play_Beep"));
    EXPECT_EQ(posted[0].object, 0u);
    EXPECT_FALSE(posted[0].withCallback);

    WwiseSoundManager::Term();
    scene2d::layouts::GetLayoutSoundEvent().Raise("Play_Beep"); // unbound: nothing happens
}

TEST_F(SoundManagerTest, EngineCallsDoNothingWhenTheEngineDidNotStart)
{
    // A stream manager left by someone else makes the start-up sequence stop at its second step.
    ASSERT_NE(wwise::StreamMgr::Create({}), nullptr);
    WwiseSoundManager& manager = Start({"Main.bnk"});
    EXPECT_TRUE(WwiseSoundManager::IsInitialized());
    EXPECT_FALSE(wwise::SoundEngine::IsInitialized());
    EXPECT_FALSE(manager.PostEvent("Play_Beep", 0));
    manager.Update();
    WwiseSoundManager::Term();
    EXPECT_EQ(wwise::StreamMgr::Get(), nullptr);
}

} // namespace zq::sound::test
