// The shutdown registry: singletons that the engine tears down, newest first, when it stops.
#pragma once

#include <memory>
#include <utility>

// Invariants of the shutdown list:
// - it is circular and doubly linked through a sentinel that is constant-initialised,
//   so items built during static initialisation (before any code runs) and items
//   destroyed during static destruction always find it;
// - a new item is linked right after the sentinel, so walking from the sentinel's next
//   pointer visits items newest first;
// - an item that is not on the list links to itself, so unlinking it again is harmless;
// - one spin lock guards the links (items are normally made on the main thread, but
//   the platform object is made by whichever thread first asks for it). No item's
//   Shutdown runs under that lock.

namespace zq {

struct SystemShutdownNode
{
    SystemShutdownNode* mpNext;
    SystemShutdownNode* mpPrev;
};

// Base of everything the engine's shutdown sequence tears down. Constructing an item
// registers it; destroying it unregisters it.
class SystemShutdownItem : private SystemShutdownNode
{
public:
    SystemShutdownItem();
    virtual ~SystemShutdownItem();
    SystemShutdownItem(const SystemShutdownItem&) = delete;
    SystemShutdownItem& operator=(const SystemShutdownItem&) = delete;

    // Releases what the item holds. Called once by ShutdownAll, on the main thread.
    virtual void Shutdown() = 0;

    // The sentinel of the process-wide list.
    static SystemShutdownNode* GetList();

    // Calls Shutdown on every registered item, newest first, taking each item off the
    // list before its call. Items made during the walk are not shut down by it; an item
    // destroyed by another item's Shutdown is simply skipped. Afterwards the list is
    // empty and the items remain allocated: they are static or owned elsewhere.
    static void ShutdownAll();

    // The item a list node belongs to (any node but the sentinel).
    static SystemShutdownItem* FromNode(SystemShutdownNode* node) { return static_cast<SystemShutdownItem*>(node); }

    // Whether the item is on the process-wide list.
    bool IsRegistered() const;
};

// Owns one object and destroys it at shutdown, or when the holder dies first.
template <typename T>
class SystemShutdownPointer : public SystemShutdownItem
{
public:
    explicit SystemShutdownPointer(T* object) : mpObject(object) {}
    ~SystemShutdownPointer() override { Shutdown(); }

    void Shutdown() override
    {
        // Cleared before the delete so that code the object's destructor runs sees it gone.
        T* object = std::exchange(mpObject, nullptr);
        delete object;
    }

    T* Get() const { return mpObject; }

private:
    T* mpObject;
};

// Holds one shared count on an object and drops it at shutdown, or when the holder dies first.
template <typename T>
class SystemShutdownSharedPointer : public SystemShutdownItem
{
public:
    explicit SystemShutdownSharedPointer(std::shared_ptr<T> object) : mObject(std::move(object)) {}

    void Shutdown() override { mObject.reset(); }

    const std::shared_ptr<T>& Get() const { return mObject; }

private:
    std::shared_ptr<T> mObject;
};

// The process-wide shutting-down flag: false until the shutdown sequence starts, then
// true for good. Readable from any thread.
bool IsSystemShuttingDown();

// Raises the flag; the first step of the engine's shutdown sequence.
void SetSystemShuttingDown();

} // namespace zq
