// The front end: optional type annotations, typedef and interface statements, reserved words,
// compiler limits and chunk names in messages.
#include <gtest/gtest.h>

#include <string>

#include "LuaTestHelpers.h"

using zq::luatest::Script;

namespace {

// Bytes of the stripped main function produced for 'code' (to compare generated code).
std::string CompiledCode(lua_State* L, const std::string& code)
{
    std::string out;
    if (luaL_loadbufferx(L, code.data(), code.size(), "=c", "t") != LUA_OK) {
        std::string err = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "error: " + err;
    }
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t sz, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
            return 0;
        },
        &out, 1);
    lua_pop(L, 1);
    return out;
}

} // namespace

TEST(LuaFrontEnd, AnnotatedDeclarationsCompileLikePlainOnes)
{
    Script s;
    struct Pair
    {
        const char* annotated;
        const char* plain;
    };
    static const Pair pairs[] = {
        {"local a: number, b: string? = 1, 'x' print(a, b)", "local a, b = 1, 'x' print(a, b)"},
        {"local function f(x: number, y: Foo?, ...): number return x end", "local function f(x, y, ...) return x end"},
        {"local f = function(cb: function(a: number, ...): boolean?) return cb end",
         "local f = function(cb) return cb end"},
        {"for i: integer = 1, 3 do print(i) end", "for i = 1, 3 do print(i) end"},
        {"for k: string, v: number in pairs({}) do print(k, v) end", "for k, v in pairs({}) do print(k, v) end"},
        {"typedef Callback = function(x: number, y: string, ...): boolean? local z = 1", "local z = 1"},
        {"interface Shape area(): number name: string scale(f: number, ...) end local z = 1", "local z = 1"},
        {"local t = {} local v = t : Table print(v)", "local t = {} local v = t print(v)"},
        {"local x = 1 print(x : number, 'x')", "local x = 1 print(x, 'x')"},
    };
    for (const Pair& p : pairs)
        EXPECT_EQ(CompiledCode(s.L(), p.annotated), CompiledCode(s.L(), p.plain)) << p.annotated;
}

TEST(LuaFrontEnd, AnnotationsDoNotBreakMethodCalls)
{
    Script s;
    EXPECT_EQ(s.Run("local o = {n = 'o'} function o:m(x) return self.n .. tostring(x) end\n"
                    "print(o:m 'str', o:m {1} ~= nil, o:m(2))"),
              "ostr\ttrue\to2\n");
    // An object followed by ':' and a name with no arguments is the object itself.
    EXPECT_EQ(s.Run("local o = {} local v = o:Thing print(v == o)"), "true\n");
    EXPECT_EQ(s.Run("typedef T = function(): number print(typedef, interface)"),
              "error: test:1: unexpected symbol near 'typedef'");
}

TEST(LuaFrontEnd, MalformedAnnotationsAreSyntaxErrors)
{
    Script s;
    static const struct
    {
        const char* code;
        const char* expected;
    } cases[] = {
        {"local typedef = 1", "error: test:1: <name> expected near 'typedef'"},
        {"local t = {} t.interface = 1", "error: test:1: <name> expected near 'interface'"},
        {"local x: = 1", "error: test:1: <name> expected near '='"},
        {"local x: function = 1", "error: test:1: '(' expected near '='"},
        {"local x: function(a: number = 1", "error: test:1: ')' expected near '='"},
        {"local x: function(1) = 1", "error: test:1: <name> or '...' expected near '1'"},
        {"typedef T function()", "error: test:1: '=' expected near 'function'"},
        {"interface I 1 end", "error: test:1: 'end' expected near '1'"},
        {"interface I\n x\n", "error: test:3: 'end' expected (to close 'interface' at line 1) near <eof>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.Run(c.code), c.expected) << c.code;
}

TEST(LuaFrontEnd, CompilerLimits)
{
    Script s;
    std::string locals200 = "local x1";
    for (int i = 2; i <= 200; i++)
        locals200 += ", x" + std::to_string(i);
    EXPECT_EQ(s.Run(locals200 + " print('ok')"), "ok\n");
    EXPECT_EQ(s.Run(locals200 + ", x201"),
              "error: test:1: too many local variables (limit is 200) in main function near <eof>");

    // 300 locals of three enclosing functions captured by one inner function: the 256th upvalue fails.
    std::string code;
    for (int block = 0; block < 3; block++) {
        code += "local function f" + std::to_string(block) + "()\n";
        for (int i = 1; i <= 100; i++)
            code += "local u" + std::to_string(block) + "_" + std::to_string(i) + " = 1\n";
    }
    code += "return function() return 0";
    for (int block = 0; block < 3; block++)
        for (int i = 1; i <= 100; i++)
            code += " + u" + std::to_string(block) + "_" + std::to_string(i);
    code += " end end end end";
    std::string result = s.Run(code);
    EXPECT_NE(result.find("too many upvalues (limit is 255)"), std::string::npos) << result;

    std::string deep(300, '(');
    EXPECT_NE(s.Run("return " + deep).find("too many C levels (limit is 200)"), std::string::npos);
}

TEST(LuaFrontEnd, ChunkNamesInMessages)
{
    Script s;
    EXPECT_EQ(s.Run("x = = 1", "=stdin"), "error: stdin:1: unexpected symbol near '='");
    EXPECT_EQ(s.Run("x = = 1", "x = = 1"), "error: [string \"x = = 1\"]:1: unexpected symbol near '='");
    EXPECT_EQ(s.Run("x = = 1", "x = = 1\nmore"), "error: [string \"x = = 1...\"]:1: unexpected symbol near '='");
    std::string longName(100, 'a');
    EXPECT_EQ(s.Run("error('e')", ("=" + longName).c_str()), "error: " + longName.substr(0, 59) + ":1: e");
    EXPECT_EQ(s.Run("error('e')", ("@" + longName + ".lua").c_str()),
              "error: ..." + (longName + ".lua").substr(104 - 56) + ":1: e");
    EXPECT_EQ(s.Run("error('e')", longName.c_str()), "error: [string \"" + longName.substr(0, 45) + "...\"]:1: e");
}
