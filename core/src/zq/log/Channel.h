// zq::log::Channel: a named log channel and the calling protocol of every logging site.
#pragma once

#include "zq/Symbol.h"
#include "zq/debug/Log.h"

#include <cstdarg>

namespace zq::log {

struct ChannelLink
{
    ChannelLink* mpNext;
    ChannelLink* mpPrev;
};

// A cheap handle on its name's shared registry record. Channels are static objects made
// during static initialisation; they stay on the process-wide channel list (construction
// order) until the process ends.
//
// A message is formatted only when its level reaches the record's level:
//     ZQ_LOG(gChannel, zq::log::LogLevel::Info, "loaded %s", Describe(x));
// does not even evaluate Describe(x) when the channel is at Warn. The member functions
// below do the same check, but their arguments are evaluated before the call.
class Channel : private ChannelLink
{
public:
    Channel(Symbol name, LogLevel::Type defaultLevel);
    // Does nothing: the channel stays listed, and its record lives on.
    ~Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    ChannelRecord* GetInfo() const { return mpInfo; }

    bool IsEnabled(LogLevel::Type level) const { return mpInfo->GetLevel() <= level; }

    void Print(LogLevel::Type level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Warn(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void Fatal(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // Walks the channel list in construction order (for tools; channels are added only
    // during static initialisation, so the walk is not locked against additions).
    template <class Visitor>
    static void ForEach(Visitor&& visit)
    {
        ChannelLink* sentinel = GetList();
        for (ChannelLink* link = sentinel->mpNext; link != sentinel; link = link->mpNext) {
            visit(*static_cast<Channel*>(link));
        }
    }

private:
    static ChannelLink* GetList();
    void PrintV(LogLevel::Type level, const char* format, va_list arguments) const;

    ChannelRecord* mpInfo = nullptr;
};

// The engine's standard channels.
extern Channel gDefaultChannel; // "default", Warn: allocation reports
extern Channel gPrintChannel;   // "" (shown as "Print"), Info: general output
extern Channel gDebugChannel;   // "debug", Warn
extern Channel gIOChannel;      // "io", Warn
extern Channel gLuaChannel;     // "lua", Warn
extern Channel gNetworkChannel; // "network", Warn
extern Channel gRenderChannel;  // "render", Warn
extern Channel gSoundChannel;   // "sound", Warn
extern Channel gSystemChannel;  // "system", Warn
extern Channel gUIChannel;      // "ui", Warn
extern Channel gAssetChannel;   // "asset", Warn

} // namespace zq::log

// Logs through a channel; the format and its arguments are evaluated only when the
// message's level reaches the channel's.
#define ZQ_LOG(channel, level, ...)                                                                                    \
    do {                                                                                                               \
        if ((channel).IsEnabled(level)) {                                                                              \
            const ::zq::log::ChannelRecord* zqLogRecord_ = (channel).GetInfo();                                        \
            ::zq::log::Print((level), zqLogRecord_->mNameKey, zqLogRecord_->mnNameLength, __VA_ARGS__);                \
        }                                                                                                              \
    } while (false)
