// The streaming-texture manager's creation on first use and its per-frame step.
#include "zq/vireo/StreamingTextureManager.h"

#include "zq/AtomicLock.h"

#include <atomic>

namespace zq {

namespace {
RecursiveAtomicLock gManagerLock;
std::atomic<StreamingTextureManager*> gpManager{nullptr};
} // namespace

StreamingTextureManager* StreamingTextureManager::Get()
{
    StreamingTextureManager* manager = gpManager.load(std::memory_order_acquire);
    if (manager != nullptr) {
        return manager;
    }
    gManagerLock.Lock();
    manager = gpManager.load(std::memory_order_acquire);
    if (manager == nullptr) {
        // Lives for the process, like the textures it would stream.
        manager = new StreamingTextureManager();
        gpManager.store(manager, std::memory_order_release);
    }
    gManagerLock.Unlock();
    return manager;
}

void StreamingTextureManager::Update()
{
    StreamingTextureManager* manager = Get();
    gManagerLock.Lock();
    ++manager->mUpdates;
    gManagerLock.Unlock();
}

bool StreamingTextureManager::IsCreated()
{
    return gpManager.load(std::memory_order_acquire) != nullptr;
}

int64_t StreamingTextureManager::GetUpdateCount()
{
    StreamingTextureManager* manager = gpManager.load(std::memory_order_acquire);
    if (manager == nullptr) {
        return 0;
    }
    gManagerLock.Lock();
    const int64_t count = manager->mUpdates;
    gManagerLock.Unlock();
    return count;
}

} // namespace zq
