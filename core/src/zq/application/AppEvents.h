// The application's life-cycle events as the layer stack receives them.
#pragma once

#include "zq/application/Event.h"

namespace zq {

class AppActivateEvent : public BaseEvent<28>
{
};

class AppDeactivateEvent : public BaseEvent<29>
{
};

class AppSuspendEvent : public BaseEvent<30>
{
};

class AppResumeEvent : public BaseEvent<31>
{
};

class AppFocusChangedEvent : public Event
{
public:
    static constexpr int32_t kEventTypeId = 32;
    explicit AppFocusChangedEvent(bool hasFocus) : Event(kEventTypeId), m_HasFocus(hasFocus) {}

    bool GetHasFocus() const { return m_HasFocus; }
    std::shared_ptr<Event> Clone() const override { return std::make_shared<AppFocusChangedEvent>(*this); }

    bool m_HasFocus;
};

// Its id is reserved; nothing sends it.
class AppStorageWritePermissionResponseEvent : public BaseEvent<33>
{
};

} // namespace zq
