// The log fan-out of the debug tools: log levels, the channel registry, the listener list and the print routine.
#pragma once

#include "zq/Symbol.h"
#include "zq/stdc/basic_string.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>

namespace zq::log {

struct LogLevel
{
    enum Type : int32_t
    {
        Trace = 0,
        Info = 1,
        Warn = 2,
        Error = 3,
        Fatal = 4,
        Max = 5, // a count, not a level messages use
    };

    // "Trace" ... "Max"; null outside 0 to 5.
    static const char* GetName(int32_t level);
};

// One record per distinct channel name, shared by every channel declared with that name.
// Records are owned by the registry and never freed.
struct ChannelRecord
{
    Symbol mNameKey;           // the registry's key (by address)
    uint32_t mnNameLength = 0; // bytes of the name text
    quarrostl::string mName;   // the display name
    // The threshold: messages below it are not formatted. Read without a lock by every log
    // call; lowered by later registrations of the same name.
    std::atomic<int32_t> mLevel{LogLevel::Warn};

    LogLevel::Type GetLevel() const { return LogLevel::Type(mLevel.load(std::memory_order_relaxed)); }
    void SetLevel(LogLevel::Type level) { mLevel.store(level, std::memory_order_relaxed); }
};

// The record of name: created with level on first registration; a later registration lowers
// its level to level when that is smaller (a name only ever gets more verbose). Any thread;
// serialised by the registry lock. Never null.
ChannelRecord* RegisterChannel(Symbol name, const quarrostl::string& displayName, LogLevel::Type level);

// Receives every printed message: the formatted text followed by one line feed, with the
// level and the channel's name. text holds length bytes and is not relied on to be terminated.
// Write runs under the listener lock, so a listener may log again on its own thread.
class ILogListener
{
public:
    virtual ~ILogListener() = default;
    virtual void Write(uint32_t level, const char* channelName, uint64_t nameLength, const char* text,
                       uint64_t length) = 0;
};

// Listener list operations; any thread. The list never owns its listeners.
void AddListener(ILogListener* listener);    // appended; no duplicate check
void RemoveListener(ILogListener* listener); // every occurrence; absent pointers are ignored
// Calls every listener's Write in list order under the listener lock.
void Dispatch(uint32_t level, const char* channelName, uint64_t nameLength, const char* text, uint64_t length);

// Formats the message printf-style into an 8,192-byte stack buffer (a message that does not
// fit is cut and ends with "<...>\n"), appends a line feed and dispatches it. Callers check the
// channel's level first.
void Print(LogLevel::Type level, Symbol name, uint32_t nameLength, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void PrintV(LogLevel::Type level, Symbol name, uint32_t nameLength, const char* format, va_list arguments);

// Writes each message unchanged to standard error. Created on first use, never destroyed, and
// not registered by default: whoever wants console output adds it.
class ConsoleListener : public ILogListener
{
public:
    static ConsoleListener& Get();

    void Write(uint32_t level, const char* channelName, uint64_t nameLength, const char* text,
               uint64_t length) override;
    // Console colour codes (7, 14, 111, ...); this platform's console shows none.
    virtual void SetColor(int32_t code);
};

} // namespace zq::log
