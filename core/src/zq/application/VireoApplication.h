// The application with the renderer: renderer choice, render views, the frame buffers and the body of every frame.
#pragma once

#include "zq/IViewVireo.h"
#include "zq/application/BaseApplication.h"
#include "zq/debug/DebugGraph.h"
#include "zq/stdc/basic_string.h"
#include "zq/vireo/FrameBuffer.h"
#include "zq/vireo/MaterialFilter.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zq {

// The game's application derives from this class. One instance exists; Get returns it.
//
// Threads: CreateApplicationView runs on the main thread while the frame thread waits;
// RunFrame, Update, Resize and the replayed notifications run on the frame thread;
// RequestScreenshot may come from any thread.
class VireoApplication : public BaseApplication
{
public:
    // Frame-statistics series, in the order each graph adds them.
    enum FrametimeSeries : int32_t
    {
        kFrametimeTotal,
        kFrametimeUpdate,
        kFrametimeRender,
        kFrametimeWaitRender,
        kFrametimeSeriesCount
    };
    enum ShaderSeries : int32_t
    {
        kShaderBinds,
        kMaterialBinds,
        kUniformBinds,
        kSystemUniformBinds,
        kShaderSeriesCount
    };
    enum AllocationSeries : int32_t
    {
        kAllocationTotal,
        kAllocationTextures,
        kAllocationLua,
        kAllocationCount,
        kAllocationSeriesCount
    };
    enum RenderStatsSeries : int32_t
    {
        kDrawCalls,
        kDraws,
        kFramebufferBinds,
        kShadowCasters,
        kUpdateTime,
        kRenderStatsSeriesCount
    };

    explicit VireoApplication(GameTimer::Clock clock = {});
    ~VireoApplication() override;

    // The one instance; null before construction and after destruction.
    static VireoApplication* Get();

    // Any thread: one screenshot at the end of the next rendered frame, under name.
    virtual void RequestScreenshot(const quarrostl::string& name);
    // Any thread: a screenshot every rendered frame while set (the request flag then stays).
    void SetContinuousScreenshots(bool continuous) { mContinuousScreenshots.store(continuous); }
    bool IsScreenshotRequested() const { return mScreenshotRequested.load(); }

    // Main thread: the main (and second) view.
    virtual void CreateViews();
    // Handed to the renderer's start-up; nothing here.
    virtual void OnRendererPresent() {}
    // One render view for a screen, with the event target as its input listener.
    virtual Ref<IViewVireo> CreateView(int32_t screen);
    // (Re)creates the "Present FB" around view's render buffer and makes it the frame buffer too.
    virtual void CreatePresentFrameBuffer(IViewVireo* view, Ref<vireo::FrameBuffer>& frameBuffer,
                                          Ref<vireo::FrameBuffer>& presentFrameBuffer);
    // Gives the frame buffer to the display.
    virtual void UpdateDisplayFrameBuffer();
    // The base's display metrics again, then the display's frame buffer.
    void OnDeviceChanged() override;

    void OnDestroy() override;
    void OnDeactivate() override { BaseApplication::OnDeactivate(); }
    void PlatformWillResignActive() override;
    void Resize(int32_t width, int32_t height) override;
    void CreateApplicationView() override;
    bool RunFrame() override;
    void LockApplication() override;
    bool OnKeyPress(const KeyPressEvent& event) override;
    bool OnKeyRelease(const KeyReleaseEvent& event) override;
    // True while the skip-present counter is 0 or less.
    bool IsPresentSuppressed() override;

    // Shows colour attachment 0 of the present frame buffer on the main view.
    void Present();

    // The renderer preference's API types, in the order they are tried.
    static std::vector<int32_t> GetRendererCandidates(int32_t preference);
    // Creates the rendering API for the preference; false when no candidate could be created.
    static bool ChooseRenderer(int32_t preference);

    // Process-wide: starts at -3; each suppressed rendered frame adds one.
    static int32_t GetSkipPresentCounter();

    // CPU time the engine itself spent in the frames run so far (thread CPU time, so waits for
    // other threads are not counted): the update, the recording of render commands and their
    // replay on the render side. Each phase has its own count: replays lag the recording.
    struct FramePhaseTimes
    {
        int64_t updates = 0;
        double updateSeconds = 0.0;
        int64_t recordings = 0;
        double recordingSeconds = 0.0;
        int64_t replays = 0;
        double replaySeconds = 0.0;
    };
    // Any thread.
    static FramePhaseTimes GetFramePhaseTimes();

    const Ref<IViewVireo>& GetMainView() const { return mMainView; }
    const Ref<IViewVireo>& GetSecondView() const { return mSecondView; }
    const Ref<vireo::FrameBuffer>& GetFrameBuffer() const { return mFrameBuffer; }
    const Ref<vireo::FrameBuffer>& GetPresentFrameBuffer() const { return mPresentFrameBuffer; }
    const Ref<vireo::MaterialFilter>& GetMaterialFilter() const { return mMaterialFilter; }
    const SceneRendererRef& GetSceneRenderer() const { return mSceneRenderer; }
    debug::graph::Graph* GetFrametimeGraph() const { return mFrametimeGraph.Get(); }
    debug::graph::Graph* GetShaderGraph() const { return mShaderGraph.Get(); }
    debug::graph::Graph* GetRenderStatsGraph() const { return mRenderStatsGraph.Get(); }
    debug::graph::Graph* GetAllocationsGraph() const { return mAllocationsGraph.Get(); }

protected:
    // The platform's external-display state (0 none, 1 mirrored, 2 a window of our own).
    virtual int GetExternalDisplayState();
    // Takes the screenshot of this frame: the post-effect system's, rendering the layer stack.
    virtual void TakeScreenshot(const quarrostl::string& firstName, const quarrostl::string& secondName);

private:
    void CreateGraphs();
    // Binds the frame buffer on the render side with nothing to clear.
    void BindFrameBufferOnRenderSide();

    Ref<IViewVireo> mMainView;
    Ref<IViewVireo> mSecondView;
    // The scene graph's renderer joins here with the scene graph; layers receive it as given.
    SceneRendererRef mSceneRenderer;
    Ref<vireo::FrameBuffer> mFrameBuffer;
    Ref<vireo::FrameBuffer> mPresentFrameBuffer;
    Ref<vireo::MaterialFilter> mMaterialFilter;
    std::atomic<bool> mScreenshotRequested{false};
    std::atomic<bool> mContinuousScreenshots{false};
    // Guards mScreenshotName: written by any thread, read by the frame thread.
    std::mutex mScreenshotMutex;
    quarrostl::string mScreenshotName;
    Ref<debug::graph::Graph> mFrametimeGraph;
    Ref<debug::graph::Graph> mShaderGraph;
    Ref<debug::graph::Graph> mAllocationsGraph;
    Ref<debug::graph::Graph> mRenderStatsGraph;
    int32_t mFrametimeSeries[kFrametimeSeriesCount] = {};
    int32_t mShaderSeries[kShaderSeriesCount] = {};
    int32_t mAllocationSeries[kAllocationSeriesCount] = {};
    int32_t mRenderStatsSeries[kRenderStatsSeriesCount] = {};
};

} // namespace zq
