// Lower-case hexadecimal text of bytes, for openssl's command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ferro_test {

inline std::string hexText(const uint8_t* bytes, size_t size)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

} // namespace ferro_test
