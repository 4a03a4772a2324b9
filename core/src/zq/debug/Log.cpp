// The channel registry, the listener list, the print routine and the console listener.
#include "zq/debug/Log.h"

#include "zq/ThreadLock.h"
#include "zq/log/Marshaller.h"
#include "zq/stdc/hash_map.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zq::log {

namespace {

constexpr size_t kPrintBufferSize = 8192;

// The registry and the listener list each have their own recursive lock. Both are made on
// first use (thread-safe statics) and never freed, so logging works during static
// initialisation and static destruction alike.
struct ChannelRegistry
{
    ThreadLock mLock;
    quarrostl::hash_map<uintptr_t, ChannelRecord*> mRecords;
};

struct ListenerList
{
    ThreadLock mLock;
    std::vector<ILogListener*> mListeners;
};

ChannelRegistry& GetRegistry()
{
    static ChannelRegistry* registry = new ChannelRegistry();
    return *registry;
}

ListenerList& GetListeners()
{
    static ListenerList* list = new ListenerList();
    return *list;
}

class Locked
{
public:
    explicit Locked(ThreadLock& lock) : mLock(lock) { mLock.Lock(); }
    ~Locked() { mLock.Unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    ThreadLock& mLock;
};

} // namespace

const char* LogLevel::GetName(int32_t level)
{
    static const char* const kNames[] = {"Trace", "Info", "Warn", "Error", "Fatal", "Max"};
    return level >= 0 && level <= Max ? kNames[level] : nullptr;
}

ChannelRecord* RegisterChannel(Symbol name, const quarrostl::string& displayName, LogLevel::Type level)
{
    ChannelRegistry& registry = GetRegistry();
    Locked lock(registry.mLock);
    auto [it, created] = registry.mRecords.try_emplace(reinterpret_cast<uintptr_t>(name.c_str()), nullptr);
    if (created) {
        auto* record = new ChannelRecord();
        record->mNameKey = name;
        record->mnNameLength = uint32_t(std::char_traits<char>::length(name.c_str()));
        record->mName = displayName;
        record->SetLevel(level);
        it->second = record;
    } else if (level < it->second->GetLevel()) {
        it->second->SetLevel(level);
    }
    return it->second;
}

void AddListener(ILogListener* listener)
{
    ListenerList& list = GetListeners();
    Locked lock(list.mLock);
    list.mListeners.push_back(listener);
}

void RemoveListener(ILogListener* listener)
{
    ListenerList& list = GetListeners();
    Locked lock(list.mLock);
    std::erase(list.mListeners, listener);
}

void Dispatch(uint32_t level, const char* channelName, uint64_t nameLength, const char* text, uint64_t length)
{
    ListenerList& list = GetListeners();
    Locked lock(list.mLock);
    // By index: a listener may add or remove listeners from inside its Write.
    for (size_t i = 0; i < list.mListeners.size(); ++i) {
        list.mListeners[i]->Write(level, channelName, nameLength, text, length);
    }
}

void Print(LogLevel::Type level, Symbol name, uint32_t nameLength, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintV(level, name, nameLength, format, arguments);
    va_end(arguments);
}

void PrintV(LogLevel::Type level, Symbol name, uint32_t nameLength, const char* format, va_list arguments)
{
    char buffer[kPrintBufferSize];
    FormatBuffer text(buffer, sizeof(buffer));
    text.AppendFormatV(format, arguments);
    text.Append('\n'); // a cut message leaves room for it
    Dispatch(uint32_t(level), name.c_str(), nameLength, buffer, text.Length());
}

ConsoleListener& ConsoleListener::Get()
{
    static ConsoleListener* listener = new ConsoleListener();
    return *listener;
}

void ConsoleListener::Write(uint32_t, const char*, uint64_t, const char* text, uint64_t length)
{
    if (length > 0) {
        std::fwrite(text, size_t(length), 1, stderr);
    }
}

void ConsoleListener::SetColor(int32_t) {}

} // namespace zq::log
