// The pointer events' text.
#include "zq/application/PointerEvent.h"

#include "zq/Format.h"

#include <cstdio>

namespace zq {

quarrostl::string PointerEvent::ToString() const
{
    return Format("PointerEvent(type={0}, x={1}, y={2}, pointer={3})", m_EventType, GetX(), GetY(), m_Pointer);
}

void PointerEvent::WriteString(char* buffer, size_t capacity) const
{
    if (buffer != nullptr && capacity != 0) {
        std::snprintf(buffer, capacity, "PointerEvent(type=%d, x=%d, y=%d, pointer=%d)", m_EventType, GetX(), GetY(),
                      m_Pointer);
    }
}

} // namespace zq
