// The coroutine scheduler: yields, waits on futures, finishing, deletion and both thread policies.
#include "ScriptTestSupport.h"

namespace zq::script::test {
namespace {

int CompleteFuture(lua_State* state)
{
    auto* future = static_cast<FutureBase*>(CheckTypedValue(state, 1, FutureBase::StaticType()));
    static_cast<EmptyFuture*>(future)->SetSucceeded(nullptr);
    return 0;
}

class ScriptCoroutineTest : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        lua_register(L(), "complete", &CompleteFuture);
        for (auto& future : mFutures) {
            future = Ref<EmptyFuture>(new EmptyFuture());
        }
        for (int i = 0; i < 2; ++i) {
            PushValue(L(), mFutures[i].Get());
            lua_setglobal(L(), i == 0 ? "f1" : "f2");
        }
    }

    // A coroutine running the global function `name`, in the ready queue.
    ScriptCoroutine* Start(const char* name)
    {
        ScriptCoroutine* coroutine = mpContext->CreateCoroutine();
        lua_getglobal(coroutine->GetThread(), name);
        return coroutine;
    }

    std::string TickAll(ScriptEngineThreadPolicy policy = ScriptEngineThreadPolicy::ResumeAll)
    {
        gScriptOut.clear();
        mpContext->Tick(policy, ScriptEngineGCPolicy::None);
        return gScriptOut;
    }

    Ref<EmptyFuture> mFutures[2];
};

TEST_F(ScriptCoroutineTest, YieldsAndWaitsResumeInTheExpectedOrder)
{
    Run(R"(
        function plain() print('p1') coroutine.yield() print('p2') coroutine.yield(1, 2) print('p3') end
        function waiter() print('w1') coroutine.yield(f1) print('w2', select('#', coroutine.yield(f2))) end
        function other() print('o1') coroutine.yield({}) print('o2') end
    )");
    ScriptCoroutine* plain = Start("plain");
    ScriptCoroutine* waiter = Start("waiter");
    ScriptCoroutine* other = Start("other");
    const struct
    {
        const char* expected;
        int complete; // future to complete before the tick, -1 none
    } ticks[] = {
        {"p1\nw1\no1\n", -1}, // each runs once: a plain yield waits for the next tick
        {"p2\no2\n", -1},     // the waiter waits; a yielded table is not a future
        {"p3\n", -1},         // two yielded values requeue like a plain yield
        {"", -1},
        {"", 1},        // the second future alone does not wake it
        {"w2\t0\n", 0}, // resumed with no values; waiting on f2, already finished
        {"", -1},
    };
    for (size_t i = 0; i < std::size(ticks); ++i) {
        if (ticks[i].complete >= 0) {
            mFutures[ticks[i].complete]->SetSucceeded(nullptr);
        }
        EXPECT_EQ(TickAll(), ticks[i].expected) << "tick " << i;
    }
    EXPECT_EQ(mpContext->GetFinished().size(), 3u);
    for (ScriptCoroutine* c : {plain, waiter, other}) {
        EXPECT_TRUE(c->GetFuture()->IsFinished());
        EXPECT_FALSE(c->HasFailed());
    }
}

TEST_F(ScriptCoroutineTest, AFutureCompletedDuringTheTickResumesItsWaiterInTheSameTick)
{
    Run(R"(
        function waiter() print('wait') coroutine.yield(f1) print('woken') end
        function completer() print('complete') complete(f1) end
    )");
    Start("waiter");
    Start("completer");
    EXPECT_EQ(TickAll(), "wait\ncomplete\nwoken\n");
}

TEST_F(ScriptCoroutineTest, ErrorsEndTheCoroutineAndAreReportedWithFlagZero)
{
    static int sFlag = -1;
    SetScriptErrorCallback([](lua_State*, const char* message, int flag) {
        sFlag = flag;
        sErrors.emplace_back(message);
    });
    Run("function broken() coroutine.yield() error('late failure') end");
    ScriptCoroutine* c = Start("broken");
    TickAll();
    TickAll();
    EXPECT_TRUE(c->HasFailed());
    EXPECT_TRUE(c->GetFuture()->IsFinished()) << "a failed coroutine still completes its future";
    EXPECT_EQ(sFlag, 0);
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("late failure"), std::string::npos);
}

TEST_F(ScriptCoroutineTest, AutoDeletedRecordsAreDestroyedOnceAndNeverResumedAgain)
{
    Run("function once() print('once') end function twice() print('t1') coroutine.yield() print('t2') end");
    ScriptCoroutine* a = Start("once");
    a->SetAutoDelete(true);
    ScriptCoroutine* b = Start("twice");
    b->SetAutoDelete(true);
    // Also queued a second time and scheduled for deletion before it runs.
    b->ScheduleDelete();
    EXPECT_EQ(TickAll(), "once\n");
    EXPECT_TRUE(mpContext->GetPendingDeletion().empty());
    EXPECT_EQ(mpContext->GetReadyCount(), 0u);
    EXPECT_EQ(TickAll(), "");
}

TEST_F(ScriptCoroutineTest, ResumeOnePolicyRunsOneCoroutinePerTick)
{
    Run("function a() print('a1') coroutine.yield() print('a2') end function b() print('b1') end");
    Start("a");
    Start("b");
    const char* expected[] = {"a1\n", "b1\n", "a2\n", ""};
    for (const char* e : expected) {
        EXPECT_EQ(TickAll(ScriptEngineThreadPolicy::ResumeOne), e);
    }
    EXPECT_EQ(mpContext->GetFinished().size(), 2u);
}

TEST_F(ScriptCoroutineTest, ResumeOneResumesAnEndedQueuedCoroutineAsAReportedError)
{
    Run("function quick() print('ran') end");
    ScriptCoroutine* c = Start("quick");
    c->SetAutoDelete(true);
    mpContext->ResumeWithArguments(c, 0); // ends at once, still in the ready queue
    EXPECT_EQ(gScriptOut, "ran\n");
    EXPECT_EQ(TickAll(ScriptEngineThreadPolicy::ResumeOne), "");
    const auto errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("dead coroutine"), std::string::npos) << errors[0];
    EXPECT_EQ(mpContext->GetPendingDeletion().size(), 1u) << "destroyed once, with the context";
}

TEST_F(ScriptCoroutineTest, WaitingTwiceWaitsForBothFutures)
{
    Run("function idle() coroutine.yield(f1) print('done') end");
    ScriptCoroutine* c = Start("idle");
    TickAll();
    mpContext->WaitOnFuture(c, mFutures[1].Get());
    EXPECT_EQ(mpContext->GetWaitingCount(), 1u);
    mFutures[0]->SetSucceeded(nullptr);
    EXPECT_EQ(TickAll(), "");
    mFutures[1]->SetSucceeded(nullptr);
    EXPECT_EQ(TickAll(), "done\n");
}

TEST(FutureUnionTest, CombinesTheResultsOfBothParts)
{
    struct Part : EmptyFuture
    {
        void Finish(FutureResult result)
        {
            if (result == FutureResult::Cancelled) {
                Cancel(nullptr);
            } else if (result == FutureResult::Failed) {
                SetFailed(nullptr);
            } else if (result == FutureResult::Success) {
                SetSucceeded(nullptr);
            }
        }
    };
    using R = FutureResult;
    const struct
    {
        R first, second, expected;
        bool finished;
    } cases[] = {
        {R::Incomplete, R::Incomplete, R::Incomplete, false},
        {R::Success, R::Success, R::Success, true},
        {R::Failed, R::Success, R::Failed, true},
        {R::Success, R::Failed, R::Failed, true},
        {R::Cancelled, R::Success, R::Cancelled, true},
        {R::Success, R::Incomplete, R::Cancelled, false},
    };
    for (const auto& c : cases) {
        Ref<Part> first(new Part()), second(new Part());
        first->Finish(c.first);
        second->Finish(c.second);
        Ref<FutureUnion> both(new FutureUnion(first.Get(), second.Get()));
        EXPECT_EQ(both->GetFutureResult(), c.expected);
        EXPECT_EQ(both->IsFinished(), c.finished);
    }
}

} // namespace
} // namespace zq::script::test
