// The default notification centre: named notifications delivered synchronously, on the posting
// thread, to the observers registered for the name (or for every name).
#pragma once

#include "foundation/Value.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace host::foundation {

struct Notification
{
    std::string name;
    Dictionary userInfo;
};

class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = uint64_t;

    static NotificationCenter& Default();

    // An empty name observes every notification. Returns the token that removes the registration.
    Token AddObserver(const std::string& name, Handler handler);
    void RemoveObserver(Token token);
    // Delivers before returning, in registration order, to the registrations present when the
    // post started and not removed before their turn (also from inside a handler).
    void Post(const std::string& name, const Dictionary& userInfo = {});

private:
    struct Entry
    {
        Token token;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    bool IsRegistered(Token token) const;

    mutable std::mutex mLock; // guards both fields
    std::vector<Entry> mEntries;
    Token mNextToken = 1;
};

} // namespace host::foundation
