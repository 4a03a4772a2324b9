// Tests for path joining, splitting, normalisation and the refusal of escaping data paths.
#include "zq/Path.h"

#include "zq/VFS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Fn = zq::String (*)(zq::StringRange);

struct Case
{
    const char* mInput;
    const char* mExpected;
};

void ExpectTable(Fn fn, const char* name, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(fn(c.mInput)), c.mExpected) << name << "(\"" << c.mInput << "\")";
    }
}

TEST(Path, Normalize)
{
    ExpectTable(zq::PathNormalize, "PathNormalize",
                {
                    {"\\var\\x", "/var/x"},
                    {"/var/./x", "/var/x"},
                    {"/a/b/../c", "/a/c"},
                    {"a/", "/a"},
                    {"a/b", "/a/b"},
                    {"/a//b", "/a/b"},
                    {"/a/../..", "/"},
                    {"../x", "../x"},
                    {"/", ""},
                    {"", ""},
                    {"./x", "/x"},
                    {"@Documents/a\\b", "@Documents/a/b"},
                    {"@Documents/../../etc", "@Documents/../../etc"},
                });
}

// Repeated and trailing separators spell the same path: every spelling normalises to what
// the plain one does, and normalising the result again changes nothing. The three ways in
// share the rule.
TEST(Path, SeparatorSpellingsNormaliseAlikeAndStayPut)
{
    using Normaliser = bool (*)(zq::StringRange, zq::String&);
    const std::pair<const char*, Normaliser> normalisers[] = {
        {"PathNormalize",
         [](zq::StringRange p, zq::String& out) {
             out = zq::PathNormalize(p);
             return true;
         }},
        {"PathNormalizeUntrusted", zq::PathNormalizeUntrusted},
        {"VFS::MakeDataPath", zq::VFS::MakeDataPath},
    };
    const auto doubled = [](const std::string& p) {
        std::string out;
        for (const char c : p) {
            out += c;
            if (c == '/' || c == '\\') {
                out += c;
            }
        }
        return out;
    };
    const Case plain[] = {{"a", "/a"},
                          {"/a", "/a"},
                          {"a/b", "/a/b"},
                          {"/a/b/c", "/a/b/c"},
                          {"/a/./b", "/a/b"},
                          {"/a/b/../c", "/a/c"},
                          {"a\\b", "/a/b"},
                          {"/a/b/..", "/a"},
                          // The root: "" however it is spelt, but "/" where a climb ends on it.
                          {"/", ""},
                          {"", ""},
                          {"/.", ""},
                          {"/a/..", "/"}};
    for (const Case& c : plain) {
        const std::string p = c.mInput;
        for (const std::string& spelling : {p, p + "/", p + "//", p + "\\", doubled(p), doubled(p) + "/", "/" + p,
                                            "//" + p + "/./", doubled(doubled(p)) + "//"}) {
            for (const auto& [name, normalise] : normalisers) {
                zq::String once;
                ASSERT_TRUE(normalise(zq::StringRange(std::string_view(spelling)), once))
                    << name << "(\"" << spelling << "\")";
                EXPECT_EQ(std::string(once), c.mExpected) << name << "(\"" << spelling << "\")";
                zq::String twice;
                ASSERT_TRUE(normalise(once, twice));
                if (std::string(once) != "/") {
                    EXPECT_EQ(twice, once) << name << "(\"" << spelling << "\") twice";
                }
            }
        }
    }
}

TEST(Path, JoinPutsExactlyOneSlashAtTheSeam)
{
    EXPECT_EQ(zq::PathJoin("/var/", "/x"), "/var/x");
    EXPECT_EQ(zq::PathJoin("/var", "x"), "/var/x");
    EXPECT_EQ(zq::PathJoin("/var/", "x"), "/var/x");
    EXPECT_EQ(zq::PathJoin("/var", "/x"), "/var/x");
    EXPECT_EQ(zq::PathJoin("", "x"), "/x");
    EXPECT_EQ(zq::PathJoin("a", ""), "a/");
    EXPECT_EQ(zq::PathJoin("", ""), "/");
}

TEST(Path, SplittingFunctions)
{
    ExpectTable(
        zq::PathGetDirectory, "PathGetDirectory",
        {{"/a/b", "/a"}, {"/a", "/"}, {"/a/", "/"}, {"/", "/"}, {"a", ""}, {"", ""}, {"a\\b", "a"}, {"\\b", "/"}});
    ExpectTable(zq::PathGetParentPath, "PathGetParentPath", {{"/a", ""}, {"a/b/", "a/b"}, {"a/b", "a"}, {"ab", ""}});
    ExpectTable(zq::PathGetFileName, "PathGetFileName",
                {{"/dir/file.txt", "file.txt"}, {"file.txt", ""}, {"/dir/", ""}});
    ExpectTable(zq::PathGetBaseName, "PathGetBaseName",
                {{"/dir/file.tar.gz", "file"}, {"/dir/notes", ""}, {"file.txt", "file"}, {"/d.x/notes", ""}});
    ExpectTable(zq::PathStripExtension, "PathStripExtension",
                {{"/dir.d/file", "/dir"}, {"/dir/file", "/dir/file"}, {"/dir/a.b.c", "/dir/a.b"}});
    ExpectTable(zq::PathGetExtension, "PathGetExtension",
                {{"/dir/file.txt", ".txt"}, {"/dir.d/file", ".d/file"}, {"/dir/file", ""}});
    ExpectTable(zq::PathToForwardSlashes, "PathToForwardSlashes", {{"a\\b\\c", "a/b/c"}, {"", ""}});
}

TEST(Path, IsNativePath)
{
    EXPECT_TRUE(zq::IsNativePath("@Documents/x"));
    EXPECT_FALSE(zq::IsNativePath("/@x"));
    EXPECT_FALSE(zq::IsNativePath(""));
}

std::vector<std::string> Segments(const char* path)
{
    std::vector<std::string> out;
    zq::PathSplitter splitter(path);
    while (splitter.HasNext()) {
        out.emplace_back(splitter.Next().View());
    }
    return out;
}

TEST(Path, SplitterYieldsEmptySegmentsButNoTrailingOne)
{
    EXPECT_EQ(Segments("/a//b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(Segments("a/"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Segments("/"), (std::vector<std::string>{}));
    EXPECT_EQ(Segments(""), (std::vector<std::string>{}));
}

TEST(Path, EscapesAreDetectableAfterNormalizing)
{
    for (const char* p : {"..", "../x", "/../x", "\\..\\x"}) {
        EXPECT_TRUE(zq::PathIsEscaping(zq::PathNormalize(p))) << p;
    }
    for (const char* p : {"/a/../b", "/..x/y", "/a..", "", "/x/.."}) {
        EXPECT_FALSE(zq::PathIsEscaping(zq::PathNormalize(p))) << p;
    }
}

TEST(Path, UntrustedPathsAcceptOnlyWhatStaysInside)
{
    struct Accepted
    {
        const char* mInput;
        const char* mExpected;
    };
    for (const Accepted& c : std::initializer_list<Accepted>{{"saves/slot1.sb", "/saves/slot1.sb"},
                                                             {"/a/b/../c", "/a/c"},
                                                             {"a\\b\\..\\c", "/a/c"},
                                                             {"./a", "/a"},
                                                             {"/a/..", "/"},
                                                             {"/..x/y", "/..x/y"}}) {
        zq::String out = "stale";
        EXPECT_TRUE(zq::PathNormalizeUntrusted(c.mInput, out)) << c.mInput;
        EXPECT_EQ(out, c.mExpected) << c.mInput;
    }
    const std::string withZero("a/b\0/../../x", 12);
    for (zq::StringRange p : std::initializer_list<zq::StringRange>{
             "@Documents/x", "..", "../x", "/../x", "\\..\\x", "a/../../x",
             // PathNormalize clamps some climbs at the root; data may not rely on that.
             "/a/../../x", "/../../x", "a//../..", "a/./../..", std::string_view(withZero)}) {
        zq::String out = "stale";
        EXPECT_FALSE(zq::PathNormalizeUntrusted(p, out)) << std::string(p.View());
        EXPECT_TRUE(out.empty());
    }
}

} // namespace
