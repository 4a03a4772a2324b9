// First end-to-end checks of the VM: load, run, print.
#include <gtest/gtest.h>

#include "LuaTestHelpers.h"

using zq::luatest::Script;

TEST(LuaSmoke, RunsAndPrints)
{
    Script s;
    EXPECT_EQ(s.Run("print(1 + 2, 'a' .. 'b', 3.5)"), "3\tab\t3.5\n");
    EXPECT_EQ(s.Run("local t = {1,2,3}; local n = 0; for i, v in ipairs(t) do n = n + v end; print(n, #t)"), "6\t3\n");
    EXPECT_EQ(s.Run("local function f(n) if n < 2 then return n end return f(n-1) + f(n-2) end print(f(20))"),
              "6765\n");
}
