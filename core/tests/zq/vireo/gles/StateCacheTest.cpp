// The GL state cache: deferred capabilities and render state reach GL at the next apply, and a forced apply repairs GL.
#include "../GLTestContext.h"

#include "zq/vireo/gles/StateCache.h"

#include <gtest/gtest.h>

namespace zq::vireo::test {
namespace {

class StateCache : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        gles::StateCache::Reset();
        gles::StateCache::ForceApply();
    }

    static GLint Get(GLenum name)
    {
        GLint value = -1;
        glGetIntegerv(name, &value);
        return value;
    }
};

TEST_F(StateCache, DeferredStateWaitsForTheNextApply)
{
    gles::StateCache::Enable(GL_BLEND);
    gles::StateCache::DepthFunc(GL_GEQUAL);
    gles::StateCache::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gles::StateCache::ColorMask(true, false, true, false);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_LESS);

    gles::StateCache::Apply();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_GEQUAL);
    EXPECT_EQ(Get(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Get(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[2], GL_TRUE);
    EXPECT_EQ(mask[3], GL_FALSE);

    gles::StateCache::Disable(GL_BLEND);
    EXPECT_FALSE(gles::StateCache::IsEnabled(GL_BLEND));
    gles::StateCache::Apply();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(StateCache, ForcedApplyRepairsStateChangedBehindItsBack)
{
    gles::StateCache::Enable(GL_DEPTH_TEST);
    gles::StateCache::DepthFunc(GL_GEQUAL);
    gles::StateCache::Apply();
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);

    gles::StateCache::Apply(); // the cache believes GL is up to date
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    gles::StateCache::ForceApply();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_GEQUAL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace zq::vireo::test
