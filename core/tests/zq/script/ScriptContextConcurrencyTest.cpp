// Script contexts across threads: owner-only ticks, lock hand-over and the shared statistics.
#include "ScriptTestSupport.h"

#include <thread>

namespace zq::script::test {
namespace {

using ScriptContextConcurrency = ScriptTest;

TEST_F(ScriptContextConcurrency, TickCollectsOnlyOnTheOwnerThread)
{
    EXPECT_TRUE(mpContext->IsOwnedByCurrentThread());
    Run("garbage = {} for i = 1, 5000 do garbage[i] = {i} end garbage = nil");
    const int before = lua_gc(L(), LUA_GCCOUNT, 0);
    std::thread other([&] {
        EXPECT_FALSE(mpContext->IsOwnedByCurrentThread());
        mpContext->Tick(ScriptEngineThreadPolicy::ResumeAll, ScriptEngineGCPolicy::Full);
    });
    other.join();
    EXPECT_EQ(lua_gc(L(), LUA_GCCOUNT, 0), before);
    mpContext->Tick(ScriptEngineThreadPolicy::ResumeAll, ScriptEngineGCPolicy::Full);
    EXPECT_LT(lua_gc(L(), LUA_GCCOUNT, 0), before);
    // Lock hands the state to the locking thread and Unlock gives it back.
    std::thread locker([&] {
        mpContext->Lock();
        EXPECT_TRUE(mpContext->IsOwnedByCurrentThread());
        mpContext->Unlock();
    });
    locker.join();
    EXPECT_TRUE(mpContext->IsOwnedByCurrentThread());
}

TEST_F(ScriptContextConcurrency, ContextsOnSeveralThreadsShareTheStatistics)
{
    const auto work = [] {
        ScriptContext context;
        const char* code = "local t = {} for i = 1, 2000 do t[i] = {i} end";
        EXPECT_TRUE(context.DoBuffer(code, static_cast<uint32_t>(strlen(code)), "=worker"));
    };
    // One context alone gives the count of one; a context's allocations do not depend on timing.
    const ScriptAllocationStats start = GetScriptAllocationStats();
    work();
    const ScriptAllocationStats alone = GetScriptAllocationStats();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(work);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const ScriptAllocationStats after = GetScriptAllocationStats();
    EXPECT_EQ(after.mAllocations - alone.mAllocations, 4 * (alone.mAllocations - start.mAllocations))
        << "no update is lost between threads";
    EXPECT_EQ(after.mFrees - alone.mFrees, 4 * (alone.mFrees - start.mFrees));
    EXPECT_EQ(after.mBytesInUse, start.mBytesInUse) << "every closed context gave back what it took";
}

} // namespace
} // namespace zq::script::test
