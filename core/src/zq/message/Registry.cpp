// The message registry: the type-to-event map, the binder pool and subscription lists.
#include "zq/message/Registry.h"

#include "zq/SystemShutdownItem.h"
#include "zq/future/BlockPool.h"
#include "zq/stdc/hash_map.h"

#include <new>

namespace zq::message {

struct SubscriptionBlock
{
    thalo::EventBinder mBinder;
    std::atomic<SubscriptionBlock*> mpNext{nullptr};
};

namespace {

struct TypeIndexHash
{
    size_t operator()(const std::type_index& type) const { return type.hash_code(); }
};

constinit thalo::BlockPool sBinderPool(sizeof(SubscriptionBlock), alignof(SubscriptionBlock));
// Set once the registry was released; checked before the registry object is touched.
constinit std::atomic<bool> sReleased{false};

struct RegistryState
{
    AtomicLock mLock; // guards mEvents
    quarrostl::hash_map<std::type_index, Ref<MessageEvent>, TypeIndexHash> mEvents;

    ~RegistryState() { Registry::Release(); }
};

RegistryState& State()
{
    static RegistryState sState;
    return sState;
}

void FreeBlock(SubscriptionBlock* block)
{
    block->mpNext.store(nullptr, std::memory_order_relaxed);
    block->mBinder.Unbind();
    block->~SubscriptionBlock();
    sBinderPool.Free(block);
}

} // namespace

MessageEvent* FindEvent(const std::type_info& type)
{
    if (sReleased.load(std::memory_order_acquire)) {
        return nullptr;
    }
    RegistryState& state = State();
    ScopedLock<AtomicLock> hold(state.mLock);
    auto found = state.mEvents.find(std::type_index(type));
    return found != state.mEvents.end() ? found->second.Get() : nullptr;
}

MessageEvent* GetOrCreateEvent(const std::type_info& type)
{
    if (sReleased.load(std::memory_order_acquire)) {
        return nullptr;
    }
    RegistryState& state = State();
    ScopedLock<AtomicLock> hold(state.mLock);
    auto inserted = state.mEvents.try_emplace(std::type_index(type));
    if (inserted.second) {
        inserted.first->second = new MessageEvent();
    }
    return inserted.first->second.Get();
}

void SubscribeUntyped(SubscriptionList& list, const std::type_info& type, std::function<void(const void*)> handler)
{
    MessageEvent* event = GetOrCreateEvent(type);
    if (event == nullptr) {
        return;
    }
    auto* block = ::new (sBinderPool.Allocate()) SubscriptionBlock();
    sBinderPool.SetInitialised(block, true); // in use
    event->Bind(block->mBinder, std::move(handler), thalo::kThreadAny);
    SubscriptionBlock* head = list.mpHead.load(std::memory_order_relaxed);
    do {
        block->mpNext.store(head, std::memory_order_relaxed);
    } while (!list.mpHead.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
}

void PostUntyped(const std::type_info& type, const void* message)
{
    if (MessageEvent* event = FindEvent(type)) {
        // Events stay in the map until process exit; the reference covers a release racing
        // with this post.
        Ref<MessageEvent> keep(event);
        event->Raise(message);
    }
}

void SubscriptionList::Release()
{
    if (IsSystemShuttingDown() || sReleased.load(std::memory_order_acquire)) {
        return;
    }
    SubscriptionBlock* block = mpHead.exchange(nullptr, std::memory_order_acq_rel);
    while (block != nullptr) {
        SubscriptionBlock* next = block->mpNext.load(std::memory_order_relaxed);
        FreeBlock(block);
        block = next;
    }
}

void Registry::Release()
{
    if (sReleased.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    sBinderPool.ForEachBlock([](void* payload) {
        if (sBinderPool.IsInitialised(payload)) {
            auto* block = static_cast<SubscriptionBlock*>(payload);
            block->mpNext.store(nullptr, std::memory_order_relaxed);
            block->mBinder.Unbind();
            block->~SubscriptionBlock();
            sBinderPool.SetInitialised(payload, false);
        }
    });
    sBinderPool.Release();
    RegistryState& state = State();
    ScopedLock<AtomicLock> hold(state.mLock);
    state.mEvents.clear();
}

} // namespace zq::message
