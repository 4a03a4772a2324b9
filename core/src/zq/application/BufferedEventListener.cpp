// The buffered event listener's queue and replay.
#include "zq/application/BufferedEventListener.h"

#include "zq/Assert.h"

namespace zq {

bool BufferedEventListener::OnEvent(const Event& event)
{
    std::shared_ptr<Event> copy = event.Clone();
    if (!ZQ_ASSERT(copy != nullptr)) {
        return false;
    }
    m_Mutex.Lock();
    m_Queue.push_back(std::move(copy));
    m_Mutex.Unlock();
    return false;
}

void BufferedEventListener::Flush()
{
    for (;;) {
        m_Mutex.Lock();
        if (m_Queue.empty()) {
            m_Mutex.Unlock();
            return;
        }
        std::shared_ptr<Event> event = std::move(m_Queue.front());
        m_Queue.pop_front();
        m_Mutex.Unlock();
        if (m_Listener != nullptr) {
            m_Listener->OnEvent(*event);
        }
    }
}

size_t BufferedEventListener::GetQueuedCount()
{
    m_Mutex.Lock();
    const size_t count = m_Queue.size();
    m_Mutex.Unlock();
    return count;
}

} // namespace zq
