// zq::vireo::RendererFrameSignal: the render side's frame signals and per-frame memory that the asset layer waits on.
#pragma once

#include "zq/Arena.h"

#include <cstdint>
#include <functional>

namespace zq::vireo {

// The least of the renderer's frame cycle that asset teardown relies on: whether the render
// side runs, which frames may still be executed, memory that lives until the recorded frame
// has been executed, the shutdown callbacks and the actions raised around a frame's
// execution. Names and action values follow Renderer's, which forwards here.
//
// Frames: the update side records frame N while the render side may hold frame N-1
// (handed over by SwapFrames, executed by ExecuteFrame).
class RendererFrameSignal
{
public:
    enum class RendererAction : int32_t
    {
        Shutdown = 1,
        ExecuteBegin = 5, // render side, before the frame's commands
        ExecuteEnd = 7,   // render side, after the frame's commands have run
    };
    using ActionHandler = std::function<void(RendererAction)>;

    static bool IsReady();
    static void SetReady(bool ready);

    // The number of the frame being recorded (starts at 1).
    static int32_t GetFrameNumber();
    // Whether the frame may still be waiting or executing: the recorded one or the one handed
    // over and not yet executed; false for -1.
    static bool IsFrameNumberPending(int32_t frameNumber);
    // Update side: memory valid until the render side has executed the frame being recorded.
    static Arena& GetFrameArena();

    // Any thread: a callback run once at Shutdown, in order of addition.
    static void AddShutdownCallback(std::function<void()> callback);
    static void RunPendingCallbacks();

    // Handlers run on the raising thread, in subscription order; they may subscribe and
    // unsubscribe meanwhile (changes apply to the next raise).
    static int32_t SubscribeAction(RendererAction action, ActionHandler handler);
    static void UnsubscribeAction(int32_t id);
    static void RaiseAction(RendererAction action);

    // Update side: hands the recorded frame to the render side and starts recording the next.
    static void SwapFrames();
    // Render side: raises ExecuteBegin, runs nothing else, raises ExecuteEnd, then frees the
    // executed frame's memory. Nothing when no frame was handed over.
    static void ExecuteFrame();
    // Raises Shutdown, runs the shutdown callbacks, forgets frames and marks not ready.
    static void Shutdown();
};

} // namespace zq::vireo
