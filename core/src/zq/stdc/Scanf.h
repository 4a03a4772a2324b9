// The runtime library's scanf engine: reads text through a reader callback and stores values per a format.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace Quarro::StdC {

// Operations a reader callback is called with, as (operation, character, context).
enum ReaderOperation : int
{
    kReaderBegin = 0,    // character 1; start of a scan
    kReaderEnd = 1,      // end of a scan
    kReaderGet = 2,      // returns the next byte value, or -1 at the end of the input
    kReaderGiveBack = 3, // returns the given character (-1 included) to the input
    kReaderAtEnd = 4,    // non-zero when the input has ended
    kReaderError = 5,    // non-zero when the input failed
};

using ReaderCallback = int (*)(int operation, int character, void* context);

// Reads a zero-terminated string; the end flag is set by a get at the terminator and cleared by
// giving that end back, so the end can be "ungot" like any character.
struct StringReaderContext
{
    const char* mpPosition = nullptr;
    bool mEnd = false;
};
int StringReader(int operation, int character, void* context);

// A reader with the running count of characters consumed (for %n). Giving back -1 (the end)
// does not change the count.
class ScanInput
{
public:
    ScanInput(ReaderCallback reader, void* context)
        : mReader(reader), mpContext(context),
          mpString(reader == &StringReader ? static_cast<StringReaderContext*>(context) : nullptr)
    {}

    int Get();
    void GiveBack(int character);
    bool AtEnd() const { return mpString ? mpString->mEnd : mReader(kReaderAtEnd, 0, mpContext) != 0; }
    bool Failed() const { return !mpString && mReader(kReaderError, 0, mpContext) != 0; }
    int Consumed() const { return mConsumed; }

private:
    ReaderCallback mReader;
    void* mpContext;
    // The string reader's context when that is the reader: read directly, as StringReader
    // would, instead of through a call per character.
    StringReaderContext* mpString;
    int mConsumed = 0;
};

// Reads an integer within width characters (leading white space not counted): optional sign, then
// digits of base (0: prefixes "0x" for 16 and "0" for 8). A '-' negates the 64-bit result modulo 2^64;
// overflow is not reported. False when no digit was read; the first character that does not fit is
// given back, earlier ones stay consumed.
bool ReadInteger(ScanInput& input, int width, int base, uint64_t& value);

// Reads a decimal floating-point number, "inf", "infinity" or "nan" (optionally "nan(chars)") within
// width characters. Keeps 24 significant digits; the value is the correctly rounded double of those.
bool ReadDouble(ScanInput& input, int width, double& value);

// Returns the number of values stored; -1 when the reader failed before any conversion, or on an
// invalid UTF-8 sequence while storing 16-bit or 32-bit text. A mismatch or an early end of the
// input ends the scan; values stored so far stay.
int VscanfCore(ReaderCallback reader, void* context, const char* format, va_list args);

// VscanfCore over a zero-terminated string. Beyond C's sscanf: 'b' reads binary, lengths I8, I16, I32,
// I64, I128 give sized stores, and 'S'/'C' store 32-bit units (UTF-8 decoded for 'S').
int Sscanf(const char* text, const char* format, ...);

} // namespace Quarro::StdC
