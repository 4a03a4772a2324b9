// Tests of fonts by name over the installed DejaVu fonts (Debian's fonts-dejavu-core).
#include "coretext/Font.h"
#include "coretext/Graphics.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace host::coretext {
namespace {

class CoreTextFont : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::shared_ptr<Font> probe = Font::CreateWithName("DejaVuSans", 12);
        if (!probe || probe->GetPostScriptName() != "DejaVuSans") {
            GTEST_SKIP() << "DejaVu fonts are not installed";
        }
    }
};

// Every way CoreText accepts a name finds the face whose own PostScript name is reported.
TEST_F(CoreTextFont, NamesResolveToTheirFace)
{
    struct Case
    {
        const char* name;
        const char* postScript;
    };
    const Case cases[] = {
        {"DejaVuSans", "DejaVuSans"},            // PostScript name
        {"DejaVuSans-Bold", "DejaVuSans-Bold"},  // PostScript name of a style
        {"DejaVu Sans Bold", "DejaVuSans-Bold"}, // full name
        {"DejaVu Sans", "DejaVuSans"},           // family: its regular face
        {"DejaVu Serif", "DejaVuSerif"},         // another family
        {"DejaVuSansMono-Oblique", "DejaVuSansMono-Oblique"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<Font> font = Font::CreateWithName(c.name, 20);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetPostScriptName(), c.postScript);
        EXPECT_EQ(font->GetRequestedName(), c.name);
        EXPECT_EQ(font->GetSize(), 20.0);
        ASSERT_NE(font->GetFace(), nullptr);
        // The face is sized in pixels at one pixel per point.
        EXPECT_EQ(font->GetFace()->size->metrics.y_ppem, 20);
    }
    EXPECT_EQ(Font::CreateWithName("DejaVu Sans", 20)->GetFamilyName(), "DejaVu Sans");
}

// A PostScript name must match exactly: a different case is a family lookup, not that face.
TEST_F(CoreTextFont, UnknownNamesGetTheClosestInstalledFont)
{
    for (const char* name : {"Helvetica", "No Such Font At All", "", "dejavusans-bold"}) {
        SCOPED_TRACE(name);
        std::shared_ptr<Font> font = Font::CreateWithName(name, 10);
        ASSERT_NE(font, nullptr);
        EXPECT_FALSE(font->GetPostScriptName().empty());
        EXPECT_NE(font->GetPostScriptName(), "DejaVuSans-Bold");
    }
}

TEST_F(CoreTextFont, SizesThatAreNotPositiveGetTheDefault)
{
    for (double size : {0.0, -3.0, std::nan("")}) {
        EXPECT_EQ(Font::CreateWithName("DejaVuSans", size)->GetSize(), Font::kDefaultSize);
    }
    EXPECT_EQ(Font::CreateWithName("DejaVuSans", 1e9)->GetSize(), 1e9);
}

TEST_F(CoreTextFont, FontsAreIndependentObjects)
{
    std::shared_ptr<Font> a = Font::CreateWithName("DejaVuSans", 12);
    std::shared_ptr<Font> b = Font::CreateWithName("DejaVuSans", 24);
    EXPECT_NE(a->GetFace(), b->GetFace());
    a.reset();
    EXPECT_EQ(b->GetFace()->size->metrics.y_ppem, 24);
}

TEST(CoreTextFontConcurrency, ThreadsCreateAndDropFontsAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::shared_ptr<Font> font = Font::CreateWithName(i % 2 ? "DejaVu Sans" : "Helvetica", 10 + i);
                if (!font || font->GetPostScriptName().empty()) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(CoreTextGraphics, ColoursKeepTheirSpaceAndComponents)
{
    std::shared_ptr<const ColorSpace> space = ColorSpace::CreateDeviceRGB();
    EXPECT_EQ(space->GetModel(), ColorSpace::Model::RGB);
    EXPECT_EQ(space->GetNumberOfComponents(), 3u);
    Color color(space, {0.25, 0.5, 0.75, 1.0});
    space.reset();
    ASSERT_NE(color.GetColorSpace(), nullptr);
    EXPECT_EQ(color.GetColorSpace()->GetModel(), ColorSpace::Model::RGB);
    EXPECT_EQ(color.GetComponents(), (Color::Components{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(color.GetAlpha(), 1.0);
}

} // namespace
} // namespace host::coretext
