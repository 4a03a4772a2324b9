// The runtime library's number and text conversions outside printf: integers to text, text to integers,
// doubles to short fixed or exponent text.
#pragma once

#include <cstdint>

namespace Quarro::StdC {

// ---------------------------------------------------------------------------------------------------
// Integers to text. Each writes a terminated text into output and returns output (null for a null output).
// Base 10 writes a '-' for negative signed values; other bases (2 to 36, lower-case letters) show the
// bits unsigned, so I32ToString(-1, out, 16) gives "ffffffff". Another base writes an empty text.
// output must hold the longest result: 33 units for 32-bit values, 65 for 64-bit ones (base 2, with
// terminator); 12 and 21 in base 10.

char* I32ToString(int32_t value, char* output, int base);
char32_t* I32ToString(int32_t value, char32_t* output, int base);
char* U32ToString(uint32_t value, char* output, int base);
char* I64ToString(int64_t value, char* output, int base);
char32_t* I64ToString(int64_t value, char32_t* output, int base);
char* U64ToString(uint64_t value, char* output, int base);

// Number of decimal digits of value (1 for 0).
int DecimalDigitCount(uint64_t value);

// ---------------------------------------------------------------------------------------------------
// Text to integers. White space and a sign may lead; base 0 detects "0x" (16) and a leading '0' (8),
// base 16 skips a "0x" prefix. *end (when end is given) receives the first character after the digits,
// or text itself when there was no digit, or for a base of 1 or above 36. Overflow sets errno to ERANGE
// (never cleared) and clamps; nothing else is reported.

// Signed mode clamps to the int64 range; unsigned mode gives 2^64 - 1 on overflow and negates a '-'
// value modulo 2^64 (the result is then the bits of the uint64).
int64_t StrtoInt64Core(const char* text, const char** end, int base, bool isUnsigned);
int64_t StrtoInt64Core(const char32_t* text, const char32_t** end, int base, bool isUnsigned);

// Clamps to -2147483648..2147483647.
int32_t StrtoI32(const char* text, const char** end, int base);
int32_t StrtoI32(const char32_t* text, const char32_t** end, int base);
// 2^32 or more, negative texts included, gives 0xFFFFFFFF and ERANGE.
uint32_t StrtoU32(const char* text, const char** end, int base);
uint64_t StrtoU64(const char* text, const char** end, int base);

// ---------------------------------------------------------------------------------------------------
// Doubles to text. The fixed text of value with at most precision fraction digits, trailing zeros and
// a bare point left out, and "0" before the point of a magnitude below 1 ("1.5", "2", "0.125"). With
// exponentAllowed, a value whose decimal exponent e is at least precision or below -4 is written as
// its mantissa and "e+N" / "e-N" ("1.2346e+5", "1e-5"). Digits round half away from zero as the
// printf engine's fixed digits do. Non-finite values give "nan", "inf" and "-inf".
// capacity counts units including the terminator. Returns output, or null when capacity is 0 or less
// (nothing written) or the text does not fit: output then holds its first capacity - 1 units, without
// trailing fraction zeros, terminated.
char* DoubleToString(char* output, int capacity, int precision, bool exponentAllowed, double value);
char32_t* DoubleToString(char32_t* output, int capacity, int precision, bool exponentAllowed, double value);

} // namespace Quarro::StdC
