// One parsed printf directive (flags, width, precision, length, conversion); parsed afresh each time.
#pragma once

namespace Quarro::StdC {

// Justification.
inline constexpr int kJustifyLeft = 0;  // '-'
inline constexpr int kJustifyRight = 1; // spaces before the text (default)
inline constexpr int kJustifyZero = 2;  // '0': zeros after any sign

// Sign mode.
inline constexpr int kSignNone = 1;   // only '-' for negative values (default)
inline constexpr int kSignAlways = 2; // '+'
inline constexpr int kSignSpace = 3;  // ' '

// Length modifier codes. Strings and characters reuse kLengthHH as "8-bit" and
// kLengthWide as "32-bit" once the conversion is known.
inline constexpr int kLengthNone = 0;
inline constexpr int kLengthHH = 1;
inline constexpr int kLengthH = 2;
inline constexpr int kLengthL = 4;
inline constexpr int kLengthLL = 5; // also 'q'
inline constexpr int kLengthJ = 6;
inline constexpr int kLengthZ = 7;
inline constexpr int kLengthT = 8;
inline constexpr int kLengthCapitalL = 10;
inline constexpr int kLengthWide = 11;
inline constexpr int kLengthI8 = 12;
inline constexpr int kLengthI16 = 13;
inline constexpr int kLengthI32 = 14;
inline constexpr int kLengthI64 = 15;
inline constexpr int kLengthI128 = 16;

inline constexpr int kPrecisionAbsent = 0x7fffffff;
// Widths and precisions above these make a directive invalid (strings excepted for precision).
inline constexpr int kMaxWidth = 1024;
inline constexpr int kMaxPrecision = 1024;

struct ConversionOptions
{
    int mJustification = kJustifyRight;
    int mSign = kSignNone;
    bool mAlternate = false; // '#'
    int mWidth = 0;
    int mPrecision = kPrecisionAbsent;
    int mLength = kLengthNone;
    int mConversion = 0; // the conversion character; 0 marks an invalid directive
    int mDecimalPoint = '.';
    bool mGrouping = false; // '\''
    int mGroupSeparator = ',';
};

} // namespace Quarro::StdC
