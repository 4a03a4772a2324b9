#include "LogCapture.h"
#include "ferro/base/FerroCppError.h"
#include "ferro/base/Log.h"
#include "ferro/base/SharedPointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

using namespace Quarro::Ferro;
using namespace Quarro::Ferro::Base;

TEST(FerroCppError, EmptyErrorIsSuccessWithSentinelValues)
{
    FerroCppError error;
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(error.isError());
    EXPECT_EQ(error.getCode(), -2147483648);
    EXPECT_EQ(error.getReason(), "");
    std::ostringstream text;
    text << error;
    EXPECT_EQ(text.str(), "");
}

TEST(FerroCppError, CodeReasonDomainAndDescription)
{
    FerroCppError error(5, "went %s wrong");
    EXPECT_TRUE(error.isError());
    EXPECT_EQ(error.getCode(), 5);
    EXPECT_EQ(error.getReason(), "went %s wrong"); // literal, never a format
    EXPECT_EQ(error.getPlatformError()->domain(), "FerroError");
    std::ostringstream text;
    text << error;
    EXPECT_EQ(text.str(), "FerroError(5): went %s wrong Cause: null");

    std::ostringstream padded;
    padded.width(44);
    padded.fill('*');
    padded << error;
    EXPECT_EQ(padded.str(), "****FerroError(5): went %s wrong Cause: null");
}

TEST(FerroCppError, CausesAndDomains)
{
    FerroCppError empty;
    FerroCppError withEmptyCause(&empty, 7, "r");
    EXPECT_EQ(withEmptyCause.getPlatformError()->cause(), nullptr);

    FerroCppError root(1, "root");
    FerroCppError wrapped(&root, kErrorDomainHttp, 404, "not found");
    std::ostringstream text;
    text << wrapped;
    EXPECT_EQ(text.str(), "HttpError(404): not found Cause:(FerroError(1): root Cause: null)");
}

TEST(FerroCppError, CopiesShareThePlatformError)
{
    std::weak_ptr<const FerroError> watch;
    {
        auto first = std::make_unique<FerroCppError>(3, "x");
        watch = first->getPlatformError();
        FerroCppError second = *first;
        first.reset();
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(second.getCode(), 3);
    }
    EXPECT_TRUE(watch.expired());
}

TEST(FerroLogWrite, ThresholdAndCut)
{
    ferro_test::LogCapture capture(300);
    Log::write(300, "T", "at %s", "threshold");
    Log::write(299, "T", "below %s", "threshold");
    Log::write(300, "T", "%s", std::string(20000, 'a').c_str());
    Log::writeMessage(500, "T", "100% literal %d");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message, "at threshold");
    EXPECT_EQ(lines[0].title, "T");
    EXPECT_EQ(lines[1].message.size(), 16383u);
    EXPECT_EQ(lines[2].message, "100% literal %d");
}

TEST(FerroLogWrite, EntryTraceNamesTheFunctionAndLine)
{
    ferro_test::LogCapture capture(0);
    FERRO_LOG_ENTRY(Log::Verbose, "Trace");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_NE(capture.lines()[0].message.find("TestBody() [Line "), std::string::npos);
    EXPECT_NE(capture.lines()[0].message.find("] called..."), std::string::npos);
}

namespace {
std::atomic<int> gDeleted{0};
void countDelete(int* value)
{
    delete value;
    ++gDeleted;
}
} // namespace

TEST(SharedPointerConcurrency, CountSurvivesCopiesOnManyThreads)
{
    gDeleted = 0;
    {
        SharedPointer<int> shared(new int(42), countDelete);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([shared] {
                for (int i = 0; i < 10000; ++i) {
                    SharedPointer<int> copy = shared;
                    SharedPointer<int> other;
                    other = copy;
                    other = other; // self-assignment keeps the count
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(shared.useCount(), 1u);
        EXPECT_EQ(gDeleted.load(), 0);
    }
    EXPECT_EQ(gDeleted.load(), 1);
}
