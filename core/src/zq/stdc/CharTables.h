// The runtime library's character tables: byte classes, ASCII case folding and UTF-8 lead bytes.
#pragma once

#include <array>
#include <cstdint>

namespace Quarro::StdC {

// Bits of the character class table. A byte may carry several (a hex letter is
// kCharHexDigit | kCharUpper, a hex digit kCharHexDigit | kCharDigit).
enum CharClass : uint8_t
{
    kCharControl = 0x01,
    kCharSpaceControl = 0x02, // tab, line feed, vertical tab, form feed, carriage return
    kCharBlank = 0x04,        // space and no-break space
    kCharPunct = 0x08,
    kCharDigit = 0x10,
    kCharHexDigit = 0x20,
    kCharLower = 0x40,
    kCharUpper = 0x80,
};

// Indexed by the unsigned byte value. Bytes 0x80-0xFF are classified as Latin-1.
extern const std::array<uint8_t, 256> gCharClassTable;
// Fold 'A'-'Z' / 'a'-'z' only; every other byte maps to itself.
extern const std::array<uint8_t, 256> gLowerCaseTable;
extern const std::array<uint8_t, 256> gUpperCaseTable;
// Length of the UTF-8 sequence a lead byte starts, 0 when the byte cannot lead one.
extern const std::array<uint8_t, 256> gUTF8SequenceLength;

inline uint8_t GetCharClass(char c)
{
    return gCharClassTable[static_cast<uint8_t>(c)];
}
// White space everywhere in the library: the space controls and the blanks.
inline bool IsSpace(char c)
{
    return (GetCharClass(c) & (kCharSpaceControl | kCharBlank)) != 0;
}
inline bool IsDigit(char c)
{
    return (GetCharClass(c) & kCharDigit) != 0;
}
inline bool IsHexDigit(char c)
{
    return (GetCharClass(c) & kCharHexDigit) != 0;
}
inline bool IsAlpha(char c)
{
    return (GetCharClass(c) & (kCharLower | kCharUpper)) != 0;
}
inline bool IsAlnum(char c)
{
    return (GetCharClass(c) & (kCharLower | kCharUpper | kCharDigit)) != 0;
}
inline bool IsLower(char c)
{
    return (GetCharClass(c) & kCharLower) != 0;
}
inline bool IsUpper(char c)
{
    return (GetCharClass(c) & kCharUpper) != 0;
}
inline bool IsPunct(char c)
{
    return (GetCharClass(c) & kCharPunct) != 0;
}
inline bool IsControl(char c)
{
    return (GetCharClass(c) & (kCharControl | kCharSpaceControl)) != 0;
}

inline char ToLower(char c)
{
    return static_cast<char>(gLowerCaseTable[static_cast<uint8_t>(c)]);
}
inline char ToUpper(char c)
{
    return static_cast<char>(gUpperCaseTable[static_cast<uint8_t>(c)]);
}
// 32-bit units: only units up to 255 go through the tables.
inline char32_t ToLower(char32_t c)
{
    return c <= 0xFF ? static_cast<char32_t>(gLowerCaseTable[c]) : c;
}
inline char32_t ToUpper(char32_t c)
{
    return c <= 0xFF ? static_cast<char32_t>(gUpperCaseTable[c]) : c;
}

} // namespace Quarro::StdC
