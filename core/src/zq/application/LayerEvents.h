// The events the layer stack sends its layers: expose, unexpose, insert, remove, resize and stack changed.
#pragma once

#include "zq/application/Event.h"

namespace zq {

class LayerExposeEvent : public BaseEvent<7>
{
};

class LayerUnexposeEvent : public BaseEvent<8>
{
};

class LayerInsertEvent : public BaseEvent<9>
{
};

class LayerRemoveEvent : public BaseEvent<10>
{
};

class LayerResizeEvent : public Event
{
public:
    static constexpr int32_t kEventTypeId = 11;
    LayerResizeEvent(int32_t width, int32_t height) : Event(kEventTypeId), m_Width(width), m_Height(height) {}

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    std::shared_ptr<Event> Clone() const override { return std::make_shared<LayerResizeEvent>(*this); }

    int32_t m_Width;
    int32_t m_Height;
};

class LayerStackChangedEvent : public BaseEvent<12>
{
};

} // namespace zq
