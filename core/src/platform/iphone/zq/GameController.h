// Game-controller events and the controller service, which on this platform never reports a controller.
#pragma once

#include "zq/application/Event.h"

#include <cstdint>
#include <memory>

namespace zq {

class GameControllerWirelessDiscoveryFinishedEvent : public Event
{
public:
    static constexpr int32_t kEventTypeId = 47;
    GameControllerWirelessDiscoveryFinishedEvent() : Event(kEventTypeId) {}
    std::shared_ptr<Event> Clone() const override
    {
        return std::make_shared<GameControllerWirelessDiscoveryFinishedEvent>(*this);
    }
};

// Never sent by itself: the connection, button and motion classes carry the ids.
class GameControllerEvent : public Event
{
public:
    GameControllerEvent(int32_t eventType, uint32_t controllerIndex)
        : Event(eventType), controllerIndex(controllerIndex)
    {}
    uint32_t GetControllerIndex() const { return controllerIndex; }

    uint32_t controllerIndex;
};

class GameControllerConnectedEvent : public GameControllerEvent
{
public:
    static constexpr int32_t kEventTypeId = 48;
    explicit GameControllerConnectedEvent(uint32_t controllerIndex = 0)
        : GameControllerEvent(kEventTypeId, controllerIndex)
    {}
    std::shared_ptr<Event> Clone() const override { return std::make_shared<GameControllerConnectedEvent>(*this); }
};

class GameControllerDisconnectedEvent : public GameControllerEvent
{
public:
    static constexpr int32_t kEventTypeId = 49;
    explicit GameControllerDisconnectedEvent(uint32_t controllerIndex = 0)
        : GameControllerEvent(kEventTypeId, controllerIndex)
    {}
    std::shared_ptr<Event> Clone() const override { return std::make_shared<GameControllerDisconnectedEvent>(*this); }
};

// Button values are single bits.
class GameControllerButtonEvent : public GameControllerEvent
{
public:
    GameControllerButtonEvent(int32_t eventType, uint32_t controllerIndex, uint32_t button)
        : GameControllerEvent(eventType, controllerIndex), button(button)
    {}
    uint32_t GetButton() const { return button; }

    uint32_t button;
};

class GameControllerButtonPressEvent : public GameControllerButtonEvent
{
public:
    static constexpr int32_t kEventTypeId = 50;
    GameControllerButtonPressEvent(uint32_t controllerIndex = 0, uint32_t button = 0)
        : GameControllerButtonEvent(kEventTypeId, controllerIndex, button)
    {}
    std::shared_ptr<Event> Clone() const override { return std::make_shared<GameControllerButtonPressEvent>(*this); }
};

class GameControllerButtonReleaseEvent : public GameControllerButtonEvent
{
public:
    static constexpr int32_t kEventTypeId = 51;
    GameControllerButtonReleaseEvent(uint32_t controllerIndex = 0, uint32_t button = 0)
        : GameControllerButtonEvent(kEventTypeId, controllerIndex, button)
    {}
    std::shared_ptr<Event> Clone() const override { return std::make_shared<GameControllerButtonReleaseEvent>(*this); }
};

// Nothing here produces motion, so its data has no layout yet.
class GameControllerMotionEvent : public GameControllerEvent
{
public:
    static constexpr int32_t kEventTypeId = 52;
    explicit GameControllerMotionEvent(uint32_t controllerIndex = 0)
        : GameControllerEvent(kEventTypeId, controllerIndex)
    {}
    std::shared_ptr<Event> Clone() const override { return std::make_shared<GameControllerMotionEvent>(*this); }
};

// What consumers read from a controller. None exists on this platform.
class GameController
{
public:
    virtual ~GameController() = default;
    virtual bool IsUsable() const = 0;
};

// Consumers (the dual-stick camera, scripts) are written against this and carry on without
// controller input when GetController gives none.
namespace GameControllerManager {

// Start-up probe for the platform's controller framework; the answer changes nothing.
void Init();
// Whether the last Init found the framework's controller class (never on this platform).
bool WasControllerClassFound();
// The active controller: always none here.
GameController* GetController();
// Controller events would go to listener; none are ever raised here.
void AddListener(IEventListener* listener);

} // namespace GameControllerManager

} // namespace zq
