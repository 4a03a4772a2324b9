// Loading and storing integers and floats as little-endian bytes, whatever the host's byte order.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zq {

template <class T>
concept LittleEndianValue = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && sizeof(T) <= 8;

// Reads sizeof(T) bytes at `bytes`, least significant first. No alignment needed.
template <LittleEndianValue T>
constexpr T LoadLittleEndian(const uint8_t* bytes)
{
    using Bits = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    Bits bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        bits |= static_cast<Bits>(static_cast<Bits>(bytes[i]) << (8 * i));
    }
    return std::bit_cast<T>(bits);
}

// Writes sizeof(T) bytes at `bytes`, least significant first. No alignment needed.
template <LittleEndianValue T>
constexpr void StoreLittleEndian(uint8_t* bytes, T value)
{
    using Bits = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    const Bits bits = std::bit_cast<Bits>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

} // namespace zq
