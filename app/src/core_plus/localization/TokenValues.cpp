// Token values: characters, strings and lists, numbers with plurals and time spans, objects, dates.
#include "core_plus/localization/TokenValues.h"

#include "locale/Locale.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Pallo::Localization {

namespace {

namespace L = Quarro::Locale;

constexpr uint32_t kListPairKey = 0x8933AC13;
constexpr uint32_t kListMiddleKey = 0x1F70190E;
constexpr uint32_t kListLastKey = 0x7C381E88;
constexpr uint32_t kFreeCostKey = 0xF90E316A;

struct UnitKeys
{
    uint32_t mLong;
    uint32_t mShort;
};
constexpr UnitKeys kDays{0xC92B9446, 0x0F56E2F7};
constexpr UnitKeys kHours{0x9D6100D4, 0x57CB7C7D};
constexpr UnitKeys kMinutes{0x12C1DB42, 0x6A09870B};
constexpr UnitKeys kSeconds{0xFFBD59E6, 0x6CD19D97};
constexpr UnitKeys kSeparator{0x687B641C, 0x4F9CF8FC};

// The token hash of a field name written in the code, computed at compile time.
consteval uint32_t FieldHash(const char* name)
{
    uint32_t hash = 0x811C9DC5u;
    for (; *name; ++name) {
        char c = *name;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
        hash *= 16777619u;
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return hash;
}

// A field text split into its name and its ":" count or "~" exception.
struct FieldParts
{
    std::string_view name;
    bool hasCount = false;
    int32_t count = 0;
    bool hasException = false;
    std::string_view exception;
};

FieldParts SplitField(std::string_view field)
{
    FieldParts parts;
    parts.name = field;
    const size_t colon = field.find(':');
    const size_t tilde = field.find('~');
    if (colon != std::string_view::npos && tilde != std::string_view::npos) {
        return parts; // both: neither is taken
    }
    if (colon != std::string_view::npos) {
        parts.name = field.substr(0, colon);
        const std::string digits(field.substr(colon + 1));
        if (!digits.empty()) {
            parts.hasCount = true;
            parts.count = static_cast<int32_t>(std::strtol(digits.c_str(), nullptr, 10));
        }
    } else if (tilde != std::string_view::npos) {
        parts.name = field.substr(0, tilde);
        parts.hasException = true;
        parts.exception = field.substr(tilde + 1);
    }
    return parts;
}

bool FormatNested(ParseContext& context, std::string& out, std::string_view text)
{
    return context.mpService && context.mpService->FormatString(text, out, context.mpProvider, context.mNestedFlags, 0);
}

bool TranslateWith(ParseContext& context, uint32_t key, std::string& out, TokenProvider* provider)
{
    return context.mpService && context.mpService->Translate(key, out, provider, context.mNestedFlags);
}

std::string ToUtf8(const char32_t* text, int32_t length)
{
    return length < 0 ? std::string() : L::ToUtf8(std::u32string_view(text, std::min<size_t>(length, 255)));
}

} // namespace

// ---- Characters --------------------------------------------------------------------------

void DoviTokenData::Describe(std::string& out) const
{
    out = "Dovi: " + mFirstName + " " + mLastName + (mbFemale ? " (female)" : " (male)");
}

void DoviTokenData::EscapeNames()
{
    if (!mbFirstEscaped) {
        mFirstName = EscapeMarkup(mFirstName);
        mbFirstEscaped = true;
    }
    if (!mbLastEscaped) {
        mLastName = EscapeMarkup(mLastName);
        mbLastEscaped = true;
    }
}

bool DoviTokenData::Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags)
{
    const uint32_t fieldHash = HashToken(field);
    EscapeNames();
    if ((fieldHash == FieldHash("DoviFirstName"))) {
        out += mFirstName;
        return true;
    }
    if ((fieldHash == FieldHash("DoviLastName"))) {
        out += mLastName;
        return true;
    }
    if ((fieldHash == FieldHash("DoviName")) || (fieldHash == FieldHash("ObjectName"))) {
        const std::u32string first = L::FromUtf8(mFirstName);
        const std::u32string last = L::FromUtf8(mLastName);
        std::u32string buffer(first.size() + last.size() + 8, 0);
        const int32_t length = L::FormatPersonName(first.c_str(), last.c_str(), buffer.data(),
                                                   static_cast<int32_t>(buffer.size()), nullptr);
        if (length < 0) {
            return false;
        }
        out += L::ToUtf8(buffer.c_str());
        return true;
    }
    if (flags & (FlagBit('F') | FlagBit('M'))) {
        const bool wantsFemale = (flags & FlagBit('F')) != 0;
        if (wantsFemale == mbFemale) {
            FormatNested(context, out, field);
        }
        return true;
    }
    if (context.mpService) {
        context.mpService->ReportError(&context, "Invalid token '%.*s' specified for Dovi", int(field.size()),
                                       field.data());
    }
    return false;
}

// ---- Strings and lists -------------------------------------------------------------------

StringTokenData StringTokenData::Literal(std::string value)
{
    StringTokenData data(std::move(value));
    data.mbLiteral = true;
    return data;
}

StringTokenData StringTokenData::LiteralList(std::vector<std::string> items)
{
    StringTokenData data(std::move(items));
    data.mbLiteral = true;
    return data;
}

void StringTokenData::Describe(std::string& out) const
{
    out = "String: " + mValue;
    for (const std::string& item : mItems) {
        out += " [" + item + "]";
    }
}

std::string_view StringTokenData::ApplyDefaultField(std::string_view text, std::string& scratch)
{
    scratch = "string";
    scratch += text;
    return scratch;
}

bool StringTokenData::AppendVariant(ParseContext& context, std::string& out, const std::string& text,
                                    uint64_t flags) const
{
    if (mbLiteral) {
        out += text;
        return true;
    }
    const uint64_t required = flags & 0xFFFFFFFFu;
    if (required) {
        for (size_t open = text.find('{'); open != std::string::npos;) {
            size_t close = open + 1;
            for (int depth = 1; close < text.size(); ++close) {
                if (text[close] == '{') {
                    ++depth;
                } else if (text[close] == '}' && --depth == 0) {
                    break;
                }
            }
            const std::string_view group = std::string_view(text).substr(open + 1, close - open - 1);
            if (group.empty()) {
                return false;
            }
            const char letter = group[0];
            if (letter >= 'A' && letter <= 'Z' && (required & FlagBit(letter))) {
                return FormatNested(context, out, group.substr(std::min<size_t>(2, group.size())));
            }
            open = close < text.size() ? text.find('{', close + 1) : std::string::npos;
        }
    }
    return FormatNested(context, out, text);
}

bool StringTokenData::Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags)
{
    const FieldParts parts = SplitField(field);
    if (!(HashToken(parts.name) == FieldHash("String"))) {
        if (context.mpService) {
            context.mpService->ReportError(&context, "Invalid token '%.*s' specified for String", int(field.size()),
                                           field.data());
        }
        return false;
    }
    size_t n = mItems.size();
    if (parts.hasCount && parts.count >= 0) {
        n = std::min(n, static_cast<size_t>(parts.count));
    }
    if (n == 0) {
        return AppendVariant(context, out, mValue, flags);
    }
    std::vector<std::string> texts(n);
    for (size_t i = 0; i < n; ++i) {
        AppendVariant(context, texts[i], mItems[i], flags);
    }
    if (n == 1) {
        out += texts[0];
        return true;
    }
    // The items are formatted already; the join shows them as they are.
    auto join = [&context](uint32_t key, const std::string& left, const std::string& right) {
        StringTokenData a = Literal(left);
        StringTokenData b = Literal(right);
        TokenMap map;
        map.SetToken(0, &a);
        map.SetToken(1, &b);
        std::string joined;
        TranslateWith(context, key, joined, &map);
        return joined;
    };
    if (n == 2) {
        out += join(kListPairKey, texts[0], texts[1]);
        return true;
    }
    std::string soFar = texts[0];
    for (size_t j = 1; j < n; ++j) {
        soFar = join(j < n - 1 ? kListMiddleKey : kListLastKey, soFar, texts[j]);
    }
    out += soFar;
    return true;
}

// ---- Numbers -----------------------------------------------------------------------------

void NumberTokenData::Describe(std::string& out) const
{
    char text[64];
    std::snprintf(text, sizeof text, "Number: %g", mValue);
    out = text;
}

std::string_view NumberTokenData::ApplyDefaultField(std::string_view text, std::string& scratch)
{
    scratch = "number";
    scratch += text;
    return scratch;
}

bool NumberTokenData::AppendTimeSpan(ParseContext& context, std::string& out, int units, bool shortUnits) const
{
    if (units <= 0) {
        return true;
    }
    const double x = mValue;
    int shown = 0;
    std::string text;
    auto append = [&](const UnitKeys& keys, double count) {
        if (shown > 0) {
            std::string separator;
            if (!TranslateWith(context, shortUnits ? kSeparator.mShort : kSeparator.mLong, separator, nullptr)) {
                return false;
            }
            text += separator;
        }
        NumberTokenData value(count);
        TokenMap map;
        map.SetToken(0, &value);
        std::string unit;
        if (!TranslateWith(context, shortUnits ? keys.mShort : keys.mLong, unit, &map)) {
            return false;
        }
        text += unit;
        ++shown;
        return true;
    };
    struct Step
    {
        const UnitKeys& keys;
        double size;
        double modulo;
    };
    const Step steps[] = {{kDays, 86400, 0}, {kHours, 3600, 24}, {kMinutes, 60, 60}};
    for (const Step& step : steps) {
        if (x < step.size) {
            continue;
        }
        double count = x / step.size;
        if (units == 1) {
            count = std::ceil(count);
        } else {
            count = std::floor(count);
            if (step.modulo > 0) {
                count = std::fmod(count, step.modulo);
            }
        }
        if (!append(step.keys, count)) {
            return false;
        }
        if (shown >= units) {
            out += text;
            return true;
        }
    }
    const double seconds = std::fmod(std::floor(x), 60.0);
    if (!(seconds == 0 && shown > 0)) {
        if (!append(kSeconds, seconds)) {
            return false;
        }
    }
    out += text;
    return true;
}

bool NumberTokenData::Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags)
{
    const FieldParts parts = SplitField(field);
    const std::string_view name = parts.name;
    const uint32_t nameHash = HashToken(name);
    char32_t buffer[64];
    if ((nameHash == FieldHash("Number")) || ((nameHash == FieldHash("Cost")) && mValue != 0)) {
        const int32_t length = L::FormatNumber(buffer, 64, nullptr, mValue);
        out += ToUtf8(buffer, length);
        return true;
    }
    if ((nameHash == FieldHash("Cost"))) {
        std::string free;
        TranslateWith(context, kFreeCostKey, free, nullptr);
        out += free;
        return true;
    }
    if ((nameHash == FieldHash("Currency"))) {
        const double rounded = std::floor(std::fma(mValue, 100.0, 0.5)) * 0.01;
        const int32_t length = L::FormatCurrencyForLocale(buffer, 64, U"", U"", rounded);
        if (length < 0) {
            return false;
        }
        out += ToUtf8(buffer, length);
        return true;
    }
    const struct
    {
        const char* name;
        const char32_t* symbol;
    } money[] = {
        {"Money", U"\u00A7"}, {"Points", U"\u25AD"}, {"RectangleAmount", U"\u25AE"}, {"LozengeAmount", U"\u25CA"}};
    for (const auto& kind : money) {
        if (nameHash == HashToken(kind.name)) {
            const int32_t length = L::FormatCurrencyWithSymbol(buffer, 64, U"%-F%-p", kind.symbol, mValue);
            if (length < 0) {
                return false;
            }
            out += ToUtf8(buffer, length);
            return true;
        }
    }
    const int count = parts.hasCount ? parts.count : 5;
    if ((nameHash == FieldHash("TimeSpan"))) {
        return AppendTimeSpan(context, out, 1, false);
    }
    if ((nameHash == FieldHash("TimeSpanExact")) || (nameHash == FieldHash("TimeSpanExactSeconds"))) {
        return AppendTimeSpan(context, out, count, false);
    }
    if ((nameHash == FieldHash("TimeSpanShort")) || (nameHash == FieldHash("TimeSpanShortSeconds"))) {
        return AppendTimeSpan(context, out, count, true);
    }

    // Any other field is the text to show.
    if (parts.hasException && std::strtol(std::string(parts.exception).c_str(), nullptr, 10) == mValue) {
        return true;
    }
    constexpr char kPluralFlags[] = {'S', 'P', 'W', 'X', 'Y'};
    uint64_t pluralMask = 0;
    for (char letter : kPluralFlags) {
        pluralMask |= FlagBit(letter);
    }
    const auto integer = static_cast<int32_t>(std::trunc(std::clamp(mValue, -2147483648.0, 2147483647.0)));
    if (flags & pluralMask) {
        int32_t form = 0;
        if (L::GetLocaleValue(L::PluralCategory, integer, &form, nullptr)) {
            if (form >= 1 && form <= 5) {
                if (!(flags & FlagBit(kPluralFlags[form - 1]))) {
                    return true;
                }
                if (FormatNested(context, out, name)) {
                    return true;
                }
            } else if (context.mpService) {
                context.mpService->ReportError(&context, "Plural form %d is unsupported for number %d", form, integer);
            }
        }
    }
    return FormatNested(context, out, name);
}

// ---- Objects -----------------------------------------------------------------------------

void ObjectTokenData::Describe(std::string& out) const
{
    char text[96];
    std::snprintf(text, sizeof text, "Object: name 0x%08X base 0x%08X description 0x%08X", mNameKey, mBaseNameKey,
                  mDescriptionKey);
    out = text;
}

std::string_view ObjectTokenData::ApplyDefaultField(std::string_view text, std::string& scratch)
{
    scratch = "objectname";
    scratch += text;
    return scratch;
}

bool ObjectTokenData::NameText(ParseContext& context, uint64_t flags, std::string& name, uint64_t& nameFlags) const
{
    nameFlags = 0;
    if (!context.mpService || !context.mpService->GetString(mNameKey, name)) {
        return false;
    }
    const uint64_t required = flags & 0xFFFFFFFFu;
    for (size_t open = name.find('{'); open != std::string::npos;) {
        const size_t close = name.find('}', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const std::string group = name.substr(open + 1, close - open - 1);
        if (group.empty()) {
            return false;
        }
        const char letter = group[0];
        const bool isFlag = letter >= 'A' && letter <= 'Z';
        if (!required || (isFlag && (required & FlagBit(letter)))) {
            name = group.size() > 2 ? group.substr(2) : std::string();
            if (isFlag) {
                nameFlags |= FlagBit(letter);
            }
            break;
        }
        open = name.find('{', close + 1);
    }
    const size_t bar = name.find('|');
    if (bar != std::string::npos) {
        for (char c : name.substr(bar + 1)) {
            if (c >= 'A' && c <= 'Z') {
                nameFlags |= FlagBit(c);
            }
        }
        name.resize(bar);
    }
    return true;
}

bool ObjectTokenData::Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t flags)
{
    const uint32_t fieldHash = HashToken(field);
    if ((fieldHash == FieldHash("ObjectName")) || (fieldHash == FieldHash("ObjectCatalogName"))) {
        if ((flags >> 32) && context.mpService) {
            context.mpService->ReportError(&context, "ObjectName token cannot be combined with restricted flags.");
        }
        std::string name;
        uint64_t nameFlags = 0;
        if (!NameText(context, flags, name, nameFlags)) {
            return false;
        }
        out += name;
        return true;
    }
    auto plain = [&](uint32_t key) {
        std::string text;
        if (!context.mpService || !context.mpService->GetString(key, text)) {
            return false;
        }
        out += text;
        return true;
    };
    if ((fieldHash == FieldHash("ObjectBaseName"))) {
        return plain(mBaseNameKey);
    }
    if ((fieldHash == FieldHash("ObjectDescription")) || (fieldHash == FieldHash("ObjectCatalogDescription"))) {
        return plain(mDescriptionKey);
    }
    std::string name;
    uint64_t nameFlags = 0;
    if (!NameText(context, flags, name, nameFlags)) {
        return false;
    }
    const uint64_t required = flags & 0xFFFFFFFFu;
    const uint64_t negated = flags >> 32;
    if ((required & nameFlags) == required && (negated & nameFlags) == 0) {
        out += field;
    }
    return true;
}

// ---- Dates -------------------------------------------------------------------------------

void DateTokenData::Describe(std::string& out) const
{
    char text[80];
    std::snprintf(text, sizeof text, "Date: %04d-%02d-%02d %02d:%02d:%02d", mYear, mMonth, mDay, mHours, mMinutes,
                  mSeconds);
    out = text;
}

bool DateTokenData::Substitute(ParseContext& context, std::string& out, std::string_view field, uint64_t)
{
    const uint32_t fieldHash = HashToken(field);
    const char32_t* locale = context.mpService ? context.mpService->GetLanguageCode() : U"";
    char32_t format[256];
    char32_t buffer[256];
    int32_t length = -1;
    int32_t clock = 24;
    if ((fieldHash == FieldHash("TimeLong")) || (fieldHash == FieldHash("TimeShort"))) {
        L::GetLocaleValue(L::ClockHours, 0, &clock, locale);
        if ((fieldHash == FieldHash("TimeLong"))) {
            if (L::GetLocaleString(L::TimeFormat, 0, format, 256, locale) < 0) {
                return false;
            }
            length = L::FormatTime(mHours, mMinutes, mSeconds, buffer, 256, format, clock);
        } else {
            length = L::FormatTime(mHours, mMinutes, -1, buffer, 256, nullptr, clock);
        }
    } else if ((fieldHash == FieldHash("DateShort")) || (fieldHash == FieldHash("DateLong"))) {
        const bool isShort = (fieldHash == FieldHash("DateShort"));
        if (L::GetLocaleString(isShort ? L::ShortDateFormat : L::LongDateFormat, 0, format, 256, locale) < 0) {
            return false;
        }
        length = isShort ? L::FormatShortDate(mDay, mMonth, mYear, buffer, 256, format)
                         : L::FormatLongDate(mDay, mMonth, mYear, buffer, 256, format);
    } else if ((fieldHash == FieldHash("DayOfWeekLong")) || (fieldHash == FieldHash("DayOfWeekShort"))) {
        // The value holds no weekday: it follows from the date (1 = Monday).
        const std::chrono::year_month_day date{std::chrono::year(mYear), std::chrono::month(unsigned(mMonth)),
                                               std::chrono::day(unsigned(mDay))};
        if (!date.ok()) {
            return false;
        }
        const int32_t weekday = static_cast<int32_t>(std::chrono::weekday(std::chrono::sys_days(date)).iso_encoding());
        length = L::GetLocaleString((fieldHash == FieldHash("DayOfWeekLong")) ? L::DayName : L::ShortDayName, weekday,
                                    buffer, 256, locale);
    } else {
        if (context.mpService) {
            context.mpService->ReportError(&context, "Invalid token '%.*s' specified for Date", int(field.size()),
                                           field.data());
        }
        return false;
    }
    if (length < 0) {
        return false;
    }
    out += ToUtf8(buffer, length);
    return true;
}

} // namespace Pallo::Localization
