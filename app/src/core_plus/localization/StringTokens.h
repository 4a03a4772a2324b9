// Token markup: providers of token values, the token map, the value base and language modifiers.
#pragma once

#include "core_plus/localization/LocalizationService.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Pallo::Localization {

// Token flags: bit n of the low half is the letter 'A' + n written before the token id;
// the same bit of the high half is set when that letter was negated with "!".
constexpr uint64_t FlagBit(char letter)
{
    return uint64_t(1) << (letter - 'A');
}
constexpr uint64_t NegatedFlagBit(char letter)
{
    return FlagBit(letter) << 32;
}

// 32-bit FNV-1 hash of a token or field name folded to ASCII lower case (the text-key hash).
uint32_t HashToken(std::string_view name);

// A value of a token. Values are short-lived and owned by their caller.
class TokenData
{
public:
    virtual ~TokenData() = default;
    // A one-line debug description.
    virtual void Describe(std::string& out) const = 0;
    // Appends the value's text for the named field; false (nothing appended) on failure.
    virtual bool Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags) = 0;
    // The field text to use when a token names no field.
    virtual std::string_view ApplyDefaultField(std::string_view text, std::string& /*scratch*/) { return text; }

    // The service's default substitution hook: the value's field, then each "|" modifier.
    static bool AppendSubstitution(std::string& out, std::string_view field, uint64_t flags, TokenData* value,
                                   ParseContext& context);
};

// Supplies the values of a text's tokens.
class TokenProvider
{
public:
    virtual ~TokenProvider() = default;
    // Reads the token id at position (advancing it) and returns its value, or null.
    virtual TokenData* GetToken(const char* text, size_t& position, size_t end) = 0;
    // True when the provider has nothing to offer; the text is then left as it is.
    virtual bool IsEmpty() const = 0;
    virtual void* ReservedQuery() { return nullptr; }

    // One token id: a positional digit 0-9, or the hash of a name (its "#" dropped).
    static uint32_t ParseTokenId(const char* text, size_t& position, size_t end);
};

// Ad-hoc values: positional tokens 0-15 and named tokens. The map does not own its values.
class TokenMap : public TokenProvider
{
public:
    // False (no change) for an index above 15.
    bool SetToken(int index, TokenData* value);
    // False (no change) for a name whose hash is below 16.
    bool SetToken(const char* name, TokenData* value);

    TokenData* GetToken(const char* text, size_t& position, size_t end) override;
    bool IsEmpty() const override { return mValues.empty(); }

private:
    std::map<uint32_t, TokenData*> mValues;
};

// Applies one modifier ("enAn", "frVowel/l'/le " and the like) to value text.
bool ApplyStringModifier(ParseContext& context, std::string_view modifier, std::string& text);
// Replaces the markup characters " & ' < > by entities.
std::string EscapeMarkup(std::string_view text);

} // namespace Pallo::Localization
