// A small event whose handlers run at once on the raising thread, for the device and display announcements.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace zq {

// Job-system seam: Device::Changed and Display::MetricsChanged become
// zq::thalo::KeyedEventBase<zq::thalo::NullKey, ...> (handlers bound with a thread index) once the
// job system is part of the engine; until then every handler runs as if bound with the index
// that means "at once, on the raising thread".
//
// mLock guards the handler map; handlers run without it, on a snapshot taken at the raise, so a
// handler may bind or unbind.
template <class... Args>
class ImmediateEvent
{
public:
    using Handler = std::function<void(Args...)>;

    // Returns the binding's id for Unbind.
    uint64_t Bind(Handler handler)
    {
        std::lock_guard lock(mLock);
        mHandlers.emplace(++mNextId, std::move(handler));
        return mNextId;
    }
    void Unbind(uint64_t id)
    {
        std::lock_guard lock(mLock);
        mHandlers.erase(id);
    }
    // Handlers in binding order.
    void Raise(Args... args)
    {
        std::vector<Handler> handlers;
        {
            std::lock_guard lock(mLock);
            for (const auto& entry : mHandlers) {
                handlers.push_back(entry.second);
            }
        }
        for (const Handler& handler : handlers) {
            handler(args...);
        }
    }

private:
    std::mutex mLock;
    std::map<uint64_t, Handler> mHandlers;
    uint64_t mNextId = 0;
};

} // namespace zq
