// A listener that queues copies of the events it receives and replays them later on the frame thread.
#pragma once

#include "zq/ThreadLock.h"
#include "zq/application/Event.h"

#include <deque>
#include <memory>

namespace zq {

// OnEvent may be called from any thread; Flush runs on the frame thread. m_Mutex guards m_Queue
// only: it is never held while the target listener runs, and it is recursive so that a listener
// reached during Flush may send more events here from the same thread.
class BufferedEventListener : public IEventListener
{
public:
    // listener: not owned; must outlive this object.
    explicit BufferedEventListener(IEventListener* listener) : m_Listener(listener) {}
    BufferedEventListener(const BufferedEventListener&) = delete;
    BufferedEventListener& operator=(const BufferedEventListener&) = delete;

    // Queues a clone and returns false, so a sender may offer the event elsewhere too. An event
    // that cannot be cloned is refused with an assertion and never queued.
    bool OnEvent(const Event& event) override;

    // Replays the queue, oldest first, until it is empty, including events queued meanwhile.
    void Flush();

    size_t GetQueuedCount();

private:
    IEventListener* m_Listener;
    std::deque<std::shared_ptr<Event>> m_Queue;
    ThreadLock m_Mutex;
};

} // namespace zq
