// The SDK's small counted reference to platform objects. The count is atomic, so copies may be
// made and released on different threads (the object itself is not made thread-safe by this).
#pragma once

#include <atomic>
#include <cstdint>

namespace Quarro::Ferro {

template <typename T>
class SharedPointer
{
public:
    using Deleter = void (*)(T*);

    SharedPointer() : SharedPointer(nullptr, nullptr) {}
    SharedPointer(T* data, Deleter deleter) : m_data(data), m_count(new std::atomic<uint64_t>(1)), m_deleter(deleter) {}
    SharedPointer(const SharedPointer& other) : m_data(other.m_data), m_count(other.m_count), m_deleter(other.m_deleter)
    {
        m_count->fetch_add(1, std::memory_order_relaxed);
    }
    SharedPointer& operator=(const SharedPointer& other)
    {
        if (this != &other) {
            other.m_count->fetch_add(1, std::memory_order_relaxed);
            release();
            m_data = other.m_data;
            m_count = other.m_count;
            m_deleter = other.m_deleter;
        }
        return *this;
    }
    ~SharedPointer() { release(); }

    T* get() const { return m_data; }
    T* operator->() const { return m_data; }
    T& operator*() const { return *m_data; }
    uint64_t useCount() const { return m_count->load(std::memory_order_acquire); }

private:
    void release()
    {
        if (m_count->fetch_sub(1, std::memory_order_acq_rel) == 1) {
            if (m_deleter) {
                m_deleter(m_data);
            }
            delete m_count;
        }
    }

    T* m_data;
    std::atomic<uint64_t>* m_count;
    Deleter m_deleter;
};

} // namespace Quarro::Ferro
