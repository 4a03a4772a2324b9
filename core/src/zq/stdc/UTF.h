// Conversion between UTF-8, 16-bit (UCS-2) and 32-bit text.
#pragma once

#include <cstddef>

namespace Quarro::StdC {

// The four converters share one form: (dest, src, capacity of dest in units, length of
// src in units). A zero unit in src also ends the conversion, so SIZE_MAX converts a
// terminated string. At most capacity-1 units are stored and a terminator always follows
// them when dest is given with a capacity above 0; a null dest or a capacity of 0 only
// measures. The result is the number of units the whole conversion produces (without the
// terminator), whether it fitted or not. Stateless; any thread.

// Returns -1 for malformed UTF-8 (a byte that cannot lead a sequence, a sequence cut
// short by the end of src or a bad continuation byte); dest then ends at that point.
// An overlong form or a value of 0x110000 or more silently ends the conversion there.
// Surrogate code points are passed through. The 16-bit form keeps the low 16 bits of
// code points above 0xFFFF.
int UTF8ToUTF16(char16_t* dest, const char* src, size_t capacity, size_t srcLength);
int UTF8ToUTF32(char32_t* dest, const char* src, size_t capacity, size_t srcLength);

// 16-bit units are single characters (no surrogate pairs). 32-bit units of 0x200000 or
// more become U+FFFD. A sequence is written whole or not at all; once one does not fit,
// nothing after it is written.
int UTF16ToUTF8(char* dest, const char16_t* src, size_t capacity, size_t srcLength);
int UTF32ToUTF8(char* dest, const char32_t* src, size_t capacity, size_t srcLength);

// Decodes the first sequence of s without validation, truncated to 16 bits; next, when
// given, receives the position after it. A terminator inside the sequence ends it early
// (missing bytes count as 0) and next then points at that terminator.
char16_t DecodeUTF8Char(const char* s, const char** next = nullptr);

// Writes the UTF-8 sequence of one value below 0x200000 at out (room for 4 bytes, no
// terminator) and returns its length, 1 to 4. Refusing larger values is the caller's choice.
int EncodeUTF8Char(char32_t c, char* out);

// Bytes one 16-bit unit needs in UTF-8: 1, 2 or 3.
int UTF8CharSize(char16_t c);

// Characters in a terminated UTF-8 string: every byte that is not 0x80-0xBF.
size_t UTF8CharCount(const char* s);

} // namespace Quarro::StdC
