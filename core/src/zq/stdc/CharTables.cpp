// Builds the runtime library's character tables at compile time from their range rules.
#include "zq/stdc/CharTables.h"

namespace Quarro::StdC {

namespace {

using Table = std::array<uint8_t, 256>;

constexpr void Mark(Table& t, unsigned first, unsigned last, uint8_t bits)
{
    for (unsigned c = first; c <= last; ++c) {
        t[c] |= bits;
    }
}

constexpr Table MakeClassTable()
{
    Table t{};
    Mark(t, 0x00, 0x08, kCharControl);
    Mark(t, 0x0E, 0x1F, kCharControl);
    Mark(t, 0x7F, 0x9F, kCharControl);
    Mark(t, 0xAD, 0xAD, kCharControl);
    Mark(t, 0x09, 0x0D, kCharSpaceControl);
    Mark(t, 0x20, 0x20, kCharBlank);
    Mark(t, 0xA0, 0xA0, kCharBlank);
    Mark(t, 0x21, 0x2F, kCharPunct);
    Mark(t, 0x3A, 0x40, kCharPunct);
    Mark(t, 0x5B, 0x60, kCharPunct);
    Mark(t, 0x7B, 0x7E, kCharPunct);
    Mark(t, 0xA1, 0xAC, kCharPunct);
    Mark(t, 0xAE, 0xBF, kCharPunct);
    Mark(t, 0xF7, 0xF7, kCharPunct);
    Mark(t, '0', '9', kCharDigit | kCharHexDigit);
    Mark(t, 'A', 'F', kCharHexDigit);
    Mark(t, 'a', 'f', kCharHexDigit);
    Mark(t, 'a', 'z', kCharLower);
    Mark(t, 0xE0, 0xF6, kCharLower);
    Mark(t, 0xF8, 0xFF, kCharLower);
    Mark(t, 'A', 'Z', kCharUpper);
    Mark(t, 0xC0, 0xDF, kCharUpper);
    return t;
}

constexpr Table MakeCaseTable(unsigned from, int delta)
{
    Table t{};
    for (unsigned c = 0; c < 256; ++c) {
        t[c] = static_cast<uint8_t>(c >= from && c < from + 26 ? static_cast<int>(c) + delta : static_cast<int>(c));
    }
    return t;
}

constexpr Table MakeSequenceLengthTable()
{
    Table t{};
    for (unsigned c = 0x00; c <= 0x7F; ++c) {
        t[c] = 1;
    }
    for (unsigned c = 0xC2; c <= 0xDF; ++c) {
        t[c] = 2;
    }
    for (unsigned c = 0xE0; c <= 0xEF; ++c) {
        t[c] = 3;
    }
    for (unsigned c = 0xF0; c <= 0xF4; ++c) {
        t[c] = 4;
    }
    return t;
}

} // namespace

extern const Table gCharClassTable = MakeClassTable();
extern const Table gLowerCaseTable = MakeCaseTable('A', 'a' - 'A');
extern const Table gUpperCaseTable = MakeCaseTable('a', 'A' - 'a');
extern const Table gUTF8SequenceLength = MakeSequenceLengthTable();

} // namespace Quarro::StdC
