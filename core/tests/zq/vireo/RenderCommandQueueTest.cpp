// Command queue framing, growth and replay order; per-frame arenas and retained objects.
#include "zq/vireo/RenderCommandQueue.h"
#include "zq/vireo/Renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zq::vireo {
namespace {

std::vector<int>* gOrder = nullptr;

void RecordValue(void* payload)
{
    int value;
    std::memcpy(&value, payload, sizeof(value));
    gOrder->push_back(value);
}

void Nothing(void*) {}

uint32_t SizeWord(const void* payload)
{
    uint32_t size;
    std::memcpy(&size, static_cast<const uint8_t*>(payload) - 16, sizeof(size));
    return size;
}

RenderCommandQueue::ExecuteFn FunctionWord(const void* payload)
{
    RenderCommandQueue::ExecuteFn fn;
    std::memcpy(&fn, static_cast<const uint8_t*>(payload) - 8, sizeof(fn));
    return fn;
}

TEST(RenderCommandQueue, RecordFramingMatchesTheByteLayout)
{
    Ref<RenderCommandQueue> queue = MakeRef<RenderCommandQueue>("renderQueue", 1024);
    EXPECT_EQ(queue->GetName(), "renderQueue");
    // A 1-byte command occupies an 8-byte payload 16 bytes after the start.
    uint32_t offset = 0;
    auto* first = static_cast<uint8_t*>(queue->Allocate(1, &Nothing, &offset));
    EXPECT_EQ(first, queue->GetStart() + 16);
    EXPECT_EQ(offset, 16u);
    EXPECT_EQ(SizeWord(first), 8u);
    EXPECT_EQ(FunctionWord(first), &Nothing);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    // The write position is now 8 past a boundary: an 8-byte gap, then the header.
    auto* second = static_cast<uint8_t*>(queue->Allocate(8, &Nothing));
    EXPECT_EQ(second - first, 32);
    auto* third = static_cast<uint8_t*>(queue->Allocate(13, &Nothing));
    EXPECT_EQ(third - second, 32);
    EXPECT_EQ(SizeWord(third), 16u);
    auto* fourth = static_cast<uint8_t*>(queue->Allocate(0, &Nothing));
    EXPECT_EQ(fourth - third, 32);
    EXPECT_EQ(SizeWord(fourth), 0u);
    EXPECT_EQ(queue->GetCount(), 4);
    EXPECT_EQ(queue->GetUsedBytes(), static_cast<uint32_t>(fourth - queue->GetStart()));
}

TEST(RenderCommandQueue, GrowthPolicy)
{
    struct Case
    {
        int32_t capacity;
        uint32_t size;
        int32_t grownTo; // 0: fits without growth
    };
    const Case cases[] = {
        {1024, 1000, 0},                // 16 + 1000 fits exactly in 1024 - 8 of padding
        {1024, 1024, 1024 + 10 * 1040}, // ten records beat 1.3 x
        {100000, 100000, 100000 + 10 * 100016},
        {1024, 1, 0},
        {16, 1, 16 + 10 * 24},
        {0, 8, 10 * 24},
    };
    for (const Case& c : cases) {
        Ref<RenderCommandQueue> queue = MakeRef<RenderCommandQueue>("resourceQueue", c.capacity);
        queue->Allocate(c.size, &Nothing);
        EXPECT_EQ(queue->GetCapacity(), c.grownTo ? c.grownTo : c.capacity) << c.capacity << " " << c.size;
    }
    // Many small records: growth by 30% once it beats ten records' worth.
    Ref<RenderCommandQueue> queue = MakeRef<RenderCommandQueue>("renderQueue", 4096);
    while (queue->GetCapacity() == 4096) {
        queue->Allocate(8, &Nothing);
    }
    EXPECT_EQ(queue->GetCapacity(), static_cast<int32_t>(4096 * 1.3f));
}

TEST(RenderCommandQueue, ReplaysInOrderAcrossGrowthAndEmpties)
{
    std::vector<int> order;
    gOrder = &order;
    Ref<RenderCommandQueue> queue = MakeRef<RenderCommandQueue>("renderQueue", 64);
    std::vector<uint32_t> offsets;
    for (int i = 0; i < 200; ++i) {
        uint32_t offset = 0;
        // Mixed sizes so gaps vary; the value sits at the payload start.
        void* payload = queue->Allocate(4 + (i % 5) * 12, &RecordValue, &offset);
        std::memcpy(payload, &i, sizeof(i));
        offsets.push_back(offset);
    }
    EXPECT_GT(queue->GetCapacity(), 64);
    // Offsets stay valid across growth.
    for (int i = 0; i < 200; ++i) {
        int value;
        std::memcpy(&value, queue->GetStart() + offsets[i], sizeof(value));
        ASSERT_EQ(value, i);
    }
    const int32_t capacity = queue->GetCapacity();
    queue->Execute();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->GetCount(), 0);
    EXPECT_EQ(queue->GetCapacity(), capacity);
    order.clear();
    queue->Execute(); // an empty queue calls nothing
    EXPECT_TRUE(order.empty());
    gOrder = nullptr;
}

class Counted : public RefCounted
{
public:
    explicit Counted(int* destroyed) : mpDestroyed(destroyed) {}
    ~Counted() override { ++*mpDestroyed; }

private:
    int* mpDestroyed;
};

class RendererStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Renderer::CreateState();
        RendererState* state = Renderer::GetState();
        state->mRenderQueue = MakeRef<RenderCommandQueue>("renderQueue", 0x40000);
        state->mExecRenderQueue = MakeRef<RenderCommandQueue>("renderQueue", 0x40000);
        state->mResourceQueue = MakeRef<RenderCommandQueue>("resourceQueue", 0x8000);
        state->mExecResourceQueue = MakeRef<RenderCommandQueue>("resourceQueue", 0x8000);
    }
    void TearDown() override { Renderer::DestroyState(); }
};

TEST_F(RendererStateTest, ArenasAndFrameRecordsAsCreated)
{
    RendererState* state = Renderer::GetState();
    EXPECT_STREQ(state->mRendererArena.GetName(), "RendererArena");
    EXPECT_STREQ(state->mRendererArena.GetCategory(), "Arena");
    EXPECT_EQ(state->mRendererArena.GetPageSize(), 0x100000u);
    EXPECT_EQ(state->mRendererArena.GetFlags() & 0xFF, 7u);
    EXPECT_EQ(state->mRendererArena.GetMaxPageSize(), 8388608u);
    for (RendererFrame& frame : state->mFrames) {
        EXPECT_STREQ(frame.mArena.GetName(), "FrameArena");
        EXPECT_EQ(frame.mArena.GetPageSize(), 0x40400u);
        EXPECT_EQ(frame.mArena.GetMaxPageSize(), 4210688u);
        EXPECT_EQ(frame.mFrameNumber, -1);
    }
    EXPECT_EQ(state->mpExecFrame, &state->mFrames[0]);
    EXPECT_EQ(state->mpRecordFrame, &state->mFrames[1]);
    EXPECT_FALSE(Renderer::IsFrameNumberPending(-1));
    EXPECT_EQ(&Renderer::GetFrameArena(), &state->mFrames[1].mArena);
}

TEST_F(RendererStateTest, ScratchAboveTheLargestPageGetsItsOwnBlock)
{
    void* small = Renderer::AllocFrameScratch(64, 16);
    void* large = Renderer::AllocFrameScratch(4210688 + 1, 64);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 64, 0u);
    std::memset(large, 0xAB, 4210688 + 1); // writable end to end (asan checks the bounds)
    void* render = Renderer::AllocRenderScratch(8388608 + 16, 16);
    std::memset(render, 0, 8388608 + 16);
    Renderer::GetRendererArena().Reset();
    Renderer::GetFrameArena().Reset(); // frees the separate block (leak-checked under asan)
}

TEST_F(RendererStateTest, RetainedAndInUseReleasedOnlyAfterExecution)
{
    int destroyed = 0;
    std::atomic<int32_t> inUse{0};
    {
        Ref<Counted> object = MakeRef<Counted>(&destroyed);
        Renderer::RetainUntilExecuted(object.Get());
        Renderer::RetainForFrame(object.Get());
    }
    EXPECT_EQ(Renderer::MarkInUseUntilExecuted(&inUse), 1);
    EXPECT_EQ(Renderer::AddFrameCounter(&inUse), 2);
    EXPECT_EQ(destroyed, 0);
    RendererState* state = Renderer::GetState();
    // The swap hands the record to the render side; nothing is released yet.
    std::swap(state->mpExecFrame, state->mpRecordFrame);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(inUse.load(), 2);
    state->mpExecFrame->ReleaseExecuted();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(inUse.load(), 0);
    EXPECT_TRUE(state->mpExecFrame->mRetained.empty());
}

TEST_F(RendererStateTest, ShutdownCallbacksRunOnceInOrder)
{
    std::vector<int> order;
    Renderer::AddShutdownCallback([&] { order.push_back(1); });
    Renderer::AddShutdownCallback([&] { order.push_back(2); });
    Renderer::RunPendingCallbacks();
    Renderer::RunPendingCallbacks();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(RendererStateTest, EnqueuedCallablesRunAndAreDestroyedOnReplay)
{
    int destroyed = 0;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        Ref<Counted> held = MakeRef<Counted>(&destroyed);
        Renderer::EnqueueRenderCommand([&order, i, held] { order.push_back(i); });
    }
    EXPECT_EQ(destroyed, 0);
    Renderer::GetState()->mRenderQueue->Execute();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(destroyed, 3);
}

} // namespace
} // namespace zq::vireo
