// Table-driven checks of Lua snippets: expected output, or the output of Debian's lua5.3 as an oracle.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "LuaTestHelpers.h"

namespace zq::luatest {

// Every snippet may call E[[code]] to print what pcall of that code returns, without the chunk position of the
// message; calling the library function from a chunk (not through pcall directly) gives argument errors the
// function's name.
inline const char* const kSnippetPrelude =
    "local function E(c) local r = table.pack(pcall(load(c))) "
    "if type(r[2]) == 'string' then r[2] = r[2]:gsub('^%[string \".-\"%]:%d+: ', '') end "
    "print(table.unpack(r, 1, r.n)) end ";

struct SnippetCase
{
    const char* code;
    const char* expected; // what the snippet prints
};

// Runs every snippet in one fresh state each and compares what it prints.
template <size_t N>
void ExpectOutputs(const SnippetCase (&cases)[N])
{
    for (const SnippetCase& c : cases) {
        Script s;
        EXPECT_EQ(s.Run(std::string(kSnippetPrelude) + c.code), c.expected) << "snippet: " << c.code;
    }
}

// The reference interpreter, or an empty string when it is not installed.
inline std::string OracleInterpreter()
{
    for (const char* path : {"/usr/bin/lua5.3", "/usr/local/bin/lua5.3"})
        if (access(path, X_OK) == 0)
            return path;
    return {};
}

// Runs a shell command and returns what it writes to its standard output.
inline std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Runs 'code' with the reference interpreter and returns its standard output.
inline std::string RunOracle(const std::string& interpreter, const std::string& code)
{
    char path[] = "/tmp/zq_lua_oracle_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return "oracle: cannot create a script file";
    // Run under the chunk name our runner uses, so that error positions read the same.
    std::string level = "=";
    while (code.find("]" + level + "]") != std::string::npos)
        level += "=";
    std::string wrapped = "assert(load([" + level + "[" + code + "]" + level + "], '=test'))()";
    FILE* f = fdopen(fd, "w");
    fwrite(wrapped.data(), 1, wrapped.size(), f);
    fclose(f);
    std::string out = CommandOutput(interpreter + " " + path + " 2>&1");
    unlink(path);
    return out;
}

// Snippets whose output does not depend on number width: ours must print exactly what lua5.3 prints.
inline void ExpectSameAsOracle(std::initializer_list<const char*> snippets)
{
    std::string interpreter = OracleInterpreter();
    if (interpreter.empty())
        GTEST_SKIP() << "lua5.3 is not installed";
    for (const char* code : snippets) {
        std::string full = std::string(kSnippetPrelude) + code;
        Script s;
        EXPECT_EQ(s.Run(full), RunOracle(interpreter, full)) << "snippet: " << code;
    }
}

} // namespace zq::luatest
