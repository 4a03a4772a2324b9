// PNG output of read-back frames, decoded again by libpng.
#include "EAGLTestSupport.h"

#include "eagl/EAGLFrame.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace host::eagl::test {
namespace {

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name)).string();
}

// Decodes an 8-bit RGBA PNG with libpng; false when it is anything else.
bool ReadPng(const std::string& path, EAGLFrame& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    const bool rgba8 = image.format == PNG_FORMAT_RGBA;
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int32_t>(image.width);
    out.height = static_cast<int32_t>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) && rgba8;
}

TEST(EAGLFrame, WritesAPngThatLibpngReadsBackIdentically)
{
    EAGLFrame frame;
    frame.width = 3;
    frame.height = 2;
    frame.pixels = {255, 0, 0, 255, 0,  255, 0,  128, 0,  0,   255, 0, //
                    1,   2, 3, 4,   50, 60,  70, 80,  90, 100, 110, 255};
    const std::string path = TempPath("frame.png");
    ASSERT_TRUE(WritePng(frame, path));
    EAGLFrame decoded;
    ASSERT_TRUE(ReadPng(path, decoded));
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
    EXPECT_EQ(decoded.pixels, frame.pixels);
    std::filesystem::remove(path);
}

TEST(EAGLFrame, APresentedFrameRoundTripsThroughPng)
{
    auto context = EAGLContext::Create(EAGLRenderingAPI::OpenGLES3, {EAGLDeviceProfile::Native});
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(EAGLContext::SetCurrentContext(context));
    Screen screen;
    ASSERT_TRUE(screen.Create(*context, 16, 9));
    ClearTo(12, 34, 56, 255);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 4);
    ClearTo(250, 128, 0, 255);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(context->PresentRenderbuffer(GL_RENDERBUFFER));
    EAGLContext::SetCurrentContext(nullptr);

    EAGLFrame frame;
    ASSERT_TRUE(screen.layer->CopyPresentedFrame(frame));
    const std::string path = TempPath("presented.png");
    ASSERT_TRUE(WritePng(frame, path));
    EAGLFrame decoded;
    ASSERT_TRUE(ReadPng(path, decoded));
    EXPECT_EQ(decoded.pixels, frame.pixels);
    EXPECT_EQ(decoded.PixelAt(0, 8), 0xFA8000FFu); // bottom left
    EXPECT_EQ(decoded.PixelAt(15, 0), 0x0C2238FFu);
    std::filesystem::remove(path);
}

TEST(EAGLFrame, WritePngRefusesBadFramesAndPaths)
{
    EAGLFrame empty;
    EXPECT_FALSE(WritePng(empty, TempPath("empty.png")));

    EAGLFrame shortPixels;
    shortPixels.width = 4;
    shortPixels.height = 4;
    shortPixels.pixels.resize(4 * 4 * 4 - 1);
    EXPECT_FALSE(WritePng(shortPixels, TempPath("short.png")));
    EXPECT_FALSE(std::filesystem::exists(TempPath("short.png")));

    EAGLFrame good;
    good.width = 1;
    good.height = 1;
    good.pixels = {1, 2, 3, 4};
    EXPECT_FALSE(WritePng(good, "/nonexistent-directory/frame.png"));
}

} // namespace
} // namespace host::eagl::test
