// Key events (press and release of a key code) and the per-frame update event.
#pragma once

#include "zq/application/Event.h"
#include "zq/application/KeyCode.h"

namespace zq {

// Never sent by itself: the press and release classes carry the ids.
class KeyEvent : public Event
{
public:
    KeyEvent(int32_t eventType, int32_t key) : Event(eventType), m_Key(key) {}
    int32_t GetKey() const { return m_Key; }

    // "<class>(key=<member name>)"; a value without a member prints as "(null)".
    quarrostl::string ToString() const override;
    void WriteString(char* buffer, size_t capacity) const override;

    int32_t m_Key;

protected:
    virtual const char* GetTypeName() const = 0;
};

class KeyPressEvent : public KeyEvent
{
public:
    static constexpr int32_t kEventTypeId = 5;
    explicit KeyPressEvent(int32_t key) : KeyEvent(kEventTypeId, key) {}
    explicit KeyPressEvent(KeyCode key) : KeyPressEvent(static_cast<int32_t>(key)) {}
    std::shared_ptr<Event> Clone() const override { return std::make_shared<KeyPressEvent>(*this); }

protected:
    const char* GetTypeName() const override { return "KeyPressEvent"; }
};

// Receivers test for its id; nothing on this platform creates one.
class KeyReleaseEvent : public KeyEvent
{
public:
    static constexpr int32_t kEventTypeId = 6;
    explicit KeyReleaseEvent(int32_t key) : KeyEvent(kEventTypeId, key) {}
    std::shared_ptr<Event> Clone() const override { return std::make_shared<KeyReleaseEvent>(*this); }

protected:
    const char* GetTypeName() const override { return "KeyReleaseEvent"; }
};

// The frame's time step, handed to a layer's script handlers.
class UpdateEvent : public Event
{
public:
    static constexpr int32_t kEventTypeId = 13;
    explicit UpdateEvent(int32_t milliseconds) : Event(kEventTypeId), m_Milliseconds(milliseconds) {}

    float GetTimestepSeconds() const { return static_cast<float>(m_Milliseconds) * 0.001f; }
    int32_t GetTimestepMilliseconds() const { return m_Milliseconds; }

    quarrostl::string ToString() const override;
    void WriteString(char* buffer, size_t capacity) const override;
    std::shared_ptr<Event> Clone() const override { return std::make_shared<UpdateEvent>(*this); }

    int32_t m_Milliseconds;
};

} // namespace zq
