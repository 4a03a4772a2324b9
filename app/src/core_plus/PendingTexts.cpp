// The pending-texts hook between the localization service and the UI toolkit.
#include "core_plus/PendingTexts.h"

namespace Pallo::UiHooks {

namespace {

std::function<void()>& Handler()
{
    static std::function<void()> handler;
    return handler;
}

uint64_t gFlushCount = 0;

} // namespace

void FlushPendingTexts()
{
    ++gFlushCount;
    if (Handler()) {
        Handler()();
    }
}

void SetFlushPendingTextsHandler(std::function<void()> handler)
{
    Handler() = std::move(handler);
}

uint64_t GetFlushPendingTextsCount()
{
    return gFlushCount;
}

} // namespace Pallo::UiHooks
