// The frame cycle against the null device and a mock: call order per frame, hand-off, thread modes and the factory.
#include "RendererTestHarness.h"

#include "zq/IThread.h"
#include "zq/vireo/DeviceCommands.h"
#include "zq/vireo/NullRendererAPI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zq::vireo {
namespace {

using test::RendererHarness;
using ::testing::ElementsAre;

class MockRendererAPI : public RendererAPI
{
public:
#define ZQ_DEVICE_CALL(result, Name, params, args, kind) MOCK_METHOD(result, Name, params, (override));
#define ZQ_DEVICE_COMMAND(Name, params, args, kind) MOCK_METHOD(void, Name, params, (override));
#include "zq/vireo/DeviceCommandList.inc"
};

// The calls of one executed frame of the null device, without the frame's own commands.
const std::vector<std::string> kEmptyFrame = {"BeginFrame()", "BeginResourceUpdates()", "EndResourceUpdates()",
                                              "BeginRender()", "EndFrame()"};

std::vector<std::string> Without(std::vector<std::string> calls, const std::string& name)
{
    std::erase(calls, name);
    return calls;
}

TEST(RendererFrameCycle, InitAPIRunsTheDeviceInitialisationFirstAndOnlyOnce)
{
    auto* device = new NullRendererAPI();
    RendererHarness harness;
    std::vector<Renderer::RendererAction> actions;
    const int32_t id = Renderer::SubscribeAction(Renderer::RendererAction::ApiReady,
                                                 [&](Renderer::RendererAction a) { actions.push_back(a); });
    harness.Start(device, RendererThreadMode::RenderThread);
    Renderer::InitAPI(); // does nothing the second time
    Renderer::UnsubscribeAction(id);
    std::vector<std::string> expected = {"Init()", "ReportCapabilities()"};
    expected.insert(expected.end(), kEmptyFrame.begin(), kEmptyFrame.end()); // the empty first frame
    expected.insert(expected.end(), kEmptyFrame.begin(), kEmptyFrame.end()); // the built-in frame
    EXPECT_EQ(device->GetCalls(), expected);
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_TRUE(Renderer::IsReady());
    harness.Stop(); // the mock test below checks the last frame and Finish
}

TEST(RendererFrameCycle, RecordedCommandsReplayInOrderAfterResourceCommandsOnTheRenderThread)
{
    auto* device = new NullRendererAPI();
    RendererHarness harness;
    harness.Start(device, RendererThreadMode::RenderThread);
    device->ClearCalls();
    uint64_t executedOn = 0;
    RendererHarness::Frame([&] {
        RenderFrameBuffer level;
        level.mClearFlags = RenderFrameBuffer::kClearColour;
        level.mClearColour[0] = 0.5f;
        DeviceCommands::BeginRenderPass(level, 0, 0, 64, 32);
        DeviceCommands::SetViewport(1, 2, 3, 4);
        char marker[] = "pass";
        DeviceCommands::PushGroupMarker(marker);
        marker[0] = 'X'; // the record keeps its own copy of the text
        DeviceCommands::PopGroupMarker();
        DeviceCommands::SetScissor(5, 6, 7, 8, true);
        DeviceCommands::EndRenderPass(level);
        Renderer::EnqueueRenderCommand([&] { executedOn = IThread::GetCurrentThreadId(); });
        // Recorded last, executed first: resource work precedes the frame's render commands.
        Renderer::EnqueueResourceCommand([] { RendererAPI::GetActive()->InsertEventMarker("resource"); });
    });
    Renderer::WaitForRenderIdle();
    EXPECT_THAT(device->GetCalls(),
                ElementsAre("BeginFrame()", "BeginResourceUpdates()", "InsertEventMarker(resource)",
                            "EndResourceUpdates()", "BeginRender()", "BeginRenderPass(fb 0 clear 1, 0, 0, 64, 32)",
                            "SetViewport(1, 2, 3, 4)", "PushGroupMarker(pass)", "PopGroupMarker()",
                            "SetScissor(5, 6, 7, 8, 1)", "EndRenderPass(fb 0 clear 1)", "EndFrame()"));
    EXPECT_EQ(device->GetClearedColour()[0], 0.5f);
    EXPECT_EQ(executedOn, Renderer::GetRenderThread()->GetThreadId());
    EXPECT_NE(executedOn, IThread::GetCurrentThreadId());
    EXPECT_FALSE(Renderer::IsRenderThreadActive());
}

class Counted : public RefCounted
{
public:
    explicit Counted(std::atomic<int>* destroyed) : mpDestroyed(destroyed) {}
    ~Counted() override { ++*mpDestroyed; }

private:
    std::atomic<int>* mpDestroyed;
};

TEST(RendererFrameCycle, RetainedObjectsOutliveTheSwapUntilTheirFrameExecuted)
{
    RendererHarness harness;
    harness.Start(new NullRendererAPI(), RendererThreadMode::RenderThread);
    std::atomic<int> destroyed{0};
    std::atomic<int32_t> inUse{0};
    std::atomic<int> seenAtExecution{-1};
    Renderer::BeginFrame();
    {
        Ref<Counted> object = MakeRef<Counted>(&destroyed);
        Renderer::RetainUntilExecuted(object.Get());
    }
    Renderer::MarkInUseUntilExecuted(&inUse);
    const int32_t recorded = Renderer::GetFrameNumber();
    Renderer::EnqueueRenderCommand([&] { seenAtExecution = destroyed.load(); });
    Renderer::EndFrame();
    EXPECT_TRUE(Renderer::IsFrameNumberPending(recorded));
    Renderer::SwapFrames();
    Renderer::WaitForRenderIdle();
    EXPECT_EQ(seenAtExecution.load(), 0); // alive while its frame executed
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(inUse.load(), 0);
}

TEST(RendererFrameCycle, InlineModeExecutesInsideSwapFrames)
{
    auto* device = new NullRendererAPI();
    RendererHarness harness;
    harness.Start(device, RendererThreadMode::Inline);
    device->ClearCalls();
    bool ran = false;
    RendererHarness::Frame([&] { Renderer::EnqueueRenderCommand([&] { ran = true; }); });
    EXPECT_TRUE(ran);
    EXPECT_EQ(Renderer::GetState()->mFrameMonitor.GetCondition(), 0);
    EXPECT_EQ(device->GetCalls(), kEmptyFrame);
    EXPECT_FALSE(Renderer::IsRenderThreadActive()); // never in inline mode
}

TEST(RendererFrameCycle, DisplayLinkTickExecutesOnlyAHandedOverFrame)
{
    auto* device = new NullRendererAPI();
    RendererHarness harness;
    harness.Start(device, RendererThreadMode::DisplayLink);
    Renderer::TryExecuteReadyFrame(); // nothing handed over: returns at once
    EXPECT_TRUE(device->GetCalls().empty());
    RendererHarness::Frame([] { DeviceCommands::SetViewport(0, 0, 1, 1); });
    EXPECT_EQ(Renderer::GetState()->mFrameMonitor.GetCondition(), 2);
    Renderer::TryExecuteReadyFrame();
    EXPECT_EQ(Renderer::GetState()->mFrameMonitor.GetCondition(), 0);
    EXPECT_EQ(Without(device->GetCalls(), "SetViewport(0, 0, 1, 1)"), kEmptyFrame);
    EXPECT_TRUE(Renderer::IsRenderThreadActive()); // this thread ran Init
}

TEST(RendererFrameCycle, ClearShaderCacheRequestPurgesInTheNextRecordedFrame)
{
    auto* device = new NullRendererAPI();
    RendererHarness harness;
    harness.Start(device, RendererThreadMode::RenderThread);
    device->ClearCalls();
    Renderer::RequestClearShaderCache();
    RendererHarness::Frame([] {});
    Renderer::WaitForRenderIdle();
    EXPECT_THAT(device->GetCalls(), ElementsAre("BeginFrame()", "BeginResourceUpdates()", "EndResourceUpdates()",
                                                "BeginRender()", "PurgeProgramCache()", "EndFrame()"));
}

TEST(RendererFrameCycle, MockSeesTheFrameOrder)
{
    auto* device = new ::testing::NiceMock<MockRendererAPI>();
    {
        ::testing::InSequence order;
        EXPECT_CALL(*device, Init()).WillOnce(::testing::Return(true));
        EXPECT_CALL(*device, ReportCapabilities());
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_CALL(*device, BeginFrame());
            EXPECT_CALL(*device, BeginResourceUpdates());
            EXPECT_CALL(*device, EndResourceUpdates());
            EXPECT_CALL(*device, BeginRender());
            if (frame == 2) {
                EXPECT_CALL(*device, SetViewport(1, 2, 3, 4));
            }
            EXPECT_CALL(*device, EndFrame());
        }
        EXPECT_CALL(*device, Finish());
    }
    RendererHarness harness;
    harness.Start(device, RendererThreadMode::RenderThread);
    RendererHarness::Frame([] { DeviceCommands::SetViewport(1, 2, 3, 4); });
    Renderer::WaitForRenderIdle();
    // Shut-down wakes the render thread for one last frame, then the device finishes.
    EXPECT_CALL(*device, BeginFrame());
    EXPECT_CALL(*device, BeginResourceUpdates());
    EXPECT_CALL(*device, EndResourceUpdates());
    EXPECT_CALL(*device, BeginRender());
    EXPECT_CALL(*device, EndFrame());
    harness.Stop();
}

TEST(RendererFrameCycle, ShutdownBeforeInitStopsOnlyWhatStarted)
{
    // Termination during start-up: the state exists, Init never ran.
    Renderer::CreateStartMonitor();
    Renderer::CreateState();
    bool callbackRan = false;
    Renderer::AddShutdownCallback([&] { callbackRan = true; });
    Renderer::Shutdown();
    EXPECT_EQ(Renderer::GetState(), nullptr);
    EXPECT_TRUE(callbackRan);
    Renderer::Shutdown(); // nothing left: returns at once
}

TEST(RendererAPIFactory, RefusedTypesLeaveNoDevice)
{
    EXPECT_FALSE(RendererAPI::Create(3)); // no Metal device on this system
    EXPECT_EQ(RendererAPI::GetActive(), nullptr);
    EXPECT_TRUE(RendererAPI::Create(2));
    EXPECT_EQ(RendererAPI::GetActiveType(), 2);
    EXPECT_EQ(RendererAPI::GetActive()->GetDeviceConfig().mDepthBits, 24);
    EXPECT_FALSE(RendererAPI::Create(4));
    EXPECT_EQ(RendererAPI::GetActive(), nullptr);
    EXPECT_EQ(RendererAPI::GetActiveType(), 2); // the type keeps its previous value
    EXPECT_FALSE(RendererAPI::Create(1));
    RendererAPI::SetMetalFactory([] { return static_cast<RendererAPI*>(new NullRendererAPI()); });
    EXPECT_TRUE(RendererAPI::Create(3));
    EXPECT_EQ(RendererAPI::GetActiveType(), 3);
    RendererAPI::SetMetalFactory({});
    RendererAPI::SetActive(nullptr, 0);
    EXPECT_STREQ(GetRendererAPITypeName(2), "GLES");
    EXPECT_STREQ(GetRendererAPITypeName(5), "Max");
    EXPECT_EQ(GetRendererAPITypeName(1), nullptr);
}

TEST(RendererAPIFactory, UserDataGrowsWithNullEntries)
{
    NullRendererAPI device;
    int value = 0;
    device.SetUserData(5, &value);
    ASSERT_EQ(device.GetUserData().size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(device.GetUserData()[i], nullptr);
    }
    EXPECT_EQ(device.GetUserData()[5], &value);
}

} // namespace
} // namespace zq::vireo

namespace zq::vireo {
namespace {

TEST(RendererDebugSettings, InitialValuesAndBlendingPath)
{
    const RendererDebugSettings& settings = Renderer::GetDebugSettings();
    EXPECT_FALSE(settings.mDisableBlending);
    EXPECT_FALSE(settings.mDumpDrawDetails);
    EXPECT_EQ(settings.mDepthOffsetZScale, 0.04f);
    EXPECT_EQ(settings.mDepthOffsetConstScale, 0.0072f);
    EXPECT_STREQ(Renderer::GetDisableBlendingPath(), "Core/Render Debug/Disable Blending");
}

} // namespace
} // namespace zq::vireo
