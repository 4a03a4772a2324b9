// The SDK's pool of reused threads, its tasks and its millisecond timers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace Quarro::Ferro::Base {

class FerroCppTask
{
public:
    virtual ~FerroCppTask() = default;
    // Blocks until the task has finished. Returns at once for a finished task and, with an error
    // entry, when called on the task's own thread.
    virtual void wait() = 0;
};

class FerroCppThreadManager
{
public:
    static FerroCppThreadManager& getInstance();

    // Runs function on an idle pool thread, or a new one when none is idle. Never waits.
    // name may be null ("Unknown").
    static std::shared_ptr<FerroCppTask> execute(std::function<void()> function, const char* name);

    // Pool threads that stay idle this long end; the pool grows again on demand.
    void setIdleTimeout(std::chrono::milliseconds timeout);
    // Living pool threads, busy or idle.
    size_t getThreadCount() const;

private:
    FerroCppThreadManager();
    struct State;
    friend class FerroCppThreadImpl;
    std::shared_ptr<State> m_state;
};

class FerroCppTimer
{
public:
    // Starts at once. An empty callback gives a timer that never runs. Callbacks run on pool
    // threads, each call a task of its own; a repeating timer does not drift.
    static std::shared_ptr<FerroCppTimer> create(uint64_t intervalMs, bool repeat, std::function<void()> callback);

    virtual ~FerroCppTimer() = default;
    // No call starts after cancel returns; calls already handed to the pool still run.
    virtual void cancel() = 0;
    virtual bool isRunning() = 0;
};

} // namespace Quarro::Ferro::Base
