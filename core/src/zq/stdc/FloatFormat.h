// Decimal digits of doubles and their printf text, with the library's own digit and rounding rules.
//
// Digits come from plain double arithmetic (repeated division and multiplication by 10)
// and are rounded by the single next digit, half away from zero. They match a correctly
// rounded conversion for everyday values but not always for exact ties, for more than
// sixteen fraction digits or for integer parts beyond 2^46: that is intended, every
// caller of the library prints the same digits on every platform.
#pragma once

#include "zq/stdc/ConversionOptions.h"

#include <cstddef>

namespace Quarro::StdC {

// Largest precision a double conversion accepts.
inline constexpr int kMaxFloatPrecision = 1032;

struct DecimalDigits
{
    // 309 integer digits of the largest double, a rounding carry and the longest fraction.
    static constexpr int kCapacity = 1400;

    char mDigits[kCapacity];  // ASCII digits, not terminated
    int mCount = 0;           // digits held
    int mDecimalPosition = 0; // digits before the decimal point; below 0 for leading fraction zeros
    bool mNegative = false;   // false for a negative value that rounds to all zeros
};

// Integer digits followed by exactly `fractionCount` fraction digits (mDecimalPosition is the
// number of integer digits, 0 below 1). Returns false, leaving `out` unspecified, for NaN,
// infinity or a count outside 0..kMaxFloatPrecision.
bool FixedDigits(double value, int fractionCount, DecimalDigits& out);

// Exactly `count` significant digits; mDecimalPosition places the point (0 for zero).
// Returns false for NaN, infinity or a count outside 1..kMaxFloatPrecision+1.
bool SignificantDigits(double value, int count, DecimalDigits& out);

// Room FormatDouble needs for any text the printf engine asks of it.
inline constexpr size_t kFormatDoubleCapacity = 2560;

// Text of `value` for spec.mConversion 'e', 'E', 'f', 'F', 'g', 'G', 'a' or 'A', with the
// precision already defaulted by the engine (6; 1 for a zero 'g' precision). Right
// justification to the width is applied here. Writes no terminator. Returns the length, or
// -1 when the directive cannot be done (precision above kMaxFloatPrecision, another
// conversion, or text longer than `capacity`).
int FormatDouble(char* pBuffer, size_t capacity, double value, const ConversionOptions& spec);

} // namespace Quarro::StdC
