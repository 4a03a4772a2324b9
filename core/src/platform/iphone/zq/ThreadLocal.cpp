// The per-thread pointer slot over a POSIX thread-specific key.
#include "zq/ThreadLocal.h"

namespace zq {

ThreadLocal::ThreadLocal(Destructor destructor) : mValid(pthread_key_create(&mKey, destructor) == 0) {}

ThreadLocal::~ThreadLocal()
{
    if (mValid) {
        pthread_key_delete(mKey);
    }
}

void* ThreadLocal::Get() const
{
    return mValid ? pthread_getspecific(mKey) : nullptr;
}

void ThreadLocal::Set(void* value)
{
    if (mValid) {
        pthread_setspecific(mKey, value);
    }
}

} // namespace zq
