// The message registry: engine messages delivered by type to their subscribers.
#pragma once

#include "zq/future/Event.h"
#include "zq/future/Job.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <typeindex>
#include <typeinfo>
#include <utility>

// Invariants:
// - Each message type has at most one event, created by the first subscription and
//   kept until the registry is released at process exit; the map is guarded by the
//   registry's spin flag.
// - Every subscription is a pooled binder block on exactly one subscription list
//   while it is in use; lists are lock-free stacks of blocks.
// - Events carry the message's address and run their handlers on the posting thread,
//   while the message is alive. A subscriber that wants another thread gets a copy of
//   the message in a job for that thread, never the poster's address.

namespace zq::message {

using MessageEvent = thalo::EventBase<const void*>;

struct SubscriptionBlock;

// A subscriber's subscriptions; ends them all when released or destroyed.
class SubscriptionList
{
public:
    SubscriptionList() = default;
    ~SubscriptionList() { Release(); }
    SubscriptionList(const SubscriptionList&) = delete;
    SubscriptionList& operator=(const SubscriptionList&) = delete;

    // Any thread. Ends every subscription of the list. Does nothing once system
    // shutdown has begun (the registry's teardown takes care of the binders).
    void Release();

    bool IsEmpty() const { return mpHead.load(std::memory_order_acquire) == nullptr; }

private:
    friend void SubscribeUntyped(SubscriptionList&, const std::type_info&, std::function<void(const void*)>);

    std::atomic<SubscriptionBlock*> mpHead{nullptr};
};

// The event of a message type, or null when nobody ever subscribed to it.
MessageEvent* FindEvent(const std::type_info& type);
// The event of a message type, created empty when missing. Null after the registry
// was released.
MessageEvent* GetOrCreateEvent(const std::type_info& type);

// Subscribes handler(address) to messages of `type`, called on the posting thread.
void SubscribeUntyped(SubscriptionList& list, const std::type_info& type, std::function<void(const void*)> handler);

// Delivers the message at `message` to the subscribers of `type` before returning.
void PostUntyped(const std::type_info& type, const void* message);

// Any thread. `handler(const T&)` receives every T posted from now on: on the posting
// thread for kThreadAny, otherwise a copy of the message in a job for `threadIndex`.
template <class T, class F>
void Subscribe(SubscriptionList& list, F handler, int32_t threadIndex = thalo::kThreadAny)
{
    if (threadIndex == thalo::kThreadAny) {
        SubscribeUntyped(list, typeid(T), [handler = std::move(handler)](const void* message) {
            handler(*static_cast<const T*>(message));
        });
        return;
    }
    SubscribeUntyped(list, typeid(T), [handler = std::move(handler), threadIndex](const void* message) {
        thalo::DispatchJob(threadIndex, [handler, copy = *static_cast<const T*>(message)] { handler(copy); });
    });
}

// Any thread. Delivers the message to its type's subscribers; a type nobody subscribed
// to is ignored.
template <class T>
void Post(const T& message)
{
    PostUntyped(typeid(T), &message);
}

class Registry
{
public:
    // At process exit: ends every subscription still in use, drops the events, frees the
    // map and the binder pool's pages. The registry is not used afterwards.
    static void Release();
};

} // namespace zq::message
