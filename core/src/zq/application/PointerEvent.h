// Pointer events: a finger's press, move, release and cancel in display pixels.
#pragma once

#include "zq/application/Event.h"

namespace zq {

// Never sent by itself: the four classes below carry the ids.
class PointerEvent : public Event
{
public:
    PointerEvent(int32_t eventType, float x, float y, int32_t pointer)
        : Event(eventType), m_X(x), m_Y(y), m_Pointer(pointer)
    {}

    // Positions rounded half away from zero.
    int32_t GetX() const { return Round(m_X); }
    int32_t GetY() const { return Round(m_Y); }
    float GetFloatX() const { return m_X; }
    float GetFloatY() const { return m_Y; }
    int32_t GetPointer() const { return m_Pointer; }

    quarrostl::string ToString() const override;
    void WriteString(char* buffer, size_t capacity) const override;

    static int32_t Round(float value) { return static_cast<int32_t>(value < 0.0f ? value - 0.5f : value + 0.5f); }

    float m_X;
    float m_Y;
    int32_t m_Pointer;
};

template <class Self, int32_t Id>
class PointerEventOf : public PointerEvent
{
public:
    static constexpr int32_t kEventTypeId = Id;
    PointerEventOf(float x, float y, int32_t pointer) : PointerEvent(Id, x, y, pointer) {}
    std::shared_ptr<Event> Clone() const override { return std::make_shared<Self>(static_cast<const Self&>(*this)); }
};

class PointerPressEvent : public PointerEventOf<PointerPressEvent, 1>
{
public:
    using PointerEventOf::PointerEventOf;
};

class PointerMoveEvent : public PointerEventOf<PointerMoveEvent, 2>
{
public:
    using PointerEventOf::PointerEventOf;
};

class PointerReleaseEvent : public PointerEventOf<PointerReleaseEvent, 3>
{
public:
    using PointerEventOf::PointerEventOf;
};

class PointerCancelEvent : public PointerEventOf<PointerCancelEvent, 4>
{
public:
    using PointerEventOf::PointerEventOf;
};

} // namespace zq
