// The game's text manager: key hashing, table order, loading states and per-thread results.
#include "PublishedTree.h"

#include <thread>

namespace {

using namespace pallo_test;
using Pallo::CustomTextManager;
using Pallo::HashTextKey;

const std::string kDir = "/published/flatbuffers/StringTable/";

class CustomTextManagerTest : public PublishedTest
{
protected:
    void Write(const std::string& name, const Bytes& bytes) { WritePublished(kDir + name, bytes); }
    std::string Text(const char* key)
    {
        quarrostl::string out;
        mManager.GetString(key, out);
        return out.c_str();
    }
    std::list<std::string> Paths(std::initializer_list<const char*> names)
    {
        std::list<std::string> paths;
        for (const char* name : names) {
            paths.push_back(kDir + name);
        }
        return paths;
    }

    CustomTextManager mManager;
};

TEST(CustomTextKeyHash, FoldsAsciiAndSignExtendsHighBytes)
{
    EXPECT_EQ(HashTextKey(""), 0x811C9DC5u);
    EXPECT_EQ(HashTextKey(nullptr), 0x811C9DC5u);
    EXPECT_EQ(HashTextKey("Hello_World"), HashTextKey("hello_world"));
    // One byte: (basis * prime) XOR byte, the byte sign-extended.
    EXPECT_EQ(HashTextKey("a"), (0x811C9DC5u * 16777619u) ^ 0x61u);
    EXPECT_EQ(HashTextKey("\xC3"), (0x811C9DC5u * 16777619u) ^ 0xFFFFFFC3u);
    EXPECT_NE(HashTextKey("\xC3"), HashTextKey("\xE3")); // no folding above ASCII
}

TEST_F(CustomTextManagerTest, WithNoTablesEveryLookUpMisses)
{
    quarrostl::string out = "stale";
    EXPECT_FALSE(mManager.GetString(0x1234u, out));
    EXPECT_TRUE(out.empty());
    EXPECT_STREQ(mManager.GetString("greeting"), "");
    EXPECT_STREQ(mManager.GetText(zq::Symbol("greeting")), "");
    EXPECT_EQ(mManager.FindString("greeting"), nullptr);
    mManager.SetShowMissingStrings(true);
    EXPECT_TRUE(mManager.GetShowMissingStrings());
    EXPECT_FALSE(mManager.GetString(0x00001A2Bu, out));
    EXPECT_EQ(std::string(out.c_str()), "*** 1A2B ***");
    EXPECT_STREQ(mManager.GetText(0x00001A2Bu), "*** 1A2B ***");
}

TEST_F(CustomTextManagerTest, SortedAndUnsortedTablesAnswerFirstMatch)
{
    Write("sorted.bin", Fixture("strings_sorted.bin"));
    Write("unsorted.bin", Fixture("strings_unsorted.bin"));
    mManager.LoadTable((kDir + "sorted.bin").c_str());
    mManager.LoadTable((kDir + "unsorted.bin").c_str());
    EXPECT_EQ(Text("GREETING"), "Hello"); // first of two entries with the key
    EXPECT_EQ(Text("alpha"), "first");
    EXPECT_EQ(Text("zeta"), "last");
    EXPECT_EQ(Text("shared"), "unsorted table"); // the front table wins
    EXPECT_EQ(mManager.FindString("no_text"), nullptr);
    EXPECT_STREQ(mManager.GetString(quarrostl::string("farewell")), "Goodbye");

    mManager.LoadTable((kDir + "SORTED.bin").c_str()); // same record, moved to the front
    EXPECT_EQ(Text("shared"), "sorted table");
    EXPECT_EQ(mManager.GetTablePaths(), Paths({"sorted.bin", "unsorted.bin"}));
}

TEST_F(CustomTextManagerTest, PlatformTableGoesJustBeforeItsAnchor)
{
    for (const char* name : {"a.bin", "b.bin", "c.bin", "p.bin", "q.bin"}) {
        Write(name, StringTable({{"key", name}}));
    }
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        mManager.LoadTable((kDir + name).c_str());
    }
    mManager.LoadPlatformTable((kDir + "p.bin").c_str(), (kDir + "b.bin").c_str());
    EXPECT_EQ(mManager.GetTablePaths(), Paths({"c.bin", "p.bin", "b.bin", "a.bin"}));
    mManager.LoadPlatformTable((kDir + "q.bin").c_str(), (kDir + "none.bin").c_str());
    EXPECT_EQ(mManager.GetTablePaths(), Paths({"q.bin", "c.bin", "p.bin", "b.bin", "a.bin"}));
    mManager.LoadPlatformTable((kDir + "q.bin").c_str(), (kDir + "a.bin").c_str());
    EXPECT_EQ(mManager.GetTablePaths(), Paths({"c.bin", "p.bin", "b.bin", "q.bin", "a.bin"}));
    EXPECT_EQ(Text("key"), "c.bin");
}

TEST_F(CustomTextManagerTest, UnloadKeepsRecordsAndReloadRestoresOrder)
{
    Write("a.bin", StringTable({{"key", "A"}, {"only_a", "just A"}}));
    Write("b.bin", StringTable({{"key", "B"}}));
    mManager.LoadTable((kDir + "a.bin").c_str());
    mManager.LoadTable((kDir + "b.bin").c_str());
    mManager.UnloadTable((kDir + "B.BIN").c_str());
    EXPECT_EQ(Text("key"), "A");
    mManager.UnloadAll();
    EXPECT_EQ(Text("key"), "");
    EXPECT_EQ(Text("only_a"), "");
    EXPECT_EQ(mManager.GetTablePaths().size(), 2u);
    mManager.ReloadAll();
    EXPECT_EQ(Text("key"), "B");
    EXPECT_EQ(Text("only_a"), "just A");
}

// Records that cannot load stay listed and are skipped: a missing file, a path not ending
// in ".bin" exactly, a file too short for a root, and a file that is not a valid table.
TEST_F(CustomTextManagerTest, UnloadableTablesAreSkipped)
{
    Write("good.bin", StringTable({{"key", "good"}}));
    Write("upper.BIN", StringTable({{"key", "upper"}}));
    Write("short.bin", Bytes{1, 2});
    Bytes corrupt = StringTable({{"key", "corrupt"}});
    corrupt[0] = 0xF0; // root offset far outside the file
    Write("corrupt.bin", corrupt);
    Write("wrapped.bin", Container(StringTable({{"key", "wrapped"}, {"extra", "from a container"}})));
    mManager.LoadTable((kDir + "good.bin").c_str());
    mManager.LoadTable((kDir + "wrapped.bin").c_str());
    EXPECT_EQ(Text("extra"), "from a container");
    for (const char* name : {"missing.bin", "upper.BIN", "short.bin", "corrupt.bin"}) {
        mManager.LoadTable((kDir + name).c_str());
        EXPECT_EQ(Text("key"), "wrapped") << name;
    }
    EXPECT_EQ(mManager.GetTablePaths().size(), 6u);

    CustomTextManager::TableFile record(kDir + "good.bin");
    EXPECT_EQ(record.FindText(HashTextKey("key")), nullptr);
    EXPECT_TRUE(record.Load());
    Write("good.bin", StringTable({{"key", "changed"}}));
    EXPECT_TRUE(record.Load()); // already loaded: the file is not read again
    EXPECT_STREQ(record.FindText(HashTextKey("key")), "good");
}

TEST_F(CustomTextManagerTest, EachThreadKeepsItsOwnResult)
{
    Write("t.bin", StringTable({{"one", "first text"}, {"two", "second text"}}));
    mManager.LoadTable((kDir + "t.bin").c_str());
    const char* mine = mManager.GetString("one");
    std::string theirs;
    std::thread other([&] { theirs = mManager.GetString("two"); });
    other.join();
    EXPECT_STREQ(mine, "first text");
    EXPECT_EQ(theirs, "second text");
}

} // namespace
