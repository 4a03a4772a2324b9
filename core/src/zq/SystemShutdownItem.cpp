// The shutdown list, its newest-first walk and the shutting-down flag.
#include "zq/SystemShutdownItem.h"

#include "zq/AtomicLock.h"

#include <atomic>

namespace zq {

namespace {

constinit SystemShutdownNode gSentinel{&gSentinel, &gSentinel};
// Guards every link of the list, the sentinel's included.
constinit AtomicLock gListLock;
constinit std::atomic<bool> gShuttingDown{false};

void LinkAfter(SystemShutdownNode* anchor, SystemShutdownNode* node)
{
    node->mpPrev = anchor;
    node->mpNext = anchor->mpNext;
    anchor->mpNext->mpPrev = node;
    anchor->mpNext = node;
}

void Unlink(SystemShutdownNode* node)
{
    node->mpPrev->mpNext = node->mpNext;
    node->mpNext->mpPrev = node->mpPrev;
    node->mpNext = node;
    node->mpPrev = node;
}

} // namespace

SystemShutdownItem::SystemShutdownItem() : SystemShutdownNode{this, this}
{
    ScopedLock<AtomicLock> hold(gListLock);
    LinkAfter(&gSentinel, this);
}

SystemShutdownItem::~SystemShutdownItem()
{
    ScopedLock<AtomicLock> hold(gListLock);
    Unlink(this);
}

SystemShutdownNode* SystemShutdownItem::GetList()
{
    return &gSentinel;
}

bool SystemShutdownItem::IsRegistered() const
{
    ScopedLock<AtomicLock> hold(gListLock);
    return mpNext != this;
}

void SystemShutdownItem::ShutdownAll()
{
    // The walk runs over a private list so that items made meanwhile (linked to the
    // global sentinel) are left alone, and each item leaves that list before its call
    // so that its own destruction later finds nothing to unlink.
    SystemShutdownNode pending{&pending, &pending};
    {
        ScopedLock<AtomicLock> hold(gListLock);
        if (gSentinel.mpNext != &gSentinel) {
            pending.mpNext = gSentinel.mpNext;
            pending.mpPrev = gSentinel.mpPrev;
            pending.mpNext->mpPrev = &pending;
            pending.mpPrev->mpNext = &pending;
            gSentinel.mpNext = &gSentinel;
            gSentinel.mpPrev = &gSentinel;
        }
    }
    for (;;) {
        SystemShutdownItem* item;
        {
            ScopedLock<AtomicLock> hold(gListLock);
            if (pending.mpNext == &pending) {
                break;
            }
            item = FromNode(pending.mpNext);
            Unlink(item);
        }
        item->Shutdown();
    }
}

bool IsSystemShuttingDown()
{
    return gShuttingDown.load(std::memory_order_acquire);
}

void SetSystemShuttingDown()
{
    gShuttingDown.store(true, std::memory_order_release);
}

} // namespace zq
