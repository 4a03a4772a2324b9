// The entry layer's probed state is read from many threads at once without locks.
#include "zq/vireo/gles/GLEntryPoints.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zq::vireo::test {
namespace {

TEST(GLEntryPointsConcurrency, ProbedStateIsReadableFromAnyThread)
{
    gles::detail::ResetForTesting();
    gles::detail::ProbeFromTexts(reinterpret_cast<const GLubyte*>("OpenGL ES 3.0 test"),
                                 reinterpret_cast<const GLubyte*>("GL_EXT_a GL_EXT_b GL_OES_c"));
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                if (gles::GetVersion() != 30 || !gles::HasExtension("GL_OES_c") || gles::HasExtension("GL_EXT") ||
                    gles::GetVersionName()[10] != '3') {
                    ++wrong;
                }
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    gles::detail::ResetForTesting();
}

} // namespace
} // namespace zq::vireo::test
