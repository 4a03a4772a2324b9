// The event base's default text operations.
#include "zq/application/Event.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace zq {

quarrostl::string Event::ToString() const
{
    return quarrostl::string(typeid(*this).name());
}

void Event::WriteString(char* buffer, size_t capacity) const
{
    CopyEventText(ToString().c_str(), buffer, capacity);
}

void CopyEventText(const char* text, char* buffer, size_t capacity)
{
    if (buffer == nullptr || capacity == 0) {
        return;
    }
    const size_t length = std::min(std::strlen(text), capacity - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

} // namespace zq
