// The renderer's static front: command recording, per-frame memory, the frame cycle and the render thread.
#pragma once

#include "zq/Arena.h"
#include "zq/IThread.h"
#include "zq/RefCounted.h"
#include "zq/ThreadMonitor.h"
#include "zq/vireo/RenderCommandQueue.h"
#include "zq/vireo/RendererState.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace zq {
class IViewVireo;
}

namespace zq::vireo {

class FrameBuffer;
class IRenderBuffer;
class Texture;
struct ImageRect;

// Who runs frames: 0 inline in SwapFrames, 1 a RenderThread (this program), 2 the display-link
// tick. Chosen once by the platform layer before Init.
enum class RendererThreadMode : int32_t
{
    Inline = 0,
    RenderThread = 1,
    DisplayLink = 2,
};

// The render thread ("Vireo Render Thread"): executes each frame handed to it over its frame
// monitor. Frame monitor: 0 idle, 1 a frame is handed over, 2 executing, 4 finished.
class RenderThread : public IThread
{
public:
    RenderThread() = default;
    ~RenderThread() override;

    // Render thread: waits for a frame (condition 1), executes it, returns to idle.
    virtual void RenderFrame();
    // Render thread: as RenderFrame when a frame is ready now; otherwise nothing. True when a
    // frame was executed.
    virtual bool TryRenderFrame();

    ThreadMonitor& GetFrameMonitor() { return mFrameMonitor; }
    uint64_t GetThreadId() const { return mThreadId.load(std::memory_order_acquire); }
    // Any thread: the loop ends after the next frame handed over from now on.
    void RequestStop() { mStop.store(true, std::memory_order_release); }

protected:
    void Run() override;

private:
    // RenderFrame; true when the frame executed was handed over after a stop request.
    bool RenderFrameAndCheckStop();

    ThreadMonitor mFrameMonitor{0};
    std::atomic<uint64_t> mThreadId{~uint64_t(0)};
    std::atomic<bool> mStop{false};
};

// The renderer's debug settings. Debug-menu registration is a stub, so each keeps its initial
// value unless code changes it; the renderer reads them directly every time.
struct RendererDebugSettings
{
    bool mDisableBlending = false;          // "Core/Render Debug/Disable Blending"
    bool mDumpDrawDetails = false;          // "Core/Dump Draw Details" (one-shot)
    float mDepthOffsetZScale = 0.04f;       // "Core/Renderer/Depth Offset Z Scale", 0 to 5
    float mDepthOffsetConstScale = 0.0072f; // "Core/Renderer/Depth Offset Const Scale", 0 to 0.2
    // "Core/Renderer/Force Software Textures": sampled textures take their uncompressed
    // substitute format even where the device could sample the stored one.
    bool mForceSoftwareTextures = false;
};

class Renderer
{
public:
    // The renderer's keyed event: what happened, raised on the thread noted.
    enum class RendererAction : int32_t
    {
        ApiReady = 0,     // InitAPI's caller, once the device is initialised
        Shutdown = 1,     // Shutdown's caller, before the render side stops
        FrameBegin = 2,   // update side
        FrameEnd = 3,     // update side
        Swap = 4,         // update side, before waiting for the render side
        ExecuteBegin = 5, // render side, before the frame's resource commands
        ExecuteEnd = 7,   // render side, after the render commands, before the device's frame end
    };
    using ActionHandler = std::function<void(RendererAction)>;

    // ---- State, queues and per-frame memory ----

    // Engine start-up, once, before Init: allocates and publishes the state record.
    static void CreateState();
    // The state record; null before CreateState and after Shutdown.
    static RendererState* GetState();
    // Destroys the state record (queues, arenas, frame records). Commands still queued are
    // dropped unexecuted; objects still retained are released.
    static void DestroyState();

    // Update side between BeginFrame and EndFrame: a record on the recording render queue.
    static void* PushRenderCommand(uint32_t size, RenderCommandQueue::ExecuteFn execute);
    // Any thread, holding LockResources(true) around this call and the payload's construction.
    static void* PushResourceCommand(uint32_t size, RenderCommandQueue::ExecuteFn execute);

    // Records a callable as a render (resource) command: it is constructed in the payload,
    // called once on the render side and destroyed there.
    template <class F>
    static void EnqueueRenderCommand(F&& f)
    {
        using T = std::decay_t<F>;
        ::new (PushRenderCommand(sizeof(T), &ExecuteCallable<T>)) T(std::forward<F>(f));
    }
    template <class F>
    static void EnqueueResourceCommand(F&& f)
    {
        using T = std::decay_t<F>;
        LockResources(true);
        ::new (PushResourceCommand(sizeof(T), &ExecuteCallable<T>)) T(std::forward<F>(f));
        LockResources(false);
    }

    // Render side: scratch valid until the end of the frame being executed.
    static Arena& GetRendererArena();
    static void* AllocRenderScratch(size_t size, size_t alignment);
    // Update side: memory valid until the render side has executed the frame being recorded.
    static Arena& GetFrameArena();
    static void* AllocFrameScratch(size_t size, size_t alignment);

    // Any thread: keeps one reference on object until the frame being recorded has executed.
    static void RetainUntilExecuted(const RefCounted* object);
    static void RetainForFrame(const RefCounted* object) { RetainUntilExecuted(object); }
    // Any thread: increments *counter now and decrements it once the frame being recorded has
    // executed; returns the incremented value.
    static int32_t MarkInUseUntilExecuted(std::atomic<int32_t>* counter);
    static int32_t AddFrameCounter(std::atomic<int32_t>* counter) { return MarkInUseUntilExecuted(counter); }

    // The number given to the frame being recorded.
    static int32_t GetFrameNumber();
    // The frame number of the executing frame record.
    static int32_t GetExecutingFrameNumber();
    // Whether a frame numbered frameNumber may still be waiting or executing; false for -1.
    static bool IsFrameNumberPending(int32_t frameNumber);

    // Any thread: a callback run once at Shutdown, in order of addition.
    static void AddShutdownCallback(std::function<void()> callback);
    // Runs and then drops every shutdown callback (Shutdown calls it).
    static void RunPendingCallbacks();

    // ---- Frame cycle ----

    static void SetThreadMode(RendererThreadMode mode);
    static RendererThreadMode GetThreadMode();

    // Platform thread, before the renderer starts.
    static void CreateStartMonitor();
    // Platform thread: the hook run once on the thread that executes frames before any frame
    // (it makes the drawing context current there). With wait set (display-link mode) blocks
    // until the render side ran it.
    static void SetRenderThreadStartHook(std::function<void()> hook, bool wait = false);

    // Platform thread, once: creates the four queues and, when threaded, the render thread;
    // returns when the render side is ready.
    static void Init(bool threaded, int32_t resourceQueueSize, int32_t renderQueueSize);
    // Once (later calls return at once): initialises the active device on the render side
    // and runs the first frame. Requires an active device (RendererAPI::Create).
    static void InitAPI();
    static bool IsReady();

    // Update side.
    static void BeginFrame();
    // Raises FrameEnd, clears the frame-buffer stack, sends OnRendererEndFrame to every
    // platform delegate on the calling thread, and ends the frame in progress.
    static void EndFrame();

    // Update side: the frame-buffer stack of the frame being recorded (cleared by EndFrame).
    static void PushCurrentFrameBuffer(const Ref<FrameBuffer>& frameBuffer);
    // Takes the top frame buffer off the stack (nothing when it is empty).
    static void PopCurrentFrameBuffer();
    // The top of the stack; null when it is empty.
    static FrameBuffer* GetCurrentFrameBuffer();
    static size_t GetFrameBufferStackDepth();

    // Shows renderBuffer on view: at once without a render thread, otherwise as a render
    // command that keeps both alive until the render thread has presented. Nulls are ignored.
    static void Present(IRenderBuffer* renderBuffer, IViewVireo* view);
    // Update side: waits until the render side is idle, swaps queues and frame records and
    // hands the recorded frame over.
    static void SwapFrames();
    // Any thread: blocks until the render side holds no frame; at once without a state.
    static void WaitForRenderIdle();
    // Display-link tick: executes a ready frame without blocking.
    static void TryExecuteReadyFrame();
    // Render side: executes the executing queues and frame record.
    static void ExecuteFrame();

    // Any thread: the recursive resource lock (acquire true, release false).
    static void LockResources(bool acquire);
    // Whether the caller is the thread that executes frames (and frames are not inline).
    static bool IsRenderThreadActive();
    // The RenderThread in thread mode 1 after Init; null otherwise.
    static RenderThread* GetRenderThread();

    // The debug settings (render side reads, debug code writes).
    static RendererDebugSettings& GetDebugSettings();
    // The menu path of the blending switch: "Core/Render Debug/Disable Blending".
    static const char* GetDisableBlendingPath();

    // Render side: uploads the changed rectangles of a texture's levels (null: none) through the
    // active device, then marks the texture uploaded. Defined with Texture.
    static void UploadTexture(Texture* texture, const ImageRect* rects, int32_t count);

    // Any thread: the "Clear Shader Cache" action; the next BeginFrame records the purge.
    static void RequestClearShaderCache();

    // Any thread: stops the render side and destroys the state.
    static void Shutdown();

    // Subscribes handler to one action; it runs on the raising thread, in subscription order.
    // Returns an id for Unsubscribe.
    static int32_t SubscribeAction(RendererAction action, ActionHandler handler);
    static void UnsubscribeAction(int32_t id);
    static void RaiseAction(RendererAction action);

private:
    template <class T>
    static void ExecuteCallable(void* payload)
    {
        T* callable = static_cast<T*>(payload);
        (*callable)();
        callable->~T();
    }
};

} // namespace zq::vireo
