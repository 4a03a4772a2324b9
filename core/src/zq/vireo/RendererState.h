// The renderer's one global record: command queues, per-frame arenas and the frame records that keep objects alive.
#pragma once

#include "zq/Arena.h"
#include "zq/AtomicLock.h"
#include "zq/RefCounted.h"
#include "zq/ThreadMonitor.h"
#include "zq/vireo/RenderCommandQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace zq::vireo {

// One frame's bookkeeping. The update side fills the recording record; at the swap it becomes
// the executing record, which the render side empties once the frame has executed.
struct RendererFrame
{
    RendererFrame();
    ~RendererFrame();
    RendererFrame(const RendererFrame&) = delete;
    RendererFrame& operator=(const RendererFrame&) = delete;

    // The frame counter's value when BeginFrame started recording into this record; -1 before.
    int32_t mFrameNumber = -1;
    std::atomic<int32_t> mTransientVertexSources{0};
    std::atomic<int32_t> mTransientIndexSources{0};
    // Lives until this record is recorded into again (two swaps later).
    Arena mArena;
    // Guards the two lists: resource code on any thread appends to them.
    AtomicLock mLock;
    // One reference each, released after the frame executed.
    std::vector<const RefCounted*> mRetained;
    // Each incremented once when added, decremented after the frame executed.
    std::vector<std::atomic<int32_t>*> mInUse;

    // Render side, with the record exclusively its own: drops the counters and references.
    void ReleaseExecuted();
};

struct RendererState
{
    RendererState();
    ~RendererState();
    RendererState(const RendererState&) = delete;
    RendererState& operator=(const RendererState&) = delete;

    // Recording pair (update side) and executing pair (render side until the next swap).
    Ref<RenderCommandQueue> mRenderQueue;
    Ref<RenderCommandQueue> mResourceQueue;
    Ref<RenderCommandQueue> mExecRenderQueue;
    Ref<RenderCommandQueue> mExecResourceQueue;
    bool mFrameInProgress = false;
    // Render-side scratch, reset at the end of every executed frame.
    Arena mRendererArena;
    RendererFrame mFrames[2];
    RendererFrame* mpExecFrame = &mFrames[0];
    RendererFrame* mpRecordFrame = &mFrames[1];
    // Guards mShutdownCallbacks.
    AtomicLock mCallbackLock;
    std::vector<std::function<void()>> mShutdownCallbacks;
    // The frame hand-off when no RenderThread exists (inline and display-link modes).
    ThreadMonitor mFrameMonitor{0};
    // A ready frame is executed from the display-link tick only while this is 0.
    ThreadMonitor mExecuteGate{0};
};

} // namespace zq::vireo
