// The key and update events' text.
#include "zq/application/KeyEvent.h"

#include "zq/Format.h"

#include <cstdio>

namespace zq {

namespace {

const char* KeyName(int32_t key)
{
    const char* name = GetKeyCodeName(key);
    return name != nullptr ? name : "(null)";
}

} // namespace

quarrostl::string KeyEvent::ToString() const
{
    return Format("{0}(key={1})", GetTypeName(), KeyName(m_Key));
}

void KeyEvent::WriteString(char* buffer, size_t capacity) const
{
    if (buffer != nullptr && capacity != 0) {
        std::snprintf(buffer, capacity, "%s(key=%s)", GetTypeName(), KeyName(m_Key));
    }
}

quarrostl::string UpdateEvent::ToString() const
{
    return Format("UpdateEvent(type={0}, milliseconds={1})", m_EventType, m_Milliseconds);
}

void UpdateEvent::WriteString(char* buffer, size_t capacity) const
{
    if (buffer != nullptr && capacity != 0) {
        std::snprintf(buffer, capacity, "UpdateEvent(type=%d, milliseconds=%d)", m_EventType, m_Milliseconds);
    }
}

} // namespace zq
