// Command buffers of the Metal stand-in: completion in commit order on the completion thread, clears, presents and the
// frame semaphore.
#include "metal/CAMetalLayer.h"
#include "metal/DispatchSemaphore.h"
#include "metal/MTLDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace host::metal {
namespace {

TEST(MTLCommandBufferConcurrency, HandlersRunOnceInCommitOrderOffTheCommittingThread)
{
    auto device = MTLDevice::Create();
    auto first = device->NewCommandQueue();
    auto second = device->NewCommandQueue();
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> onCommitter{0};
    const std::thread::id committer = std::this_thread::get_id();

    std::vector<std::shared_ptr<MTLCommandBuffer>> buffers;
    for (int i = 0; i < 20; ++i) {
        auto buffer = (i % 2 ? first : second)->CommandBuffer();
        buffer->SetLabel("render-cmdbuf");
        for (int h = 0; h < 2; ++h) {
            buffer->AddCompletedHandler([&, i, h](MTLCommandBuffer& done) {
                EXPECT_EQ(done.GetStatus(), MTLCommandBufferStatus::Completed);
                if (std::this_thread::get_id() == committer) {
                    ++onCommitter;
                }
                std::lock_guard guard(lock);
                order.push_back(i * 2 + h);
            });
        }
        buffer->Commit();
        buffers.push_back(buffer);
    }
    for (auto& buffer : buffers) {
        buffer->WaitUntilCompleted();
    }
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i) {
        expected.push_back(i);
    }
    std::lock_guard guard(lock);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(onCommitter.load(), 0);

    // A second commit and a late handler are refused.
    buffers[0]->Commit();
    buffers[0]->AddCompletedHandler([](MTLCommandBuffer&) { FAIL(); });
    EXPECT_EQ(device->GetValidationMessages().size(), 2u);
}

TEST(MTLCommandBufferConcurrency, ClearsAndPresentsTheDrawableWhenTheBufferCompletes)
{
    auto device = MTLDevice::Create();
    auto layer = CAMetalLayer::Create();
    EXPECT_EQ(layer->NextDrawable(), nullptr); // no device yet
    layer->SetDevice(device);
    layer->SetDrawableSize(8, 4);

    auto drawable = layer->NextDrawable();
    ASSERT_NE(drawable, nullptr);
    MTLRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = drawable->GetTexture();
    pass.colorAttachments[0].loadAction = MTLLoadAction::Clear;
    pass.colorAttachments[0].storeAction = MTLStoreAction::Store;
    pass.colorAttachments[0].clearColor = {1.0, 0.5, 0.0, 1.0};

    auto buffer = device->NewCommandQueue()->CommandBuffer();
    auto encoder = buffer->RenderCommandEncoder(pass);
    encoder->EndEncoding();
    buffer->PresentDrawable(drawable);
    buffer->Commit();
    buffer->WaitUntilCompleted();

    EXPECT_EQ(layer->GetPresentCount(), 1u);
    auto shown = layer->GetLastPresentedTexture();
    ASSERT_EQ(shown, drawable->GetTexture());
    uint8_t texel[4] = {};
    ASSERT_TRUE(shown->GetBytes(texel, 4, MTLRegionMake2D(7, 3, 1, 1), 0));
    EXPECT_EQ(texel[0], 0);   // blue
    EXPECT_EQ(texel[1], 128); // green
    EXPECT_EQ(texel[2], 255); // red
    EXPECT_EQ(texel[3], 255);
    EXPECT_TRUE(device->GetValidationMessages().empty());
}

TEST(MTLCommandBufferConcurrency, ThreeDrawablesAndThreeFramesInFlight)
{
    auto device = MTLDevice::Create();
    auto layer = CAMetalLayer::Create();
    layer->SetDevice(device);
    layer->SetDrawableSize(2, 2);
    auto queue = device->NewCommandQueue();
    DispatchSemaphore inFlight(3);

    std::vector<std::shared_ptr<CAMetalDrawable>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(layer->NextDrawable());
        ASSERT_NE(held.back(), nullptr);
    }
    EXPECT_EQ(layer->NextDrawable(), nullptr); // all three are out
    held.pop_back();                           // released unpresented: back to the layer
    EXPECT_NE(layer->NextDrawable(), nullptr);
    held.clear();

    // The renderer's frame pacing: wait before encoding a frame, signal from its completion.
    std::atomic<int> completed{0};
    for (int frame = 0; frame < 12; ++frame) {
        inFlight.Wait();
        auto drawable = layer->NextDrawable();
        ASSERT_NE(drawable, nullptr) << frame;
        auto buffer = queue->CommandBuffer();
        buffer->AddCompletedHandler([&](MTLCommandBuffer&) {
            ++completed;
            inFlight.Signal();
        });
        buffer->PresentDrawable(drawable);
        buffer->Commit();
    }
    for (int i = 0; i < 3; ++i) {
        inFlight.Wait();
    }
    EXPECT_EQ(completed.load(), 12);
    EXPECT_EQ(layer->GetPresentCount(), 12u);
}

} // namespace
} // namespace host::metal
