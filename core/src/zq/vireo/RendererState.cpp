// The renderer state record, its arenas and frame records, and the recording entry points over them.
#include "zq/vireo/RendererState.h"

#include "zq/Assert.h"
#include "zq/vireo/Renderer.h"

#include <atomic>
#include <utility>

namespace zq::vireo {
namespace {

constexpr uint64_t kRendererArenaPageSize = 0x100000;
constexpr uint32_t kRendererArenaFlags = 7;
constexpr uint64_t kFrameArenaPageSize = 0x40400;
constexpr uint32_t kFrameArenaFlags = 15;

std::atomic<RendererState*> gpState{nullptr};
// The number given to the frame being recorded; written by BeginFrame on the update side.
std::atomic<int32_t> gFrameCounter{0};

// Both arenas carry the separate-large-block flag: a request above the largest page (page size
// times 8 for the renderer arena, 16 for a frame arena) gets its own aligned block, freed when
// the arena is next reset.
void* AllocScratch(Arena& arena, size_t size, size_t alignment)
{
    return arena.Allocate(size, alignment);
}

RendererState& State()
{
    RendererState* state = gpState.load(std::memory_order_acquire);
    ZQ_ASSERT(state != nullptr);
    return *state;
}

} // namespace

RendererFrame::RendererFrame() : mArena("Arena", "FrameArena", kFrameArenaPageSize, kFrameArenaFlags) {}

RendererFrame::~RendererFrame()
{
    ReleaseExecuted();
}

void RendererFrame::ReleaseExecuted()
{
    for (std::atomic<int32_t>* counter : mInUse) {
        counter->fetch_sub(1, std::memory_order_acq_rel);
    }
    mInUse.clear();
    for (const RefCounted* object : mRetained) {
        object->Release();
    }
    mRetained.clear();
}

RendererState::RendererState() : mRendererArena("Arena", "RendererArena", kRendererArenaPageSize, kRendererArenaFlags)
{}

RendererState::~RendererState() = default;

void Renderer::CreateState()
{
    ZQ_ASSERT(gpState.load(std::memory_order_acquire) == nullptr);
    gFrameCounter.store(0, std::memory_order_relaxed);
    gpState.store(new RendererState(), std::memory_order_release);
}

RendererState* Renderer::GetState()
{
    return gpState.load(std::memory_order_acquire);
}

void Renderer::DestroyState()
{
    RendererState* state = gpState.exchange(nullptr, std::memory_order_acq_rel);
    if (state == nullptr) {
        return;
    }
    state->mRendererArena.Clear();
    for (RendererFrame& frame : state->mFrames) {
        frame.mArena.Clear();
    }
    delete state;
}

void* Renderer::PushRenderCommand(uint32_t size, RenderCommandQueue::ExecuteFn execute)
{
    return State().mRenderQueue->Allocate(size, execute);
}

void* Renderer::PushResourceCommand(uint32_t size, RenderCommandQueue::ExecuteFn execute)
{
    return State().mResourceQueue->Allocate(size, execute);
}

Arena& Renderer::GetRendererArena()
{
    return State().mRendererArena;
}

void* Renderer::AllocRenderScratch(size_t size, size_t alignment)
{
    return AllocScratch(State().mRendererArena, size, alignment);
}

Arena& Renderer::GetFrameArena()
{
    return State().mpRecordFrame->mArena;
}

void* Renderer::AllocFrameScratch(size_t size, size_t alignment)
{
    return AllocScratch(State().mpRecordFrame->mArena, size, alignment);
}

void Renderer::RetainUntilExecuted(const RefCounted* object)
{
    if (object == nullptr) {
        return;
    }
    object->AddRef();
    RendererFrame& frame = *State().mpRecordFrame;
    ScopedLock<AtomicLock> hold(frame.mLock);
    frame.mRetained.push_back(object);
}

int32_t Renderer::MarkInUseUntilExecuted(std::atomic<int32_t>* counter)
{
    const int32_t value = counter->fetch_add(1, std::memory_order_acq_rel) + 1;
    RendererFrame& frame = *State().mpRecordFrame;
    ScopedLock<AtomicLock> hold(frame.mLock);
    frame.mInUse.push_back(counter);
    return value;
}

int32_t Renderer::GetFrameNumber()
{
    return gFrameCounter.load(std::memory_order_relaxed);
}

int32_t Renderer::GetExecutingFrameNumber()
{
    return State().mpExecFrame->mFrameNumber;
}

bool Renderer::IsFrameNumberPending(int32_t frameNumber)
{
    if (frameNumber == -1) {
        return false;
    }
    const RendererState& state = State();
    return state.mFrames[0].mFrameNumber == frameNumber || state.mFrames[1].mFrameNumber == frameNumber;
}

void Renderer::AddShutdownCallback(std::function<void()> callback)
{
    RendererState& state = State();
    ScopedLock<AtomicLock> hold(state.mCallbackLock);
    state.mShutdownCallbacks.push_back(std::move(callback));
}

void Renderer::RunPendingCallbacks()
{
    RendererState& state = State();
    ScopedLock<AtomicLock> hold(state.mCallbackLock);
    for (std::function<void()>& callback : state.mShutdownCallbacks) {
        // An empty callable is a caller's bug; skipping it keeps shut-down going.
        ZQ_ASSERT(static_cast<bool>(callback));
        if (callback) {
            callback();
        }
    }
    state.mShutdownCallbacks.clear();
}

namespace detail {
// BeginFrame's numbering step (update side).
int32_t AdvanceFrameCounter()
{
    return gFrameCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace detail

} // namespace zq::vireo
