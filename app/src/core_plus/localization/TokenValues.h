// The five kinds of token value: character, string, number, object and date.
#pragma once

#include "core_plus/localization/StringTokens.h"

#include <string>
#include <vector>

namespace Pallo::Localization {

// A character: first and last name and gender. Names are escaped for markup on first use.
class DoviTokenData : public TokenData
{
public:
    DoviTokenData(std::string firstName, std::string lastName, bool female)
        : mFirstName(std::move(firstName)), mLastName(std::move(lastName)), mbFemale(female)
    {}

    void Describe(std::string& out) const override;
    bool Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags) override;

private:
    void EscapeNames();

    std::string mFirstName;
    std::string mLastName;
    bool mbFemale;
    bool mbFirstEscaped = false;
    bool mbLastEscaped = false;
};

// A string, or a list of strings joined by the language's list texts. A table text is
// formatted as a text of its own (it may hold tokens); outside text (another player's
// words, anything not from the string tables) is made with Literal and shown as written.
class StringTokenData : public TokenData
{
public:
    explicit StringTokenData(std::string value) : mValue(std::move(value)) {}
    explicit StringTokenData(std::vector<std::string> items) : mItems(std::move(items)) {}
    static StringTokenData Literal(std::string value);
    static StringTokenData LiteralList(std::vector<std::string> items);

    void Describe(std::string& out) const override;
    bool Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags) override;
    std::string_view ApplyDefaultField(std::string_view text, std::string& scratch) override;

    bool IsLiteral() const { return mbLiteral; }

private:
    bool AppendVariant(ParseContext& context, std::string& out, const std::string& text, uint64_t flags) const;

    std::string mValue;
    std::vector<std::string> mItems;
    bool mbLiteral = false;
};

class NumberTokenData : public TokenData
{
public:
    explicit NumberTokenData(double value) : mValue(value) {}

    void Describe(std::string& out) const override;
    bool Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags) override;
    std::string_view ApplyDefaultField(std::string_view text, std::string& scratch) override;

private:
    bool AppendTimeSpan(ParseContext& context, std::string& out, int units, bool shortUnits) const;

    double mValue;
};

// A game object by its name, base-name and description keys (0 for none).
class ObjectTokenData : public TokenData
{
public:
    ObjectTokenData(uint32_t nameKey, uint32_t baseNameKey, uint32_t descriptionKey)
        : mNameKey(nameKey), mBaseNameKey(baseNameKey), mDescriptionKey(descriptionKey)
    {}

    void Describe(std::string& out) const override;
    bool Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags) override;
    std::string_view ApplyDefaultField(std::string_view text, std::string& scratch) override;

private:
    // The name text chosen by the token's flags, and the flags it declares after "|".
    bool NameText(ParseContext& context, uint64_t flags, std::string& name, uint64_t& nameFlags) const;

    uint32_t mNameKey;
    uint32_t mBaseNameKey;
    uint32_t mDescriptionKey;
};

class DateTokenData : public TokenData
{
public:
    DateTokenData(int32_t day, int32_t year, int32_t hours, int32_t minutes, int32_t month, int32_t seconds)
        : mDay(day), mYear(year), mHours(hours), mMinutes(minutes), mMonth(month), mSeconds(seconds)
    {}

    void Describe(std::string& out) const override;
    bool Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags) override;

private:
    int32_t mDay, mYear, mHours, mMinutes, mMonth, mSeconds;
};

} // namespace Pallo::Localization
