// Engine threads: creation, entry, joining, naming, sleeping and identifiers.
#include "zq/IThread.h"

#include "zq/Alloc.h"
#include "zq/AtomicLock.h"
#include "zq/Platform.h"
#include "zq/ThreadLocal.h"
#include "zq/future/Event.h"

#include <pthread.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

namespace zq {

namespace {

// Linux keeps 15 bytes of a thread's name plus its terminator.
constexpr size_t kPlatformNameMax = 15;

void FreeNameCopy(void* copy)
{
    FreeRaw(copy);
}

// Each thread's copy of its full name. The key lives for the whole process, since
// threads that never end keep naming themselves while static objects are destroyed;
// a thread's copy is freed when it ends.
ThreadLocal& NameKey()
{
    static ThreadLocal* sKey = new ThreadLocal(&FreeNameCopy);
    return *sKey;
}

struct DetachedStart
{
    void (*mFn)(void*);
    void* mpArg;
};

void* DetachedMain(void* block)
{
    auto* start = static_cast<DetachedStart*>(block);
    start->mFn(start->mpArg);
    delete start;
    return nullptr;
}

// The thread-exit event lives until static destruction; threads that end after that
// (detached ones, at process exit) find the flag set and announce nothing.
constinit std::atomic<bool> sExitEventGone{false};

struct ExitEventHolder
{
    Ref<ThreadExitEvent> mEvent{new ThreadExitEvent()};
    ~ExitEventHolder()
    {
        sExitEventGone.store(true, std::memory_order_release);
        mEvent.Reset();
    }
};

} // namespace

ThreadExitEvent* IThread::GetThreadExitEvent()
{
    if (sExitEventGone.load(std::memory_order_acquire)) {
        return nullptr;
    }
    static ExitEventHolder sHolder;
    return sHolder.mEvent.Get();
}

thalo::EventBinder* IThread::SubscribeThreadExit(std::function<void(unsigned long)> handler)
{
    ThreadExitEvent* event = GetThreadExitEvent();
    if (event == nullptr) {
        return nullptr;
    }
    auto* binder = new thalo::EventBinder();
    event->Bind(*binder, std::move(handler), thalo::kThreadAny);
    return binder;
}

void IThread::ReleaseThreadExitSubscription(thalo::EventBinder* binder)
{
    // The binder's destructor unbinds it when it is still bound.
    delete binder;
}

IThread::~IThread()
{
    Join();
}

void IThread::Join()
{
    if (mpHandle != nullptr) {
        pthread_t thread = *static_cast<pthread_t*>(mpHandle);
        // The last reference may drop on the thread itself; it cannot join itself.
        if (pthread_equal(thread, pthread_self())) {
            pthread_detach(thread);
        } else {
            pthread_join(thread, nullptr);
        }
        Free(mpHandle);
        mpHandle = nullptr;
    }
}

int IThread::Start()
{
    if (mpHandle != nullptr) {
        // A running thread would lose its handle and could never be joined.
        return EBUSY;
    }
    mpHandle = Alloc(sizeof(pthread_t), "IThread", "IThread", "core/src/platform/iphone/zq/IThread", 51, 0);
    const int result = pthread_create(static_cast<pthread_t*>(mpHandle), nullptr, &IThread::ThreadMain, this);
    if (result != 0) {
        // No thread exists, so there is nothing for the destructor to join.
        Free(mpHandle);
        mpHandle = nullptr;
    }
    return result;
}

void* IThread::ThreadMain(void* self)
{
    auto* thread = static_cast<IThread*>(self);
    SetCurrentThreadName("zq::IThread");
    thread->mStarted.SetCondition(1);
    thread->Run();
    thread->OnExit();
    return nullptr;
}

void IThread::OnExit()
{
    if (ThreadExitEvent* event = GetThreadExitEvent()) {
        Ref<ThreadExitEvent> keep(event);
        event->Raise(static_cast<unsigned long>(GetCurrentThreadId()));
    }
}

int IThread::StartDetached(void (*fn)(void*), void* arg)
{
    auto* start = new DetachedStart{fn, arg};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int result = pthread_create(&thread, &attributes, &DetachedMain, start);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete start;
    }
    return result;
}

timespec IThread::GetSleepInterval(float seconds)
{
    timespec interval{};
    if (!(seconds > 0.0f)) {
        return interval;
    }
    // Beyond this a second count no longer fits every time_t; nobody sleeps that long.
    constexpr float kMaxSeconds = 2147483520.0f;
    if (seconds >= kMaxSeconds) {
        interval.tv_sec = static_cast<time_t>(kMaxSeconds);
        return interval;
    }
    const float whole = std::trunc(seconds);
    const float nanoseconds = (seconds - whole) * 1000000000.0f;
    interval.tv_sec = static_cast<time_t>(whole);
    interval.tv_nsec = nanoseconds < 999999999.0f ? static_cast<long>(nanoseconds) : 999999999L;
    return interval;
}

void IThread::Sleep(float seconds)
{
    const timespec interval = GetSleepInterval(seconds);
    if (interval.tv_sec != 0 || interval.tv_nsec != 0) {
        nanosleep(&interval, nullptr);
    }
}

uint64_t IThread::GetCurrentThreadId()
{
    return spin::CurrentOwnerId();
}

void IThread::SetName(const char* name)
{
    if (name == nullptr || Platform::Get().CompareSystemVersion("4.0") < 0) {
        return;
    }
    char platformName[kPlatformNameMax + 1];
    size_t length = strnlen(name, kPlatformNameMax + 1);
    if (length > kPlatformNameMax) {
        // Never leave half of a UTF-8 sequence: when the first byte cut off continues a
        // sequence, that sequence's lead byte and the rest of it go too.
        length = kPlatformNameMax;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(platformName, name, length);
    platformName[length] = '\0';
    pthread_setname_np(pthread_self(), platformName);
}

void IThread::SetCurrentThreadName(const char* name)
{
    if (name == nullptr) {
        name = "";
    }
    SetName(name);
    const size_t size = std::strlen(name) + 1;
    void* copy = AllocRaw(size, kAllocNoZeroFill);
    std::memcpy(copy, name, size);
    ThreadLocal& key = NameKey();
    void* previous = key.Get();
    key.Set(copy);
    FreeRaw(previous);
}

const char* IThread::GetCurrentThreadName()
{
    return static_cast<const char*>(NameKey().Get());
}

void InitThreadSystem() {}

} // namespace zq
