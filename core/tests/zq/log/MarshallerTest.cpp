// Tests of the text writer: cutting at the fixed buffer's end, indentation, padding, numbers, floats and vectors.
#include "zq/log/Marshaller.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// A fixed buffer with guard bytes behind its capacity, to catch stores past the end.
template <size_t Capacity>
struct GuardedBuffer
{
    char mBytes[Capacity + 8];
    zq::FormatBuffer mWriter;

    GuardedBuffer() : mWriter((std::memset(mBytes, '#', sizeof(mBytes)), mBytes), Capacity) {}
    bool GuardsIntact() const
    {
        for (size_t i = Capacity; i < sizeof(mBytes); ++i) {
            if (mBytes[i] != '#') {
                return false;
            }
        }
        return true;
    }
};

TEST(Marshaller, WriteThatDoesNotFitIsCutAndMarked)
{
    GuardedBuffer<16> b;
    EXPECT_TRUE(b.mWriter.Write("abcdefghijklmnopqrst", 20));
    EXPECT_STREQ(b.mBytes, "abcdefg<...>\n");
    EXPECT_EQ(b.mWriter.Length(), 13u);
    EXPECT_TRUE(b.GuardsIntact());

    // 2 characters of room left: too little to cut, nothing is written.
    EXPECT_FALSE(b.mWriter.Write("xyz", 3));
    EXPECT_EQ(b.mWriter.Length(), 13u);
    EXPECT_TRUE(b.mWriter.Write("xy", 2));
    EXPECT_STREQ(b.mBytes, "abcdefg<...>\nxy");
    b.mWriter.Append('z'); // the buffer is full now: the character is not stored
    EXPECT_EQ(b.mWriter.Length(), 15u);
    EXPECT_STREQ(b.mBytes, "abcdefg<...>\nxy");
    EXPECT_TRUE(b.GuardsIntact());

    b.mWriter.Clear();
    EXPECT_STREQ(b.mBytes, "");
    b.mWriter.Append("again");
    EXPECT_STREQ(b.mBytes, "again");
}

TEST(Marshaller, SevenCharactersOfRoomHoldOnlyTheMarker)
{
    GuardedBuffer<8> b;
    EXPECT_TRUE(b.mWriter.Write("0123456789", 10));
    EXPECT_STREQ(b.mBytes, "<...>\n");
    EXPECT_TRUE(b.GuardsIntact());

    GuardedBuffer<8> indented;
    indented.mWriter.SetIndentation("    ");
    EXPECT_TRUE(indented.mWriter.Write("0123456789", 10));
    EXPECT_STREQ(indented.mBytes, "<...>\n");
    EXPECT_TRUE(indented.GuardsIntact());
}

TEST(Marshaller, CutWritesNeverPassTheCapacity)
{
    // Width, indentation and long texts together must still stay inside the buffer.
    GuardedBuffer<32> b;
    b.mWriter.SetIndentation("        ");
    b.mWriter.SetWidth(100);
    b.mWriter.SetAlignment(zq::log::Marshaller::kAlignRight);
    EXPECT_TRUE(b.mWriter.Write("0123456789012345678901234567890123456789", 40));
    EXPECT_LE(b.mWriter.Length(), 31u);
    EXPECT_EQ(std::strlen(b.mBytes), b.mWriter.Length());
    EXPECT_EQ(std::string(b.mBytes), "        012345678901234<...>\n");
    EXPECT_TRUE(b.GuardsIntact());
    for (int i = 0; i < 20; ++i) {
        b.mWriter.Append("more text");
    }
    EXPECT_EQ(std::strlen(b.mBytes), b.mWriter.Length());
    EXPECT_TRUE(b.GuardsIntact());
}

TEST(Marshaller, IndentationStartsEveryLine)
{
    quarrostl::string out;
    zq::log::StringMarshaller m(out);
    m.SetIndentation("  ");
    m << "a"
      << "\n"
      << "b";
    EXPECT_EQ(out, "  a\n  b");

    // A string sink continues the target's existing line.
    quarrostl::string existing = "head";
    zq::log::StringMarshaller tail(existing);
    tail.SetIndentation("  ");
    tail.Append("er");
    EXPECT_EQ(existing, "header");
    EXPECT_EQ(tail.GetCount(), 2u);
}

TEST(Marshaller, WidthAppliesToTheNextWriteOnly)
{
    quarrostl::string out;
    zq::log::StringMarshaller m(out);
    m.SetWidth(5);
    m.SetAlignment(zq::log::Marshaller::kAlignRight);
    m.SetFill('0');
    m.Append(42);
    m.Append(7);
    EXPECT_EQ(out, "000427");

    out.clear();
    m.SetAlignment(zq::log::Marshaller::kAlignLeft);
    m.SetFill('.');
    m.SetWidth(4);
    m << "ab"
      << "|";
    EXPECT_EQ(out, "ab..|");

    out.clear();
    m.SetAlignment(2); // any other alignment does not pad
    m.SetWidth(4);
    m << "ab";
    EXPECT_EQ(out, "ab");
}

TEST(Marshaller, IntegersInDecimalAndHexadecimal)
{
    quarrostl::string out;
    zq::log::StringMarshaller m(out);
    struct Case
    {
        bool mHex;
        int mValue;
        const char* mText;
    };
    const Case cases[] = {
        {false, 0, "0"},
        {false, -42, "-42"},
        {false, INT_MIN, "-2147483648"},
        {false, INT_MAX, "2147483647"},
        {true, 255, "0x000000ff"},
        {true, -1, "0x-0000001"},
        {true, INT_MIN, "0x-80000000"},
    };
    for (const Case& c : cases) {
        out.clear();
        m.SetHex(c.mHex);
        m.Append(c.mValue);
        EXPECT_EQ(out, c.mText) << c.mValue;
        EXPECT_FALSE(m.GetHex());
    }

    out.clear();
    m.SetHex();
    m.Append(255u);
    m.Append(' ');
    m.Append(255u); // the flag was cleared by the first write
    m.Append(' ');
    m.Append(4294967295u);
    EXPECT_EQ(out, "0x000000ff 255 4294967295");

    out.clear();
    m.AppendAddress(0x1000);
    m.Append(' ');
    m.AppendAddress(0xFEDCBA9876543210ull);
    EXPECT_EQ(out, "0x0000000000001000 0xfedcba9876543210");
}

TEST(Marshaller, FloatsAreSourceLiterals)
{
    quarrostl::string out;
    zq::log::StringMarshaller m(out);
    struct Case
    {
        float mValue;
        const char* mText;
    };
    const Case cases[] = {
        {1.5f, "1.5f"},     {2.0f, "2.f"},      {0.0f, "0.f"},
        {-0.5f, "-0.5f"},   {0.125f, "0.125f"}, {1.23456f, "1.2346f"},
        {-0.00001f, "0.f"}, {100.0f, "100.f"},  {16777216.0f, "16777216.f"},
        {0.1f, "0.1f"},
    };
    for (const Case& c : cases) {
        out.clear();
        m.Append(c.mValue);
        EXPECT_EQ(out, c.mText) << c.mValue;
    }

    // Texts longer than the conversion's 31 characters write nothing.
    for (float value : {1e32f, -std::numeric_limits<float>::max()}) {
        out.clear();
        m.Append(value);
        EXPECT_EQ(out, "") << value;
    }
    // Values that are not finite keep the conversion's words.
    out.clear();
    m << std::numeric_limits<float>::infinity() << ' ' << -std::numeric_limits<float>::infinity() << ' '
      << std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(out, "inf.f -inf.f nan.f");
}

TEST(Marshaller, VectorsListTheirComponents)
{
    quarrostl::string out;
    zq::log::StringMarshaller m(out);
    m.Append(zq::math::Vector2(1.5f, 2.0f));
    EXPECT_EQ(out, "{x=1.5f, y=2.f}");
    out.clear();
    m.Append(zq::math::Vector3(1.0f, -2.25f, 0.5f));
    EXPECT_EQ(out, "{x=1.f, y=-2.25f, z=0.5f}");
    out.clear();
    m.Append(zq::math::Vector4(0.0f, 1.0f, 2.0f, 3.5f));
    EXPECT_EQ(out, "{x=0.f, y=1.f, z=2.f, w=3.5f}");
}

TEST(Marshaller, StringsBoolsAndCharacters)
{
    char bytes[64];
    zq::FormatBuffer b(bytes, sizeof(bytes));
    b.Append(static_cast<const char*>(nullptr)).Append(' ').Append(true).Append(' ').Append(false);
    EXPECT_STREQ(bytes, "(null) true false");
    EXPECT_EQ(b.Length(), 17u);
}

TEST(Marshaller, FillLinePadsToTheColumnAndEndsTheLine)
{
    quarrostl::string out;
    zq::log::StringMarshaller m(out);
    m.FillLine(10, '-');
    EXPECT_EQ(out, "---------\n");
    m.Append("abc").FillLine(10, '.');
    EXPECT_EQ(out, "---------\nabc......\n");
    m.Append("longer than ten").FillLine(10, '.');
    EXPECT_EQ(out, "---------\nabc......\nlonger than ten\n");

    // On an empty line the indentation comes first and counts toward the column.
    out.clear();
    m.SetIndentation("  ");
    m.FillLine(5, '=');
    EXPECT_EQ(out, "  ==\n");
}

TEST(Marshaller, AppendFormatHandlesLongResults)
{
    quarrostl::string out;
    zq::log::StringMarshaller m(out);
    m.AppendFormat("%d-%s", 12, "ab");
    EXPECT_EQ(out, "12-ab");

    out.clear();
    const std::string longText(5000, 'z');
    m.AppendFormat("<%s>", longText.c_str());
    EXPECT_EQ(std::string_view(out), "<" + longText + ">");
}

} // namespace
