// Contexts on several threads: one current context per thread, each context current on one thread.
#include "EAGLTestSupport.h"

#include "eagl/GLQueries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace host::eagl::test {
namespace {

// Renders `frames` frames of its own colour into its own layer and checks each read-back.
void RenderOnThisThread(int id, int frames, std::atomic<int>& failures)
{
    auto context = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3,
                                       {id == 0 ? EAGLDeviceProfile::Native : EAGLDeviceProfile::ES30});
    if (!context || !EAGLContext::SetCurrentContext(context)) {
        ++failures;
        return;
    }
    Screen screen;
    if (!screen.Create(*context, 8 + id, 8)) {
        ++failures;
        return;
    }
    EAGLFrame frame;
    for (int i = 0; i < frames; ++i) {
        const int shade = (i * 7 + id * 100) % 256;
        ClearTo(shade, id * 50, 255 - shade, 255);
        if (!context->PresentRenderbuffer(GL_RENDERBUFFER) || !screen.layer->CopyPresentedFrame(frame) ||
            frame.width != 8 + id ||
            frame.PixelAt(frame.width - 1, 7) !=
                ((uint32_t(shade) << 24) | (uint32_t(id * 50) << 16) | (uint32_t(255 - shade) << 8) | 0xFFu)) {
            ++failures;
        }
    }
    // Each thread sees its own context's profile through the hooks.
    const auto* version = reinterpret_cast<const char*>(GetString(GL_VERSION));
    if (version == nullptr || (id == 1) != (std::string(version).rfind("OpenGL ES 3.0 ", 0) == 0)) {
        ++failures;
    }
    // The thread ends with the context current: its exit must release it.
}

TEST(EAGLContextConcurrency, TwoThreadsRenderAndPresentTheirOwnContexts)
{
    std::atomic<int> failures{0};
    std::thread a(RenderOnThisThread, 0, 40, std::ref(failures));
    std::thread b(RenderOnThisThread, 1, 40, std::ref(failures));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(EAGLContextConcurrency, AContextIsCurrentOnOneThreadAtATime)
{
    auto context = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3, {EAGLDeviceProfile::Native});
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(EAGLContext::SetCurrentContext(context));

    bool boundElsewhere = true;
    std::thread other([&] { boundElsewhere = EAGLContext::SetCurrentContext(context); });
    other.join();
    EXPECT_FALSE(boundElsewhere);
    EXPECT_EQ(EAGLContext::CurrentContext(), context.get());

    // Released here, the render thread can take it (the engine's context binder does this).
    ASSERT_TRUE(EAGLContext::SetCurrentContext(nullptr));
    std::weak_ptr<EAGLContext> watch = context;
    bool rendered = false;
    std::thread renderThread([&] {
        if (!EAGLContext::SetCurrentContext(context)) {
            return;
        }
        Screen screen;
        if (screen.Create(*context, 2, 2)) {
            ClearTo(5, 6, 7, 255);
            EAGLFrame frame;
            rendered = context->PresentRenderbuffer(GL_RENDERBUFFER) && screen.layer->CopyPresentedFrame(frame) &&
                       frame.PixelAt(0, 0) == 0x050607FFu;
        }
        // Left current: the thread's exit releases it.
    });
    renderThread.join();
    EXPECT_TRUE(rendered);
    ASSERT_TRUE(EAGLContext::SetCurrentContext(context)); // free again after the thread ended
    EXPECT_TRUE(EAGLContext::SetCurrentContext(nullptr));
    context.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace host::eagl::test
