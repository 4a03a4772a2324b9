// The runtime library's string layer: length, comparison, search and copy of 8-bit and
// 32-bit strings, plus a tokeniser, a delimiter copy and hexadecimal decoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quarro::StdC {

// Every routine is stateless, allocates nothing and may run on any thread. Pointers are
// non-null unless a routine says otherwise. "Folded" means passed through the lower-case
// table (ASCII letters only). 32-bit strings hold one code point per unit.

size_t Strlen(const char* s);
size_t Strlen(const char32_t* s);

// 8-bit: the difference of the first differing bytes taken unsigned, 0 when equal.
// 32-bit: -1, 0 or 1 by unsigned comparison of the first differing units.
int Strcmp(const char* a, const char* b);
int Strcmp(const char32_t* a, const char32_t* b);
// As Strcmp over at most n units; 0 when n is 0.
int Strncmp(const char* a, const char* b, size_t n);
int Strncmp(const char32_t* a, const char32_t* b, size_t n);

// 8-bit: the difference of the first differing folded bytes. 32-bit: units up to 255 are
// folded, larger units compared as they are; the result is -1, 0 or 1.
int Stricmp(const char* a, const char* b);
int Stricmp(const char32_t* a, const char32_t* b);
int Strnicmp(const char* a, const char* b, size_t n);

// Whether prefix, folded, starts s, folded; an empty prefix always does.
bool StrStartsWithNoCase(const char* s, const char* prefix);

// Compares n bytes; at the first difference returns -1 or 1 by comparing the two bytes as
// signed 8-bit values (unlike the C library), 0 when equal or n is 0.
int Memcmp(const void* a, const void* b, size_t n);

// First position of c; the terminator itself can be found. Null when absent.
const char* Strchr(const char* s, char c);
char* Strchr(char* s, char c);
const char32_t* Strchr(const char32_t* s, char32_t c);
char32_t* Strchr(char32_t* s, char32_t c);
// Last position of c; searching for 0 gives the terminator. Null when absent.
const char* Strrchr(const char* s, char c);
char* Strrchr(char* s, char c);
// First occurrence of needle; an empty needle gives s. Null when absent.
const char* Strstr(const char* s, const char* needle);
char* Strstr(char* s, const char* needle);
const char* Stristr(const char* s, const char* needle);
char* Stristr(char* s, const char* needle);

// Copies including the terminator; returns dest.
char32_t* Strcpy(char32_t* dest, const char32_t* src);
// Copies at most n units and zero-fills the rest of n when src is shorter; a source of n
// or more units leaves dest unterminated. Returns dest.
char32_t* Strncpy(char32_t* dest, const char32_t* src, size_t n);
// Copies at most capacity-1 units and terminates when capacity is above 0. Returns the
// full length of src, so a result >= capacity means the copy was cut short.
size_t Strlcpy(char* dest, const char* src, size_t capacity);
size_t Strlcpy(char32_t* dest, const char32_t* src, size_t capacity);

// Folds in place every unit up to 255; returns s.
char32_t* Strlwr(char32_t* s);

// Finds the next token of s separated by any byte of delimiters (null: no delimiters).
// With flag bit 0 set s starts before a token; with it clear s points into the current
// token, which is skipped first. Returns the token's start and stores its length, or
// returns null and stores 0 when no token remains (also for a null s).
const char* GetNextToken(const char* s, const char* delimiters, size_t* tokenLength, uint32_t flags);

// Copies the bytes of src before the first delimiter into dest (capacity bytes, kept
// terminated, cut short silently), reading at most maxLength bytes and stopping early at
// the terminator. counter, when given, grows by one per byte read, the delimiter
// included. dest may be null. Returns false for a null or empty source or a maxLength of
// 0 (dest is then empty), else true.
bool CopyUntil(const char* src, size_t maxLength, char delimiter, char* dest, size_t capacity, size_t* counter);

// Decodes length hexadecimal characters into length/2 bytes, the first of each pair as
// the high nibble. Invalid characters count as 0 and make the result false. An odd length
// is invalid too: the unpaired last character is not read (out holds length/2 bytes) and
// the result is false. A length of 0 or less writes nothing and returns true.
bool HexToBytes(const char* text, int length, uint8_t* out);

// Copies as many bytes as both ranges allow, advances both cursors by that count and
// returns true.
bool CopyAvailable(const uint8_t*& src, const uint8_t* srcEnd, uint8_t*& dest, uint8_t* destEnd);

} // namespace Quarro::StdC
