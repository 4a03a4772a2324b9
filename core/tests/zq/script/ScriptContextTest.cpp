// Script context: loading files and buffers, the message handler, error reports, libraries,
// collector work, ownership and allocation statistics.
#include "ScriptTestSupport.h"

#include "../TempFolder.h"
#include "zq/Assert.h"
#include "zq/PosixFileSystem.h"
#include "zq/VFS.h"

#include <thread>

namespace zq::script::test {
namespace {

class ScriptContextTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        VFS::Init();
        VFS::Get()->Mount(MakeRef<PosixFileSystem>(), mDir.Path(), "/scripts", false, true);
    }
    void TearDown() override
    {
        VFS::Shutdown();
        ScriptTest::TearDown();
    }
    zq::test::TempFolder mDir;
};

TEST_F(ScriptContextTest, ByteOrderMarkIsSkippedButAPartialOneIsNot)
{
    const char bom[] = "\xEF\xBB\xBFprint('bom')";
    EXPECT_TRUE(mpContext->DoBuffer(bom, sizeof(bom) - 1, "=bom"));
    EXPECT_EQ(gScriptOut, "bom\n");
    const int top = lua_gettop(L());
    EXPECT_FALSE(mpContext->DoBuffer("\xEF\xBB", 2, "=half"));
    ASSERT_EQ(lua_gettop(L()), top + 1) << "a load error leaves its message";
    lua_pop(L(), 1);
}

TEST_F(ScriptContextTest, BinaryChunksAreRefusedUnlessAskedFor)
{
    ASSERT_EQ(Run("chunk = string.dump(function() print('from binary') end)"), "");
    lua_getglobal(L(), "chunk");
    size_t size = 0;
    const char* bytes = lua_tolstring(L(), -1, &size);
    const std::string chunk(bytes, size);
    lua_pop(L(), 1);
    const int top = lua_gettop(L());
    EXPECT_FALSE(mpContext->DoBuffer(chunk.data(), static_cast<uint32_t>(chunk.size()), "=bin"));
    ASSERT_EQ(lua_gettop(L()), top + 1);
    EXPECT_NE(std::string(lua_tostring(L(), -1)).find("binary"), std::string::npos) << lua_tostring(L(), -1);
    lua_pop(L(), 1);
    EXPECT_TRUE(mpContext->DoBuffer(chunk.data(), static_cast<uint32_t>(chunk.size()), "=bin", 0, 0, 0, "b"))
        << (lua_gettop(L()) > top ? lua_tostring(L(), -1) : "") << ::testing::PrintToString(TakeErrors());
    EXPECT_EQ(gScriptOut, "from binary\n");
}

TEST_F(ScriptContextTest, FilesRunWithTheirPathAsChunkNameAndErrorsCarryATraceback)
{
    zq::test::WriteFile(mDir / "ok.lua", "print('ran', ...)");
    zq::test::WriteFile(mDir / "bad.lua", "local function f() error('boom') end\nf()");
    EXPECT_TRUE(mpContext->LoadFile("/scripts/ok.lua"));
    EXPECT_EQ(gScriptOut, "ran\n");

    const int top = lua_gettop(L());
    EXPECT_FALSE(mpContext->LoadFile("/scripts/bad.lua"));
    EXPECT_EQ(lua_gettop(L()), top) << "a run failure is reported and popped";
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("/scripts/bad.lua:1: boom\nstack traceback:", 0), 0u) << errors[0];

    EXPECT_FALSE(mpContext->LoadFile("/scripts/missing.lua"));
    EXPECT_EQ(lua_gettop(L()), top) << "a missing file leaves the stack alone";
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(ScriptContextTest, EnvironmentTableReceivesTheChunksGlobals)
{
    lua_newtable(L());
    lua_newtable(L());
    lua_getglobal(L(), "_G");
    lua_setfield(L(), -2, "__index");
    lua_setmetatable(L(), -2);
    const char* code = "answer = 42 print(type(print))";
    EXPECT_TRUE(mpContext->DoBuffer(code, static_cast<uint32_t>(strlen(code)), "=env", -1));
    lua_getfield(L(), -1, "answer");
    EXPECT_EQ(lua_tointeger(L(), -1), 42);
    lua_pop(L(), 2);
    EXPECT_EQ(Run("print(answer)"), "nil\n");
}

TEST_F(ScriptContextTest, MessageHandlerTurnsEachErrorValueIntoText)
{
    const struct
    {
        const char* code;
        const char* expected;
        bool traceback;
    } cases[] = {
        {"error('plain', 0)", "plain", true},
        {"error(12, 0)", "12", true},
        {"error(setmetatable({}, {__tostring = function() return 'custom' end}))", "custom", false},
        {"error({})", "(no error message)", false},
        {"error(nil)", "(no error message)", false},
    };
    for (const auto& c : cases) {
        Run(c.code);
        const auto errors = TakeErrors();
        ASSERT_EQ(errors.size(), 1u) << c.code;
        EXPECT_EQ(errors[0].rfind(c.expected, 0), 0u) << errors[0];
        EXPECT_EQ(errors[0].find("stack traceback:") != std::string::npos, c.traceback) << errors[0];
    }
    // Without a callback a failing call is silent apart from its result.
    SetScriptErrorCallback(nullptr);
    lua_getglobal(L(), "error");
    lua_pushstring(L(), "quiet");
    EXPECT_FALSE(mpContext->Call(1, 0));
}

TEST_F(ScriptContextTest, ContentContextsReachFilesOnlyThroughTheVirtualFileSystem)
{
    zq::test::WriteFile(mDir / "data.txt", "first\nsecond\n42\n");
    const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"local f = io.open('/scripts/data.txt') print(f:read('l'), f:read('L'), f:read('n')) f:close()",
         "first\tsecond\n\t42\n"},
        {"local t = {} for l in io.lines('/scripts/data.txt') do t[#t + 1] = l end print(table.concat(t, ';'))",
         "first;second;42\n"},
        {"print(io.open('/scripts/missing.txt'))", "nil\t/scripts/missing.txt: No such file or directory\t2\n"},
        {"print(io.open('@/etc/hostname'))", "nil\t@/etc/hostname: No such file or directory\t2\n"},
        {"print(io.open('/scripts/../../etc/hostname'))",
         "nil\t/scripts/../../etc/hostname: No such file or directory\t2\n"},
        {"print(pcall(io.open, '/scripts/data.txt', 'w'))",
         "false\tbad argument #2 to 'io.open' (content scripts open files for reading only)\n"},
        {"print(os.exit, os.getenv, os.remove, os.rename, os.execute, io.popen, package.loadlib)",
         "nil\tnil\tnil\tnil\tnil\tnil\tnil\n"},
        {"print(type(os.time()), type(os.clock()), type(os.date))", "number\tnumber\tfunction\n"},
        {"print(pcall(require, 'socket'))",
         "false\tmodule 'socket' not found:\n\tno field package.preload['socket']\n"},
        {"print(loadfile('/etc/hostname'))", "nil\tcannot open /etc/hostname\n"},
        {"print(load(string.dump(function() end), 'x', 'bt'))", "nil\tcontent scripts load text chunks only\n"},
        {"print(load('return 1 + 1', 'x', 't')())", "2\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
    }
    EXPECT_EQ(Run("print(dofile('/scripts/data.txt'))").rfind("error", 0), std::string::npos);
}

TEST_F(ScriptContextTest, FullContextsKeepTheCompleteLibraries)
{
    ScriptContext tools(LibraryAccess::Full);
    const char* code = "assert(os.getenv and os.exit and io.popen and package.loadlib)";
    EXPECT_TRUE(tools.DoBuffer(code, static_cast<uint32_t>(strlen(code)), "=tools"));
}

TEST_F(ScriptContextTest, GcEventMarkersFollowKindAndGeneration)
{
    EXPECT_STREQ(GCEventMarker(LUA_GCEVFULL, 7), "Lua-Full-Collect");
    EXPECT_STREQ(GCEventMarker(LUA_GCEVGEN, 1), "Lua-Gen1-Collect");
    EXPECT_STREQ(GCEventMarker(LUA_GCEVOVERFLOW, 0), "Lua-Gen0-Overflow");
    EXPECT_STREQ(GCEventMarker(LUA_GCEVBARRIER, 1), "Lua-Gen1-BarrierOverflow");
    EXPECT_EQ(GCEventMarker(LUA_GCEVGEN, 2), nullptr);
    EXPECT_EQ(GCEventMarker(9, 0), nullptr);
}

TEST_F(ScriptContextTest, AllocationStatisticsCountEveryContext)
{
    const ScriptAllocationStats before = GetScriptAllocationStats();
    Run("local t = {} for i = 1, 1000 do t[i] = tostring(i) end");
    const ScriptAllocationStats after = GetScriptAllocationStats();
    EXPECT_GT(after.mAllocations, before.mAllocations);
    EXPECT_GT(after.mTotalBytes, before.mTotalBytes);
    EXPECT_GE(after.mPeakBytes, after.mBytesInUse);
    EXPECT_GT(after.mBytesInUse, 0);
}

TEST(ScriptContextDeathTest, UnprotectedErrorsAreLoggedAndAsserted)
{
    EXPECT_DEATH(
        {
            SetAssertObserver(
                [](const char* expression, const char*, int) { fprintf(stderr, "assert: %s\n", expression); });
            ScriptContext context;
            lua_pushstring(context.GetState(), "outside any protected call");
            lua_error(context.GetState());
        },
        "assert: !\"unprotected script error\"");
}

} // namespace
} // namespace zq::script::test
