#include "ferro/base/FerroCppThreadManager.h"

#include "ferro/base/Log.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace Quarro::Ferro::Base {

namespace {

const char* kThreadTitle = "FerroCppThread";

std::string currentThreadId()
{
    std::ostringstream text;
    text << reinterpret_cast<void*>(pthread_self());
    return text.str();
}

} // namespace

class FerroCppThreadImpl;

class FerroCppTaskImpl : public FerroCppTask
{
public:
    FerroCppTaskImpl(std::string name, std::function<void()> function, std::weak_ptr<FerroCppThreadImpl> thread,
                     std::string threadId)
        : m_name(std::move(name)), m_function(std::move(function)), m_thread(std::move(thread)),
          m_threadId(std::move(threadId))
    {}

    void wait() override;
    void run() { m_function(); }
    void finish()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_thread.reset();
            m_finished = true;
        }
        m_finishedSignal.notify_all();
    }
    void setThreadId(const std::string& id)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_threadId = id;
    }
    const std::string& name() const { return m_name; }

private:
    const std::string m_name;
    std::function<void()> m_function;
    std::mutex m_lock; // guards the three fields below
    std::weak_ptr<FerroCppThreadImpl> m_thread;
    std::string m_threadId;
    bool m_finished = false;
    std::condition_variable m_finishedSignal;
};

struct FerroCppThreadManager::State
{
    std::mutex lock; // the pool lock: guards both lists and idleTimeout; taken before a thread's lock
    std::deque<std::shared_ptr<FerroCppThreadImpl>> idle;
    std::list<std::shared_ptr<FerroCppThreadImpl>> all;
    std::chrono::milliseconds idleTimeout{10000};
};

class FerroCppThreadImpl : public std::enable_shared_from_this<FerroCppThreadImpl>
{
public:
    explicit FerroCppThreadImpl(std::shared_ptr<FerroCppThreadManager::State> pool) : m_pool(std::move(pool)) {}

    // Called with the pool lock held.
    std::shared_ptr<FerroCppTaskImpl> handOver(std::function<void()> function, const char* name)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto task =
            std::make_shared<FerroCppTaskImpl>(name ? name : "Unknown", std::move(function), weak_from_this(), m_id);
        m_task = task;
        if (m_started) {
            m_wakeUp.notify_one();
        } else {
            try {
                std::thread(&FerroCppThreadImpl::loop, shared_from_this()).detach();
            } catch (const std::system_error&) {
                m_task.reset();
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "thread constructor failed");
            }
            m_started = true;
        }
        return task;
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_id = currentThreadId();
        if (m_task) {
            m_task->setThreadId(m_id);
        }
        const std::string id = m_id; // only this thread writes it
        // Logging takes the log's own lock; never with this thread's lock held.
        lock.unlock();
        Log::write(Log::Verbose, kThreadTitle, "Initiating thread %s", id.c_str());
        lock.lock();
        for (;;) {
            if (auto task = std::move(m_task)) {
                lock.unlock();
                Log::write(Log::Verbose, kThreadTitle, "Executing task [%s] on thread %s", task->name().c_str(),
                           id.c_str());
                task->run();
                Log::write(Log::Verbose, kThreadTitle, "Finished task [%s] on thread %s", task->name().c_str(),
                           id.c_str());
                task->finish();
                lock.lock();
            }
            // The pool lock comes before this thread's lock, so let ours go while registering.
            lock.unlock();
            std::chrono::milliseconds timeout;
            {
                std::lock_guard<std::mutex> pool(m_pool->lock);
                if (std::find(m_pool->idle.begin(), m_pool->idle.end(), shared_from_this()) == m_pool->idle.end()) {
                    m_pool->idle.push_back(shared_from_this());
                }
                timeout = m_pool->idleTimeout;
            }
            Log::write(Log::Verbose, kThreadTitle, "Thread %s is now idle.", id.c_str());
            lock.lock();
            if (m_wakeUp.wait_for(lock, timeout, [this] { return m_task != nullptr; })) {
                continue;
            }
            if (retire(lock)) {
                return;
            }
        }
    }

    // Ends this thread when it is still idle with no task; a task handed over meanwhile keeps it.
    bool retire(std::unique_lock<std::mutex>& lock)
    {
        lock.unlock();
        std::shared_ptr<FerroCppThreadImpl> self = shared_from_this();
        std::lock_guard<std::mutex> pool(m_pool->lock);
        lock.lock();
        if (m_task) {
            return false;
        }
        m_pool->idle.erase(std::remove(m_pool->idle.begin(), m_pool->idle.end(), self), m_pool->idle.end());
        m_pool->all.remove(self);
        lock.unlock();
        return true;
    }

    std::shared_ptr<FerroCppThreadManager::State> m_pool;
    std::mutex m_lock; // guards the fields below
    std::condition_variable m_wakeUp;
    std::shared_ptr<FerroCppTaskImpl> m_task;
    std::string m_id;
    bool m_started = false;
};

void FerroCppTaskImpl::wait()
{
    const std::string caller = currentThreadId();
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_finished || m_thread.expired()) {
        Log::write(Log::Verbose, kThreadTitle, "[Thread %s] No task to wait on.", caller.c_str());
        return;
    }
    if (caller == m_threadId) {
        Log::write(Log::Error, kThreadTitle, "[Thread %s] Cannot wait on same thread %s [%s].", caller.c_str(),
                   m_threadId.c_str(), m_name.c_str());
        return;
    }
    Log::write(Log::Verbose, kThreadTitle, "[Thread %s] Wait on thread %s [%s] begins", caller.c_str(),
               m_threadId.c_str(), m_name.c_str());
    m_finishedSignal.wait(lock, [this] { return m_finished; });
    Log::write(Log::Verbose, kThreadTitle, "[Thread %s] Wait on thread %s [%s] over", caller.c_str(),
               m_threadId.c_str(), m_name.c_str());
}

FerroCppThreadManager::FerroCppThreadManager() : m_state(std::make_shared<State>())
{
    Log::write(Log::Verbose, kThreadTitle, "Hardware concurrency hint: %u", std::thread::hardware_concurrency());
}

FerroCppThreadManager& FerroCppThreadManager::getInstance()
{
    static auto* sInstance = new FerroCppThreadManager; // never destroyed: detached threads use it to the end
    return *sInstance;
}

std::shared_ptr<FerroCppTask> FerroCppThreadManager::execute(std::function<void()> function, const char* name)
{
    State& pool = *getInstance().m_state;
    std::lock_guard<std::mutex> guard(pool.lock);
    std::shared_ptr<FerroCppThreadImpl> thread;
    if (!pool.idle.empty()) {
        thread = pool.idle.front();
        pool.idle.pop_front();
    } else {
        thread = std::make_shared<FerroCppThreadImpl>(getInstance().m_state);
        pool.all.push_back(thread);
    }
    try {
        return thread->handOver(std::move(function), name);
    } catch (...) {
        pool.all.remove(thread);
        throw;
    }
}

void FerroCppThreadManager::setIdleTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->idleTimeout = timeout;
}

size_t FerroCppThreadManager::getThreadCount() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->all.size();
}

namespace {

class FerroCppTimerImpl;

// One thread keeps every running timer ordered by its next due time and hands due calls to the pool,
// so a waiting timer holds no pool thread.
class TimerScheduler
{
public:
    using Clock = std::chrono::steady_clock;
    using Key = std::pair<Clock::time_point, uint64_t>;

    static TimerScheduler& instance()
    {
        static auto* sScheduler = new TimerScheduler; // never destroyed: its thread runs to the end
        return *sScheduler;
    }

    std::mutex lock; // guards the schedule and every timer's running flag and key

    // Called with lock held.
    Key schedule(Clock::time_point due, std::shared_ptr<FerroCppTimerImpl> timer)
    {
        const Key key{due, m_sequence++};
        m_schedule.emplace(key, std::move(timer));
        if (!m_started) {
            m_started = true;
            std::thread(&TimerScheduler::run, this).detach();
        }
        if (m_schedule.begin()->first == key) {
            m_wakeUp.notify_one();
        }
        return key;
    }
    // Called with lock held. Returns the schedule's share of the timer for release outside the lock.
    std::shared_ptr<FerroCppTimerImpl> unschedule(const Key& key)
    {
        std::shared_ptr<FerroCppTimerImpl> timer;
        if (auto found = m_schedule.find(key); found != m_schedule.end()) {
            timer = std::move(found->second);
            m_schedule.erase(found);
        }
        return timer;
    }

private:
    void run();

    std::map<Key, std::shared_ptr<FerroCppTimerImpl>> m_schedule;
    std::condition_variable m_wakeUp;
    uint64_t m_sequence = 0;
    bool m_started = false;
};

class FerroCppTimerImpl : public FerroCppTimer, public std::enable_shared_from_this<FerroCppTimerImpl>
{
public:
    FerroCppTimerImpl(uint64_t intervalMs, bool repeat, std::function<void()> callback)
        : m_interval(std::chrono::milliseconds(intervalMs)), m_repeat(repeat),
          m_callback(std::make_shared<const std::function<void()>>(std::move(callback))),
          m_nextDue(TimerScheduler::Clock::now() + m_interval)
    {}
    ~FerroCppTimerImpl() override { cancel(); }

    void start()
    {
        if (!*m_callback) {
            return;
        }
        TimerScheduler& scheduler = TimerScheduler::instance();
        std::lock_guard<std::mutex> guard(scheduler.lock);
        m_running = true;
        m_key = scheduler.schedule(m_nextDue, shared_from_this());
    }

    void cancel() override
    {
        TimerScheduler& scheduler = TimerScheduler::instance();
        std::shared_ptr<FerroCppTimerImpl> keep; // the schedule's share goes after the lock
        std::lock_guard<std::mutex> guard(scheduler.lock);
        if (!m_running) {
            return;
        }
        m_running = false;
        keep = scheduler.unschedule(m_key);
    }

    bool isRunning() override
    {
        std::lock_guard<std::mutex> guard(TimerScheduler::instance().lock);
        return m_running;
    }

    // With the scheduler's lock held: the call is handed to the pool; returns whether the timer goes on.
    bool fire()
    {
        auto callback = m_callback;
        FerroCppThreadManager::execute([callback] { (*callback)(); }, nullptr);
        if (!m_repeat) {
            m_running = false;
            return false;
        }
        m_nextDue += m_interval;
        return true;
    }

    TimerScheduler::Clock::time_point nextDue() const { return m_nextDue; }
    void setKey(const TimerScheduler::Key& key) { m_key = key; }

private:
    const std::chrono::milliseconds m_interval;
    const bool m_repeat;
    const std::shared_ptr<const std::function<void()>> m_callback;
    TimerScheduler::Clock::time_point m_nextDue;
    bool m_running = false;
    TimerScheduler::Key m_key;
};

void TimerScheduler::run()
{
    pthread_setname_np(pthread_self(), "FerroCppTimer");
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        if (m_schedule.empty()) {
            m_wakeUp.wait(guard);
            continue;
        }
        auto first = m_schedule.begin();
        // A copy: the entry may be cancelled (and freed) while this thread waits.
        const Clock::time_point due = first->first.first;
        if (due > Clock::now()) {
            m_wakeUp.wait_until(guard, due);
            continue;
        }
        std::shared_ptr<FerroCppTimerImpl> timer = std::move(first->second);
        m_schedule.erase(first);
        if (timer->fire()) {
            timer->setKey(schedule(timer->nextDue(), timer));
        }
        // Dropping the last share here is safe: the destructor's cancel sees running false.
        guard.unlock();
        timer.reset();
        guard.lock();
    }
}

} // namespace

std::shared_ptr<FerroCppTimer> FerroCppTimer::create(uint64_t intervalMs, bool repeat, std::function<void()> callback)
{
    auto timer = std::make_shared<FerroCppTimerImpl>(intervalMs, repeat, std::move(callback));
    timer->start();
    return timer;
}

} // namespace Quarro::Ferro::Base
