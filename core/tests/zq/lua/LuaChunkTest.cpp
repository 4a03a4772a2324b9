// Precompiled chunks: dump and load round trips, stripping, load modes, and refusal of foreign,
// truncated and corrupted chunks without a crash.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "LuaTestHelpers.h"

using zq::luatest::Script;

namespace {

const char* const kProgram =
    "local t = {} for i = 1, 10 do t[i] = i * i end\n"
    "local function sum(a, ...) local s = 0 for _, v in ipairs(a) do s = s + v end return s, ... end\n"
    "local up = 'x' local f = function() return up .. #t end\n"
    "print(sum(t, 'extra'), f(), 2^0.5, -7 // 2, 'long string constant over forty bytes........')\n"
    "if t[3] ~= 9 then error('bad') end\n"
    "return 'done'";

std::string Dump(lua_State* L, const std::string& code, bool strip)
{
    EXPECT_EQ(luaL_loadbufferx(L, code.data(), code.size(), "=prog", "t"), LUA_OK);
    std::string out;
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t sz, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
            return 0;
        },
        &out, strip ? 1 : 0);
    lua_pop(L, 1);
    return out;
}

// Loads a chunk; returns "" on success (the function is left on the stack) or the error message.
std::string Load(lua_State* L, const std::string& chunk, const char* mode, const char* name = "=bin")
{
    int status = luaL_loadbufferx(L, chunk.data(), chunk.size(), name, mode);
    if (status == LUA_OK)
        return "";
    std::string msg = lua_tostring(L, -1);
    lua_pop(L, 1);
    EXPECT_EQ(status, LUA_ERRSYNTAX) << msg;
    return msg;
}

} // namespace

TEST(LuaChunk, DumpedChunksRunIdentically)
{
    Script s;
    std::string expected = s.Run(kProgram);
    ASSERT_EQ(expected, "385\tx10\t1.414214\t-4\tlong string constant over forty bytes........\n");
    for (bool strip : {false, true}) {
        std::string chunk = Dump(s.L(), kProgram, strip);
        ASSERT_EQ(chunk.compare(0, 4, "\x1bLua"), 0);
        EXPECT_EQ(chunk[12], 4) << "4-byte int";
        EXPECT_EQ(chunk[13], 4) << "4-byte size field";
        EXPECT_EQ(chunk[15], 4) << "32-bit lua_Integer";
        EXPECT_EQ(chunk[16], 4) << "32-bit lua_Number";
        ASSERT_EQ(Load(s.L(), chunk, "b"), "");
        lua_pop(s.L(), 1);
        // Run it through the harness by loading it from a global.
        lua_pushlstring(s.L(), chunk.data(), chunk.size());
        lua_setglobal(s.L(), "chunk");
        EXPECT_EQ(s.Run("local f = assert(load(chunk, 'bin', 'b')) print(f())"), expected + "done\n");
        // Dumping the loaded function again gives the same bytes.
        ASSERT_EQ(Load(s.L(), chunk, "b"), "");
        std::string again;
        lua_dump(
            s.L(),
            [](lua_State*, const void* p, size_t sz, void* ud) {
                static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
                return 0;
            },
            &again, strip ? 1 : 0);
        lua_pop(s.L(), 1);
        EXPECT_EQ(again, chunk);
    }
}

TEST(LuaChunk, StrippedChunksReportUnknownPositions)
{
    Script s;
    std::string chunk = Dump(s.L(), "local x = nil\nreturn x.y", true);
    lua_pushlstring(s.L(), chunk.data(), chunk.size());
    lua_setglobal(s.L(), "chunk");
    EXPECT_EQ(s.Run("print(pcall(load(chunk, 'b', 'b')))"), "false\t?:-1: attempt to index a nil value\n");
    std::string full = Dump(s.L(), "local x = nil\nreturn x.y", false);
    lua_pushlstring(s.L(), full.data(), full.size());
    lua_setglobal(s.L(), "chunk");
    EXPECT_EQ(s.Run("print(pcall(load(chunk, 'b', 'b')))"),
              "false\tprog:2: attempt to index a nil value (local 'x')\n");
}

TEST(LuaChunk, BinaryChunksLoadOnlyWhenAskedFor)
{
    Script s;
    std::string chunk = Dump(s.L(), "return 1", false);
    EXPECT_EQ(Load(s.L(), chunk, "t"), "attempt to load a binary chunk (mode is 't')");
    EXPECT_EQ(Load(s.L(), chunk, nullptr), "attempt to load a binary chunk (mode is 't')") << "text is the default";
    EXPECT_EQ(Load(s.L(), "return 1", "b"), "attempt to load a text chunk (mode is 'b')");
    ASSERT_EQ(Load(s.L(), chunk, "bt"), "");
    lua_pop(s.L(), 1);
    // Scripts too: load() takes text unless the binary mode is named.
    lua_pushlstring(s.L(), chunk.data(), chunk.size());
    lua_setglobal(s.L(), "chunk");
    EXPECT_EQ(s.Run("print(load(chunk))"), "nil\tattempt to load a binary chunk (mode is 't')\n");
    EXPECT_EQ(s.Run("print(load(chunk, 'c', 'bt')())"), "1\n");
}

TEST(LuaChunk, ForeignAndDamagedHeadersAreRefused)
{
    Script s;
    std::string chunk = Dump(s.L(), kProgram, false);
    EXPECT_EQ(Load(s.L(), chunk.substr(0, 20), "b"), "bin: truncated precompiled chunk");

    struct Patch
    {
        size_t offset;
        char value;
        const char* message;
    };
    static const Patch patches[] = {
        {1, 'X', "bin: not a precompiled chunk"},
        {4, 0x54, "bin: version mismatch in precompiled chunk"},
        {5, 1, "bin: format mismatch in precompiled chunk"},
        {8, 0, "bin: corrupted precompiled chunk"},
        {12, 8, "bin: int size mismatch in precompiled chunk"},
        {13, 8, "bin: unsigned int size mismatch in precompiled chunk"},
        {14, 8, "bin: Instruction size mismatch in precompiled chunk"},
        {15, 8, "bin: lua_Integer size mismatch in precompiled chunk"},
        {16, 8, "bin: lua_Number size mismatch in precompiled chunk"},
        {17, 0x79, "bin: endianness mismatch in precompiled chunk"},
        {21, 1, "bin: float format mismatch in precompiled chunk"},
    };
    for (const Patch& p : patches) {
        std::string bad = chunk;
        bad[p.offset] = p.value;
        EXPECT_EQ(Load(s.L(), bad, "b"), p.message) << p.offset;
    }
    // A chunk written by a standard 64-bit build (8-byte sizes and numbers) stops at the size field.
    std::string foreign = chunk.substr(0, 12) + std::string("\x04\x08\x04\x08\x08", 5) + chunk.substr(17);
    EXPECT_EQ(Load(s.L(), foreign, "b"), "bin: unsigned int size mismatch in precompiled chunk");
    EXPECT_EQ(Load(s.L(), chunk.substr(0, 30), "b", "@file.luac"), "file.luac: truncated precompiled chunk");
    EXPECT_EQ(Load(s.L(), chunk.substr(0, 30), "b", chunk.substr(0, 30).c_str()),
              "binary string: truncated precompiled chunk");
}

TEST(LuaChunk, EveryTruncationIsRefused)
{
    Script s;
    std::string chunk = Dump(s.L(), kProgram, false);
    for (size_t len = 1; len < chunk.size(); len++) {
        std::string msg = Load(s.L(), chunk.substr(0, len), "b");
        EXPECT_EQ(msg, "bin: truncated precompiled chunk") << len;
    }
}

TEST(LuaChunk, CorruptedChunksAreRefusedOrRunSafely)
{
    Script s;
    lua_State* L = s.L();
    // Any corrupted chunk that passes the checks must still run without touching memory it does
    // not own; a count hook stops the ones whose jumps now loop forever.
    lua_sethook(
        L, [](lua_State* L, lua_Debug*) { luaL_error(L, "instruction budget exhausted"); }, LUA_MASKCOUNT, 5000);
    lua_pushcfunction(L, [](lua_State*) -> int { return 0; });
    lua_setglobal(L, "print");
    std::string chunk = Dump(L, kProgram, false);
    std::mt19937 rng(12345);
    int loaded = 0;
    for (int round = 0; round < 800; round++) {
        std::string bad = chunk;
        int flips = 1 + (int)(rng() % 3);
        for (int f = 0; f < flips; f++) {
            size_t at = 26 + rng() % (bad.size() - 26);
            bad[at] = (char)(rng() & 0xFF);
        }
        if (luaL_loadbufferx(L, bad.data(), bad.size(), "=bin", "b") != LUA_OK) {
            lua_pop(L, 1);
            continue;
        }
        loaded++;
        lua_pcall(L, 0, 0, 0);
        lua_settop(L, 0);
    }
    EXPECT_GT(loaded, 0);
    lua_sethook(L, nullptr, 0, 0);
}
