// Tests for the file output stream: closing once, and every failing call raising the error flag.
#include "zq/FileOutputStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ReadFile(const std::string& path)
{
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            out.append(buffer, n);
        }
        std::fclose(f);
    }
    return out;
}

TEST(FileOutputStream, WritesSeeksAndClosesOnce)
{
    char name[] = "/tmp/zq_fileout_XXXXXX";
    close(mkstemp(name));
    {
        zq::FileOutputStream s(std::fopen(name, "wb"));
        EXPECT_EQ(s.Write("hello world", 11), 11u);
        EXPECT_EQ(s.Tell(), 11);
        s.Seek(0, 0);
        EXPECT_EQ(s.Write("J", 1), 1u);
        s.Flush();
        EXPECT_FALSE(s.HasError());
        EXPECT_FALSE(s.IsClosed());
        s.Close();
        s.Close(); // a second fclose of the handle would be a double free under the sanitizers
        EXPECT_TRUE(s.IsClosed());
        EXPECT_FALSE(s.HasError());
        s.Flush();
        EXPECT_FALSE(s.HasError());
        EXPECT_EQ(s.Write("late", 4), 0u);
        EXPECT_TRUE(s.HasError());
    }
    EXPECT_EQ(ReadFile(name), "Jello world");
    unlink(name);
}

TEST(FileOutputStream, FailuresSetTheErrorFlag)
{
    // /dev/full accepts buffered writes and fails when they reach the device.
    zq::FileOutputStream full(std::fopen("/dev/full", "wb"));
    ASSERT_FALSE(full.IsClosed());
    full.Write("x", 1);
    full.Flush();
    EXPECT_TRUE(full.HasError());

    char name[] = "/tmp/zq_fileout_XXXXXX";
    close(mkstemp(name));
    zq::FileOutputStream seek(std::fopen(name, "wb"));
    seek.Seek(-5, 0);
    EXPECT_TRUE(seek.HasError());
    unlink(name);

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    zq::FileOutputStream unseekable(fdopen(ends[1], "w"));
    EXPECT_EQ(unseekable.Tell(), -1);
    EXPECT_TRUE(unseekable.HasError());
    unseekable.Close();
    close(ends[0]);
}

} // namespace
