// The engine's event base: events named by an event-type id, cloned for later delivery, and their listeners.
#pragma once

#include "zq/stdc/basic_string.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Event-type ids are unique across the whole system; receivers dispatch on them and never ask the
// run-time type information. Ids in use: pointer 1-4, key 5-6, layer 7-12, update 13, text input
// 20, application 28-33, game controllers 47-52.
//
// Each event class of the application registers a reflected type under its plain class name
// (base "Event", itself based on "Value") carrying its id, through the static registration list.
// The classes do not derive zq::reflect::Value, so they have no GetType; the id is the class's
// kEventTypeId.

namespace zq {

class Event
{
public:
    explicit Event(int32_t eventType) : m_EventType(eventType) {}
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;
    virtual ~Event() = default;

    int32_t GetEventType() const { return m_EventType; }

    // Text naming the event; by default the class name as the compiler spells it.
    virtual quarrostl::string ToString() const;

    // A copy owned by a shared pointer, or empty when the class cannot be copied.
    virtual std::shared_ptr<Event> Clone() const { return {}; }

    // The text of ToString into buffer, cut to capacity - 1 characters and always terminated
    // (capacity 0 writes nothing).
    virtual void WriteString(char* buffer, size_t capacity) const;

    int32_t m_EventType;
};

// The id of event class T.
template <class T>
constexpr int32_t GetEventType()
{
    return T::kEventTypeId;
}

// Events of other subsystems that take their id as a template argument.
template <int32_t Id>
class BaseEvent : public Event
{
public:
    static constexpr int32_t kEventTypeId = Id;
    BaseEvent() : Event(Id) {}
};

// Receives events; true means handled, so the sender offers the event no further.
class IEventListener
{
public:
    virtual ~IEventListener() = default;
    virtual bool OnEvent(const Event& event) = 0;
};

// Writes text into buffer the way WriteString does.
void CopyEventText(const char* text, char* buffer, size_t capacity);

} // namespace zq
