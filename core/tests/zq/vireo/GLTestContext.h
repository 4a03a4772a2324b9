// Renderer tests' OpenGL ES context: a stand-in context of a chosen device profile, current and probed for one test.
#pragma once

#include "zq/vireo/gles/GLEntryPoints.h"

#include "eagl/EAGLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zq::vireo::test {

// Makes a context current on the test's thread and runs the entry layer's probe, as the
// platform's GL view does; releases the context afterwards.
class GLContextTest : public ::testing::Test
{
protected:
    // No profile: the one ZQ_GLES_PROFILE selects.
    void MakeCurrent(std::optional<host::eagl::EAGLDeviceProfile> profile,
                     host::eagl::EAGLRenderingAPI api = host::eagl::EAGLRenderingAPI::OpenGLES3)
    {
        Release();
        host::eagl::EAGLContextOptions options;
        options.profile = profile;
        mContext = host::eagl::EAGLContext::Create(api, options);
        ASSERT_NE(mContext, nullptr);
        ASSERT_TRUE(host::eagl::EAGLContext::SetCurrentContext(mContext));
        gles::detail::ResetForTesting();
        gles::ProbeVersion();
    }
    void SetUp() override { MakeCurrent(host::eagl::EAGLDeviceProfile::Native); }
    void TearDown() override { Release(); }

    void Release()
    {
        if (mContext) {
            host::eagl::EAGLContext::SetCurrentContext(nullptr);
            mContext.reset();
        }
    }

    std::shared_ptr<host::eagl::EAGLContext> mContext;
};

} // namespace zq::vireo::test
