// Tests of the device profile: defaults, settings files and their errors.
#include "foundation/DeviceProfile.h"

#include "FoundationTestSupport.h"
#include "foundation/Folders.h"

namespace host::foundation {
namespace {

TEST(DeviceProfile, DefaultsDescribeANotchedPhoneInPortrait)
{
    DeviceProfile p;
    EXPECT_EQ(p.idiom, UserInterfaceIdiom::Phone);
    EXPECT_EQ(p.orientation, InterfaceOrientation::Portrait);
    EXPECT_LT(p.width, p.height);
    EXPECT_EQ(p.GetNativeWidth(), 1125);
    EXPECT_EQ(p.GetNativeHeight(), 2436);
    EXPECT_GT(p.safeTop, 0.0);
    EXPECT_EQ(p.systemName, "iOS");
    EXPECT_EQ(p.refreshRate, 60.0);
}

TEST(DeviceProfile, FileSettingsApplyAndNativeSizeCanBeGivenOrDerived)
{
    test::TempFolder folder;
    std::string path = folder.Path() + "/tablet.profile";
    ASSERT_TRUE(WriteFileAtomically(path,
                                    "# a tablet\n"
                                    "idiom = pad\n"
                                    "machine = iPad6,11   # fifth generation\n"
                                    "width = 768\n height=1024\r\n"
                                    "scale = 2\nnative_scale = 2\n"
                                    "\n"
                                    "safe_top = 20\nsafe_bottom = 0\n"
                                    "orientation = landscape_left\n"
                                    "system_version = 10.3.1\n",
                                    nullptr));
    DeviceProfile p;
    std::string error;
    ASSERT_TRUE(p.LoadFile(path, &error)) << error;
    EXPECT_EQ(p.idiom, UserInterfaceIdiom::Pad);
    EXPECT_EQ(p.machine, "iPad6,11");
    EXPECT_EQ(p.GetNativeWidth(), 1536);
    EXPECT_EQ(p.GetNativeHeight(), 2048);
    EXPECT_TRUE(p.IsLandscape());
    EXPECT_EQ(p.systemVersion, "10.3.1");

    // A plus-sized phone renders at 3 but its panel is 1080 wide: native size is given.
    ASSERT_TRUE(p.Parse("native_width = 1080\nnative_height = 1920\n", &error));
    EXPECT_EQ(p.GetNativeWidth(), 1080);
}

TEST(DeviceProfile, BadSettingsNameTheLineAndKeyAndChangeNothing)
{
    struct Case
    {
        const char* text;
        const char* mentions;
    };
    for (const Case& c : {Case{"scale = 2\nwidth = wide\n", "line 2"}, Case{"colour = red\n", "unknown key"},
                          Case{"idiom = watch\n", "idiom"}, Case{"scale = -1\n", "scale"},
                          Case{"scale = 2x\n", "bad number"}, Case{"just words\n", "key = value"},
                          Case{"native_width = 10.5\n", "native_width"}, Case{"refresh_rate = nan\n", "bad number"}}) {
        DeviceProfile p;
        std::string error;
        EXPECT_FALSE(p.Parse(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(p.width, 375.0);
    }
    DeviceProfile p;
    std::string error;
    EXPECT_FALSE(p.LoadFile("/nonexistent/profile", &error));
    EXPECT_NE(error.find("/nonexistent/profile"), std::string::npos);
}

} // namespace
} // namespace host::foundation
