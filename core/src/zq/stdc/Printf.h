// The library's printf engine: directives to text, handed to a writer callback, and its buffer front ends.
//
// Beyond the usual directives the engine knows 'b' (binary), the sized length modifiers
// I8, I16, I32, I64 and I128, and the '\'' flag (groups of three digits). The decimal point
// is always '.' and the group separator always ','; there is no locale. "s" takes 8-bit text,
// "S", "ls" and "I32s" 32-bit text, "I16s" 16-bit text, all written as UTF-8; 'c' and 'C'
// write the low byte of an int. 'p' is "%.2I64x". Floating-point digits follow FloatFormat.h,
// not the C library.
//
// A directive the engine cannot do (unknown conversion, width above 1024, precision above
// 1024 except for strings, a format ending inside the directive) is written as it stands.
// When its conversion is known its argument is still taken, so later directives keep theirs.
//
// No function here keeps state between calls: any number of threads may format at once,
// each with its own writer context.
#pragma once

#include "zq/stdc/ConversionOptions.h"

#include <cstdarg>
#include <cstddef>

namespace Quarro::StdC {

// Writer operations.
inline constexpr int kWriterBegin = 0; // text null, length 0
inline constexpr int kWriterWrite = 1; // length bytes of text (not terminated)
inline constexpr int kWriterEnd = 2;   // text null, length 0

// Receives the engine's output. Returning -1 from a write stops the run; any other value is
// ignored (the engine counts what it asked to write).
using WriterFunction = int (*)(const char* pText, size_t length, void* pContext, int operation);

// Formats `pFormat` with `arguments`, calling `writer` with kWriterBegin, the writes and
// kWriterEnd (always sent, failure included). Returns the number of bytes written, or -1 when
// a write returned -1, when the output exceeds INT_MAX bytes or when `pFormat` is null.
int VprintfCore(WriterFunction writer, void* pContext, const char* pFormat, va_list arguments);

struct BufferWriterContext
{
    char* mpDestination = nullptr;
    size_t mPosition = 0; // bytes stored so far
    size_t mCapacity = 0; // bytes the destination holds for text
    bool mOverflow = false;
};

// Copies writes into a BufferWriterContext. When a write does not fit, the overflow flag is
// set and only the longest prefix that fits without splitting a UTF-8 sequence is kept (a
// byte of 0xF0 or more ends that prefix); later writes store nothing. Returns the bytes stored.
int BufferWriter(const char* pText, size_t length, void* pContext, int operation);

// Formats into `pBuffer` of `capacity` bytes through BufferWriter and terminates what was
// stored; text gets at most capacity-1 bytes, so the terminator never cuts a UTF-8 sequence.
// Nothing is stored when `capacity` is 0 or `pBuffer` is null. Returns the length of the
// complete output, even when it was cut short, so a null buffer measures; -1 as VprintfCore
// (the buffer then holds what was stored before, terminated).
int Vsnprintf(char* pBuffer, size_t capacity, const char* pFormat, va_list arguments);
int Snprintf(char* pBuffer, size_t capacity, const char* pFormat, ...);

// Vsnprintf without a size: the caller guarantees room (up to 0x7fffffff bytes).
int Sprintf(char* pBuffer, const char* pFormat, ...);

} // namespace Quarro::StdC
