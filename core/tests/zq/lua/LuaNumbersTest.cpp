// 32-bit integer and single-precision float behaviour of scripts: wrap-around, division and
// modulo signs, shifts, conversions, mixed comparisons, numerals and number text.
#include <gtest/gtest.h>

#include "LuaTestHelpers.h"

using zq::luatest::Script;

namespace {

struct Case
{
    const char* code;
    const char* expected;
};

void RunCases(const Case* cases, size_t n)
{
    Script s;
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(s.Run(cases[i].code), cases[i].expected) << cases[i].code;
}

} // namespace

TEST(LuaNumbers, IntegerArithmeticWrapsAt32Bits)
{
    static const Case cases[] = {
        {"local x = 2147483647 print(x + 1)", "-2147483648\n"},
        {"local x = -2147483648 print(x - 1, -x)", "2147483647\t-2147483648\n"},
        {"local x = 65536 print(x * x, x * 32768)", "0\t-2147483648\n"},
        {"local x = 1 print(x << 32, x << 31, x << 33, x << -1)", "0\t-2147483648\t0\t0\n"},
        {"local x = -1 print(x >> 1, x >> 32, x >> 31, x >> -4)", "2147483647\t0\t1\t-16\n"},
        {"local x = 5 print(x & 3, x | 3, x ~ 3, ~x)", "1\t7\t6\t-6\n"},
        // folded at compile time: the same results
        {"print(2147483647 + 1, 1 << 32, -1 >> 1, ~0)", "-2147483648\t0\t2147483647\t-1\n"},
    };
    RunCases(cases, std::size(cases));
}

TEST(LuaNumbers, FloorDivisionAndModuloFollowTheSignRules)
{
    static const Case cases[] = {
        {"local a, b = -7, 2 print(a // b, a % b)", "-4\t1\n"},
        {"local a, b = 7, -2 print(a // b, a % b)", "-4\t-1\n"},
        {"local a, b = -7, -2 print(a // b, a % b)", "3\t-1\n"},
        {"local a, b = 7, 2 print(a // b, a % b)", "3\t1\n"},
        {"local a, b = -2147483648, -1 print(a // b, a % b)", "-2147483648\t0\n"},
        {"local a, b = 7.5, 2 print(a // b, a % b, -a % b, a % -b)", "3.0\t1.5\t0.5\t-0.5\n"},
        {"local a = 5 print(a // 0.0, -a // 0.0)", "inf\t-inf\n"},
        {"local a = 7 print(pcall(function() return a // 0 end))", "false\ttest:1: attempt to divide by zero\n"},
        {"local a = 7 print(pcall(function() return a % 0 end))", "false\ttest:1: attempt to perform 'n%0'\n"},
        // division and modulo by a zero literal are not folded: they fail when run
        {"print(pcall(function() return 7 // 0 end))", "false\ttest:1: attempt to divide by zero\n"},
        {"print(3 / 2, 4 / 2, 2 ^ 10)", "1.5\t2.0\t1024.0\n"},
    };
    RunCases(cases, std::size(cases));
}

TEST(LuaNumbers, NumeralsReadAs32BitValues)
{
    static const Case cases[] = {
        {"print(2147483647, 2147483648, 4294967296)", "2147483647\t-2147483648\t0\n"},
        {"print(0xffffffff, 0x7fffffff, 0x100000000)", "-1\t2147483647\t0\n"},
        {"print(1e39, -1e39, 0x1p4, 0xA.8p0)", "inf\t-inf\t16.0\t10.5\n"},
        {"print(tonumber('2147483648'), tonumber(' 0x10 '), tonumber('1e1'), tonumber('inf'), tonumber('nan'))",
         "-2147483648\t16\t10.0\tnil\tnil\n"},
        // strings convert to floats in arithmetic
        {"print('10' + 5, '3' * '4', ' 5 ' * 2, '0x10' + 0, '1.5' + 1)", "15.0\t12.0\t10.0\t16.0\t2.5\n"},
    };
    RunCases(cases, std::size(cases));
}

TEST(LuaNumbers, FloatsPrintWithSevenSignificantDigits)
{
    static const Case cases[] = {
        {"print(3.0, -0.0, 0.1, 1/3, 3.14159265)", "3.0\t-0.0\t0.1\t0.3333333\t3.141593\n"},
        {"print(16777217, 16777217.0, 2^24)", "16777217\t1.677722e+07\t1.677722e+07\n"},
        {"print(1e15, 2^31, 1234567.0, 12345678.0)", "1e+15\t2.147484e+09\t1234567.0\t1.234568e+07\n"},
        {"print(1 .. '', 1.5 .. '', 2^63 .. '')", "1\t1.5\t9.223372e+18\n"},
    };
    RunCases(cases, std::size(cases));
}

// Integers are turned into text without the C library; string.format('%d') still uses it
// and is the reference, from the limits down through every number of digits.
TEST(LuaNumbers, IntegersPrintLikeTheCLibrary)
{
    Script s;
    EXPECT_EQ(s.Run("local bad = 0\n"
                    "local function check(v)\n"
                    "  local ref = string.format('%d', v)\n"
                    "  if tostring(v) ~= ref or v .. '' ~= ref or #(v .. '') ~= #ref then bad = bad + 1 end\n"
                    "end\n"
                    "for _, v in ipairs({0, 1, -1, 9, 10, -10, 99, 100, math.maxinteger, math.mininteger,\n"
                    "                    math.maxinteger - 1, math.mininteger + 1}) do check(v) end\n"
                    "local p = 1\n"
                    "for d = 1, 9 do p = p * 10 check(p) check(p - 1) check(-p) check(1 - p) end\n"
                    "for v = -100000, 100000, 7 do check(v) end\n"
                    "print(bad, tostring(math.mininteger), math.maxinteger .. '!')"),
              "0\t-2147483648\t2147483647!\n");
}

TEST(LuaNumbers, MixedComparisonsAreExact)
{
    static const Case cases[] = {
        {"local i, f = 16777217, 16777216.0 print(i > f, i == f, f < i, i <= f)", "true\tfalse\ttrue\tfalse\n"},
        {"local i, f = 2147483647, 2147483648.0 print(i == f, i < f, f > i, i >= f)", "false\ttrue\ttrue\tfalse\n"},
        {"local i, f = -2147483648, -2147483648.0 print(i == f, i <= f, i < f)", "true\ttrue\tfalse\n"},
        {"local i, f = 1, 1.5 print(i < f, f < i, 1 == 1.0, 0/0 == 0/0)", "true\tfalse\ttrue\tfalse\n"},
        {"local t = {} t[3.0] = 'x' t[2^53] = 'big' print(t[3], next({[2.0] = 1}))", "x\t2\t1\n"},
    };
    RunCases(cases, std::size(cases));
}

TEST(LuaNumbers, ConversionToIntegerNeedsAnExactValue)
{
    static const Case cases[] = {
        {"print(3.0 | 0, '8' | 1, 2^31 - 2^8 | 0)", "3\t9\t2147483392\n"},
        {"local x = 1.5 print(pcall(function() return x | 0 end))",
         "false\ttest:1: number (upvalue 'x') has no integer representation\n"},
        {"print(pcall(function() local x = 2^31 return x | 0 end))",
         "false\ttest:1: number (local 'x') has no integer representation\n"},
        {"print(pcall(function() return 'a' | 0 end))",
         "false\ttest:1: attempt to perform bitwise operation on a string value\n"},
    };
    RunCases(cases, std::size(cases));
}

TEST(LuaNumbers, NumericForUses32BitIntegersAndEndsAtTheLimits)
{
    static const Case cases[] = {
        {"for i = 10, 1, -3 do print(i) end", "10\n7\n4\n1\n"},
        {"for i = 1, 2, 0.5 do print(i) end", "1.0\n1.5\n2.0\n"},
        {"local n = 0 for i = 2147483645, 2147483647 do n = n + 1 end print(n)", "3\n"},
        {"local n = 0 for i = -2147483646, -2147483648, -1 do n = n + 1 end print(n)", "3\n"},
        {"local n = 0 for i = 1, 1e10 do n = n + 1 if n == 5 then break end end print(n)", "5\n"},
        {"local n = 0 for i = 1, -1e10 do n = n + 1 end print(n)", "0\n"},
        {"for i = 1, 2.5 do print(i) end", "1\n2\n"},
        {"print(pcall(function() for i = 1, 'x' do end end))", "false\ttest:1: 'for' limit must be a number\n"},
        {"print(pcall(function() for i = {}, 1 do end end))", "false\ttest:1: 'for' initial value must be a number\n"},
    };
    RunCases(cases, std::size(cases));
}

TEST(LuaNumbers, ConstantFolding)
{
    static const Case cases[] = {
        {"print(2147483647 + 1, 1 << 32, -7 // 2, -7 % 2)", "-2147483648\t0\t-4\t1\n"},
        {"local x = (-1) ^ 0.5 print(x ~= x)", "true\n"},
        {"print(-0.0, 0.0 * -1)", "-0.0\t-0.0\n"},
        {"print(1.5 | 0 == nil)", "error: test:1: number has no integer representation"},
    };
    RunCases(cases, std::size(cases));
}
