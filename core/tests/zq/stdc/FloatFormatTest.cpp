// The library's own decimal digits of doubles: rounding by one digit, carries, signs and limits.
#include "zq/stdc/FloatFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace Quarro::StdC;

struct Digits
{
    std::string mText;
    int mPosition;
    bool mNegative;

    bool operator==(const Digits&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Digits& d)
{
    return os << '"' << d.mText << "\" at " << d.mPosition << (d.mNegative ? " negative" : "");
}

Digits Fixed(double value, int fractionCount)
{
    DecimalDigits digits;
    EXPECT_TRUE(FixedDigits(value, fractionCount, digits));
    return {std::string(digits.mDigits, static_cast<size_t>(digits.mCount)), digits.mDecimalPosition, digits.mNegative};
}

Digits Significant(double value, int count)
{
    DecimalDigits digits;
    EXPECT_TRUE(SignificantDigits(value, count, digits));
    return {std::string(digits.mDigits, static_cast<size_t>(digits.mCount)), digits.mDecimalPosition, digits.mNegative};
}

TEST(FloatFormat, FixedDigits)
{
    EXPECT_EQ(Fixed(1234.5678, 2), (Digits{"123457", 4, false}));
    EXPECT_EQ(Fixed(-2.5, 0), (Digits{"3", 1, true}));
    // A carry out of the first digit adds an integer digit.
    EXPECT_EQ(Fixed(9.96, 1), (Digits{"100", 2, false}));
    EXPECT_EQ(Fixed(0.96, 1), (Digits{"10", 1, false}));
    EXPECT_EQ(Fixed(0.7, 0), (Digits{"1", 1, false}));
    // Below 1 there are no integer digits; all-zero negatives lose their sign.
    EXPECT_EQ(Fixed(0.25, 3), (Digits{"250", 0, false}));
    EXPECT_EQ(Fixed(-0.004, 2), (Digits{"00", 0, false}));
    EXPECT_EQ(Fixed(-0.0, 1), (Digits{"0", 0, false}));
    EXPECT_EQ(Fixed(-0.006, 2), (Digits{"01", 0, true}));
    // Sixteen fraction digits at most; the rest are zeros.
    EXPECT_EQ(Fixed(0.1, 20), (Digits{"10000000000000000000", 0, false}));
    EXPECT_EQ(Fixed(1e300, 0).mText.size(), 301u);
}

TEST(FloatFormat, SignificantDigits)
{
    // More integer digits than asked for: rounded by the next integer digit alone.
    EXPECT_EQ(Significant(1250.0, 2), (Digits{"13", 4, false}));
    EXPECT_EQ(Significant(1249.9, 2), (Digits{"12", 4, false}));
    EXPECT_EQ(Significant(999.9, 2), (Digits{"10", 4, false}));
    EXPECT_EQ(Significant(-12.7, 2), (Digits{"13", 2, true}));
    // Leading zeros below 1 lower the position.
    EXPECT_EQ(Significant(0.000123456, 3), (Digits{"123", -3, false}));
    EXPECT_EQ(Significant(0.0999, 2), (Digits{"10", 0, false}));
    EXPECT_EQ(Significant(0.5, 4), (Digits{"5000", 0, false}));
    EXPECT_EQ(Significant(-0.0, 3), (Digits{"000", 0, false}));
    EXPECT_EQ(Significant(std::numeric_limits<double>::denorm_min(), 3), (Digits{"494", -323, false}));
    EXPECT_EQ(Significant(1e300, 4), (Digits{"1000", 301, false}));
}

TEST(FloatFormat, RejectsWhatItCannotConvert)
{
    DecimalDigits digits;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(FixedDigits(inf, 2, digits));
    EXPECT_FALSE(FixedDigits(std::numeric_limits<double>::quiet_NaN(), 2, digits));
    EXPECT_FALSE(FixedDigits(1.0, -1, digits));
    EXPECT_FALSE(FixedDigits(1.0, kMaxFloatPrecision + 1, digits));
    EXPECT_TRUE(FixedDigits(-1.7976931348623157e308, kMaxFloatPrecision, digits));
    EXPECT_EQ(digits.mCount, 309 + kMaxFloatPrecision);
    EXPECT_FALSE(SignificantDigits(-inf, 3, digits));
    EXPECT_FALSE(SignificantDigits(1.0, 0, digits));
    EXPECT_TRUE(SignificantDigits(1.0, kMaxFloatPrecision + 1, digits));

    // FormatDouble never writes past its capacity: text that does not fit is refused.
    char small[8] = "#######";
    ConversionOptions spec;
    spec.mConversion = 'f';
    spec.mPrecision = 6;
    EXPECT_EQ(FormatDouble(small, 4, 1234.5, spec), -1);
    EXPECT_EQ(std::string(small + 4), "###");
    EXPECT_EQ(FormatDouble(small, 7, 1.5, spec), -1);
    EXPECT_EQ(FormatDouble(small, 8, 1.5, spec), 8);
    spec.mPrecision = kMaxFloatPrecision + 1;
    EXPECT_EQ(FormatDouble(small, sizeof small, 1.5, spec), -1);
    spec.mPrecision = 2;
    spec.mConversion = 'd';
    EXPECT_EQ(FormatDouble(small, sizeof small, 1.5, spec), -1);
}

} // namespace
