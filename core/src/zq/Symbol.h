// zq::Symbol: interned texts that compare and hash by the address of their one stored copy.
#pragma once

#include "zq/stdc/basic_string.h"
#include "zq/stdc/hashtable.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zq {

// A symbol holds the address of the process's one copy of its text, so two symbols are
// equal exactly when their addresses are. Interned texts never move and never die, so a
// symbol's text may be read from any thread without a lock.
class Symbol
{
public:
    // The empty symbol.
    Symbol() : mpText(Intern(nullptr)) {}
    // From a terminated text; null gives the empty symbol.
    Symbol(const char* text) : mpText(Intern(text)) {}
    // From length bytes at text (which need not be terminated); a null text gives the empty symbol.
    Symbol(const char* text, size_t length);
    // From the bytes in [begin, end).
    Symbol(const char* begin, const char* end);
    explicit Symbol(const quarrostl::string& text) : mpText(Intern(text.c_str())) {}

    // The interned copy of text (null counts as ""): the same pointer for equal texts for
    // as long as the process runs. Any thread; a known text is found without a lock, a new
    // one is added under the symbol table's lock.
    static const char* Intern(const char* text);

    // The table entry's value for text without interning it: -1 when absent, and -1 for
    // every interned text too (entries are made with that value and never changed).
    static int32_t GetRefCount(const char* text);

    const char* c_str() const { return mpText; }
    const char* GetText() const { return mpText; }
    bool IsEmpty() const { return *mpText == '\0'; }

    friend bool operator==(Symbol a, Symbol b) { return a.mpText == b.mpText; }
    // Orders by address: stable within a run, not alphabetical.
    friend bool operator<(Symbol a, Symbol b) { return std::less<const char*>()(a.mpText, b.mpText); }

private:
    const char* mpText;
};

// The process-wide symbol table: one entry per distinct text, with the texts themselves in
// an arena named "SymbolArena".
//
// Invariants:
// - Entries are keyed by text content with 32-bit FNV-1 (bytes taken as signed) in the
//   prime-sized chained hash table; it starts at 4349 buckets (the first table prime not
//   below 4096) and grows by the rehash policy's factor 2 at load factor 1.
// - Every non-empty text is copied once into the arena; "" and null map to one shared
//   constant empty text and take no arena space.
// - The lock and the arena are never freed, so interned texts outlive every static object.
class SymbolTable
{
public:
    // Bucket count of the table, for tests and diagnostics (taken under the lock).
    static uint32_t GetBucketCount();
    // Number of distinct texts interned so far, the empty text included once used.
    static uint32_t GetSize();
};

class SymbolArena
{
public:
    // Creates the table, its lock and the text arena. Intern calls it; calling it again
    // does nothing. Safe to race: set-up runs once even when threads intern at the same time.
    static void Init();
};

} // namespace zq

template <>
struct quarrostl::hash<zq::Symbol>
{
    size_t operator()(zq::Symbol s) const noexcept { return reinterpret_cast<size_t>(s.c_str()); }
};

template <>
struct std::hash<zq::Symbol>
{
    size_t operator()(zq::Symbol s) const noexcept { return reinterpret_cast<size_t>(s.c_str()); }
};
