// Placeholder search and two-argument formatting.
#include "zq/format/Format.h"

#include <gtest/gtest.h>

namespace zq::format {
namespace {

TEST(FormatFindPlaceholder, MatchesOnlyTheWholeIndex)
{
    EXPECT_EQ(FindPlaceholder("a {10} b {1}", "1", 0).offset, 9);
    EXPECT_EQ(FindPlaceholder("a {1", "1", 0).offset, -1);
    EXPECT_EQ(FindPlaceholder("{", "0", 0).offset, -1);
    const PlaceholderMatch spec = FindPlaceholder("x{0:n3}", "0", 0);
    EXPECT_EQ(spec.offset, 1);
    EXPECT_EQ(spec.length, 6u);
    EXPECT_EQ(spec.spec, "n3");
    EXPECT_EQ(FindPlaceholder("{0}", "0", 3).offset, -1);
}

TEST(FormatFormat2, ReplacesEveryPlaceholderOfEachIndex)
{
    EXPECT_EQ(Format2("OpenGL ES {0}.{1}", 3, 0), "OpenGL ES 3.0");
    EXPECT_EQ(Format2("{0} ({1})", "name", "text"), "name (text)");
    EXPECT_EQ(Format2("{0}{0}-{1}", -7, static_cast<const char*>(nullptr)), "-7-7-(null)");
    EXPECT_EQ(Format2("{0}", "{0}", 1), "{0}"); // inserted text is not rescanned for its own index
    EXPECT_EQ(Format2("{1 {0}", 5, 6), "{1 5");
}

} // namespace
} // namespace zq::format
