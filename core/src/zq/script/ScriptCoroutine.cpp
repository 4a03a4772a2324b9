// The coroutine scheduler of a script context and the union of two futures.
#include "zq/script/ScriptContext.h"

#include "zq/script/LuaBinding.h"

#include <algorithm>

namespace zq {

ZQ_REFLECT_DEFINE(FutureUnion, "FutureUnion")
{
    type.mMetatableBuilder = &script::ObjectMetatable<FutureUnion>;
}

FutureResult GetResultOf(const IFuture* future)
{
    auto* base = dynamic_cast<const FutureBase*>(future);
    return base ? base->GetFutureResult() : FutureResult::Incomplete;
}

bool IsFutureFinished(const IFuture* future)
{
    auto* base = dynamic_cast<const FutureBase*>(future);
    return base && base->IsFinished();
}

FutureResult FutureUnion::GetFutureResult() const
{
    const FutureResult first = GetResultOf(mFirst.Get());
    const FutureResult second = GetResultOf(mSecond.Get());
    if (first == FutureResult::Incomplete && second == FutureResult::Incomplete) {
        return FutureResult::Incomplete;
    }
    if (first == FutureResult::Success && second == FutureResult::Success) {
        return FutureResult::Success;
    }
    if (first == FutureResult::Failed || second == FutureResult::Failed) {
        return FutureResult::Failed;
    }
    return FutureResult::Cancelled;
}

bool FutureUnion::IsFinished() const
{
    return IsFutureFinished(mFirst.Get()) && IsFutureFinished(mSecond.Get());
}

} // namespace zq

namespace zq::script {

ScriptCoroutine::ScriptCoroutine(ScriptContext* context) : mpContext(context)
{
    lua_State* state = context->GetState();
    mpThread = lua_newthread(state);
    mpThreadHandle = lua_newhandle(state, nullptr);
    mFuture = Ref<EmptyFuture>(new EmptyFuture());
}

ScriptCoroutine::~ScriptCoroutine()
{
    lua_releasehandle(mpThread, mpThreadHandle);
}

void ScriptCoroutine::Complete()
{
    mFuture->SetSucceeded(nullptr);
}

void ScriptCoroutine::ScheduleDelete()
{
    mpContext->ScheduleDelete(this);
}

bool ScriptContext::IsListed(const std::vector<ScriptCoroutine*>& list, ScriptCoroutine* coroutine) const
{
    return std::find(list.begin(), list.end(), coroutine) != list.end();
}

bool ScriptContext::IsWaiting(ScriptCoroutine* coroutine) const
{
    return std::any_of(mWaiting.begin(), mWaiting.end(), [&](const auto& entry) { return entry.second == coroutine; });
}

ScriptCoroutine* ScriptContext::CreateCoroutine()
{
    auto* coroutine = new ScriptCoroutine(this);
    mReady.push_back(coroutine);
    return coroutine;
}

ScriptContext::ResumeOutcome ScriptContext::ResumeCoroutine(lua_State* from, ScriptCoroutine* coroutine, int nargs,
                                                            Ref<IFuture>& waitOn)
{
    lua_State* thread = coroutine->GetThread();
    // An ended coroutine has no function left to run: refuse it here rather than hand the VM
    // a call of whatever lies below the arguments.
    if (lua_status(thread) == LUA_OK && lua_gettop(thread) <= nargs) {
        lua_settop(thread, 0);
        ReportScriptError(thread, "cannot resume dead coroutine", 0);
        coroutine->SetFailed();
        return ResumeOutcome::Finished;
    }
    const int status = lua_resume(thread, from, nargs);
    if (status == LUA_OK) {
        lua_settop(thread, 0);
        return ResumeOutcome::Finished;
    }
    if (status != LUA_YIELD) {
        const char* message = lua_tostring(thread, -1);
        ReportScriptError(thread, message ? message : "(no error message)", 0);
        coroutine->SetFailed();
        return ResumeOutcome::Finished;
    }
    const int count = lua_gettop(thread);
    ResumeOutcome outcome = ResumeOutcome::Requeue;
    void* block = nullptr;
    if (count == 1 && ToPropertyList(thread, 1, &block)) {
        auto* object = *static_cast<reflect::Object**>(block);
        if (auto* future = dynamic_cast<FutureBase*>(object)) {
            waitOn = Ref<IFuture>(future);
            outcome = ResumeOutcome::Wait;
        }
    }
    // The yield returns no values when the coroutine runs again.
    lua_settop(thread, 0);
    return outcome;
}

bool ScriptContext::ResumeAndFile(ScriptCoroutine* coroutine, int nargs)
{
    Ref<IFuture> future;
    switch (ResumeCoroutine(mpState, coroutine, nargs, future)) {
    case ResumeOutcome::Finished:
        OnCoroutineFinished(coroutine);
        return false;
    case ResumeOutcome::Wait:
        WaitOnFuture(coroutine, future.Get());
        return false;
    case ResumeOutcome::Requeue:
        return true;
    }
    return false;
}

void ScriptContext::ResumeWithArguments(ScriptCoroutine* coroutine, int nargs)
{
    // A requeued record from CreateCoroutine is in the ready queue already.
    ResumeAndFile(coroutine, nargs);
}

void ScriptContext::OnCoroutineFinished(ScriptCoroutine* coroutine)
{
    if (IsListed(mFinished, coroutine)) {
        return;
    }
    coroutine->Complete();
    if (coroutine->IsAutoDelete()) {
        ScheduleDelete(coroutine);
    } else {
        mFinished.push_back(coroutine);
    }
}

void ScriptContext::ScheduleDelete(ScriptCoroutine* coroutine)
{
    if (!IsListed(mPendingDeletion, coroutine)) {
        mPendingDeletion.push_back(coroutine);
    }
}

void ScriptContext::WaitOnFuture(ScriptCoroutine* coroutine, IFuture* future)
{
    for (auto& entry : mWaiting) {
        if (entry.second == coroutine) {
            entry.first = Ref<IFuture>(new FutureUnion(entry.first.Get(), future));
            return;
        }
    }
    mWaiting.emplace_back(Ref<IFuture>(future), coroutine);
}

void ScriptContext::WakeWaiters()
{
    for (size_t i = mWaiting.size(); i-- > 0;) {
        if (IsFutureFinished(mWaiting[i].first.Get())) {
            mReady.push_back(mWaiting[i].second);
            mWaiting.erase(mWaiting.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void ScriptContext::ResumeAllReady()
{
    while (!mReady.empty()) {
        ScriptCoroutine* coroutine = mReady.front();
        if (IsListed(mPendingDeletion, coroutine) || IsListed(mFinished, coroutine) || IsWaiting(coroutine)) {
            mReady.pop_front();
            continue;
        }
        if (ResumeAndFile(coroutine, 0)) {
            mNext.push_back(coroutine);
        }
        mReady.pop_front();
        WakeWaiters();
    }
    std::swap(mReady, mNext);
}

void ScriptContext::RunCoroutines()
{
    ResumeAllReady();
    for (ScriptCoroutine* coroutine : mPendingDeletion) {
        std::erase(mReady, coroutine);
        std::erase(mNext, coroutine);
        std::erase(mFinished, coroutine);
        std::erase_if(mWaiting, [&](const auto& entry) { return entry.second == coroutine; });
        delete coroutine;
    }
    mPendingDeletion.clear();
}

void ScriptContext::ResumeOne()
{
    if (mReady.empty()) {
        return;
    }
    ScriptCoroutine* coroutine = mReady.front();
    mReady.pop_front();
    // Ended coroutines are not skipped under this policy; resuming them is a reported error.
    if (ResumeAndFile(coroutine, 0)) {
        mReady.push_back(coroutine);
    }
}

} // namespace zq::script
