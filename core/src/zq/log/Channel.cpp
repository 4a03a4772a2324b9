// Channel construction, the channel list and the engine's standard channels.
#include "zq/log/Channel.h"

#include "zq/AtomicLock.h"

#include <cstdlib>

namespace zq::log {

namespace {

// Guards the links: channels are normally built during static initialisation on one thread,
// but a function-local static channel may be built on any thread later.
constinit AtomicLock gListLock;

} // namespace

ChannelLink* Channel::GetList()
{
    // Zero-filled and linked to itself on first use; never freed.
    static ChannelLink* sentinel = [] {
        auto* link = static_cast<ChannelLink*>(std::calloc(1, sizeof(ChannelLink)));
        link->mpNext = link;
        link->mpPrev = link;
        return link;
    }();
    return sentinel;
}

Channel::Channel(Symbol name, LogLevel::Type defaultLevel)
{
    const quarrostl::string displayName(name.c_str());
    mpInfo = RegisterChannel(name, displayName, defaultLevel);

    ChannelLink* sentinel = GetList();
    ScopedLock lock(gListLock);
    mpNext = sentinel;
    mpPrev = sentinel->mpPrev;
    sentinel->mpPrev->mpNext = this;
    sentinel->mpPrev = this;
}

void Channel::PrintV(LogLevel::Type level, const char* format, va_list arguments) const
{
    log::PrintV(level, mpInfo->mNameKey, mpInfo->mnNameLength, format, arguments);
}

void Channel::Print(LogLevel::Type level, const char* format, ...) const
{
    if (!IsEnabled(level)) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    PrintV(level, format, arguments);
    va_end(arguments);
}

#define ZQ_CHANNEL_LEVEL_PRINT(Name)                                                                                   \
    void Channel::Name(const char* format, ...) const                                                                  \
    {                                                                                                                  \
        if (!IsEnabled(LogLevel::Name)) {                                                                              \
            return;                                                                                                    \
        }                                                                                                              \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        PrintV(LogLevel::Name, format, arguments);                                                                     \
        va_end(arguments);                                                                                             \
    }
ZQ_CHANNEL_LEVEL_PRINT(Trace)
ZQ_CHANNEL_LEVEL_PRINT(Info)
ZQ_CHANNEL_LEVEL_PRINT(Warn)
ZQ_CHANNEL_LEVEL_PRINT(Error)
ZQ_CHANNEL_LEVEL_PRINT(Fatal)
#undef ZQ_CHANNEL_LEVEL_PRINT

// Registered in this order during static initialisation.
Channel gDefaultChannel("default", LogLevel::Warn);
Channel gPrintChannel("", LogLevel::Info);
Channel gDebugChannel("debug", LogLevel::Warn);
Channel gIOChannel("io", LogLevel::Warn);
Channel gLuaChannel("lua", LogLevel::Warn);
Channel gNetworkChannel("network", LogLevel::Warn);
Channel gRenderChannel("render", LogLevel::Warn);
Channel gSoundChannel("sound", LogLevel::Warn);
Channel gSystemChannel("system", LogLevel::Warn);
Channel gUIChannel("ui", LogLevel::Warn);
Channel gAssetChannel("asset", LogLevel::Warn);

} // namespace zq::log
