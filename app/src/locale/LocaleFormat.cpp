// Locale formatting: the directive language and the date, time, number, currency and name forms.
#include "locale/Locale.h"

#include "locale/LocaleState.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace Quarro::Locale {

namespace {

constexpr int32_t kDateCapacity = 16;
constexpr int32_t kNumberCapacity = 8;

std::u32string_view View(const char32_t* text)
{
    return text ? std::u32string_view(text) : std::u32string_view();
}

std::u32string Decimal(int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return std::u32string(text, text + std::char_traits<char>::length(text));
}

std::u32string CurrentString(int32_t type, int32_t index = 0)
{
    char32_t buffer[256];
    if (GetLocaleString(type, index, buffer, 256, nullptr) < 0) {
        return {};
    }
    return buffer;
}

// A cached field of the current locale's country row (empty while no locale is set), read
// directly on the hot paths instead of through a bounded copy.
const std::u32string& CurrentCountryField(int field)
{
    return GetState().country[field];
}

bool Has(const FormatItem& item, uint32_t flag)
{
    return (item.flags & flag) != 0;
}

void AppendPadded(std::u32string& out, const FormatItem& item)
{
    std::u32string_view text = item.text;
    if (item.width < 0) {
        out += text;
        return;
    }
    if (!text.empty() && text[0] == U'-') {
        out += U'-';
        text.remove_prefix(1);
    }
    const auto width = static_cast<size_t>(item.width);
    if (text.size() < width && Has(item, FormatItem::ZeroPad)) {
        out.append(width - text.size(), U'0');
        out += text;
    } else if (text.size() > width) {
        out += text.substr(0, width);
    } else {
        out += text;
    }
}

void AppendGroupedDigits(std::u32string& out, const FormatItem& item)
{
    std::u32string_view text = item.text;
    if (!text.empty() && text[0] == U'-') {
        if (item.type == FormatItem::Number) {
            out += U'-';
        }
        text.remove_prefix(1);
    }
    std::u32string digits(text);
    if (item.width >= 0) {
        const auto width = static_cast<size_t>(item.width);
        if (digits.size() < width && Has(item, FormatItem::ZeroPad)) {
            const std::u32string zeros(width - digits.size(), U'0');
            digits = item.type == FormatItem::Fraction ? digits + zeros : zeros + digits;
        } else if (digits.size() > width) {
            digits.resize(width);
        }
    }
    const std::u32string& separator = CurrentCountryField(11);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += separator;
        }
        out += digits[i];
    }
}

void AppendLiteral(std::u32string& out, std::u32string_view format, size_t from, size_t to)
{
    if (to > from) {
        out += format.substr(from, to - from);
    }
}

// Writes x in fixed notation with at most ten fraction digits and splits it into the
// integer text (its leading run of signs and digits) and the fraction text.
void SplitNumber(double x, std::u32string& integer, std::u32string& fraction)
{
    char text[400];
    if (std::isnan(x) || std::isinf(x)) {
        std::snprintf(text, sizeof text, "%s", std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF"));
    } else {
        // Correctly rounded like printf's "%.10f", without the locale-aware printf machinery.
        char* end = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::fixed, 10).ptr;
        *end = 0;
        while (end > text && end[-1] == '0') {
            *--end = 0;
        }
        if (end > text && end[-1] == '.') {
            *--end = 0;
        }
        if (std::char_traits<char>::compare(text, "-0", 3) == 0) {
            text[0] = '0', text[1] = 0; // a negative value that rounds to zero
        }
    }
    const std::u32string all(text, text + std::char_traits<char>::length(text));
    size_t i = 0;
    while (i < all.size() && (all[i] == U'+' || all[i] == U'-' || (all[i] >= U'0' && all[i] <= U'9'))) {
        ++i;
    }
    integer = all.substr(0, i);
    fraction = i < all.size() ? all.substr(i + 1) : std::u32string();
}

bool ParseWith(std::u32string_view format, FormatItem* items, int32_t capacity, int32_t& count)
{
    count = capacity;
    return ParseFormat(format, items, count);
}

} // namespace

bool ParseFormat(std::u32string_view format, FormatItem* items, int32_t& count)
{
    const int32_t capacity = count;
    count = 0;
    size_t at = 0;
    while (count < capacity) {
        const size_t percent = format.find(U'%', at);
        if (percent == std::u32string_view::npos) {
            break;
        }
        FormatItem item;
        item.start = percent;
        bool point = false;
        bool done = false;
        size_t i = percent + 1;
        for (; i < format.size() && !done; ++i) {
            const char32_t c = format[i];
            switch (c) {
            case U'?':
                item.flags |= FormatItem::Optional;
                continue;
            case U'+':
                item.flags |= FormatItem::FullName;
                continue;
            case U'>':
                item.flags |= FormatItem::DropNext;
                continue;
            case U'<':
                item.flags |= FormatItem::DropPrevious;
                continue;
            case U'-':
                item.flags |= FormatItem::Suppressed;
                continue;
            case U'#':
                item.flags |= FormatItem::Numeric;
                continue;
            case U'@':
                item.flags |= FormatItem::At;
                continue;
            case U'.':
                point = true;
                continue;
            default:
                break;
            }
            if (c == U'0') {
                if (point) {
                    item.precision = 0;
                } else {
                    item.flags |= FormatItem::ZeroPad;
                }
                continue;
            }
            if (c >= U'1' && c <= U'9') {
                if (!point && item.width < 0) {
                    item.width = static_cast<int32_t>(c - U'0');
                } else {
                    item.precision = static_cast<int32_t>(c - U'0');
                }
                continue;
            }
            int32_t type = FormatItem::None;
            switch (c) {
            case U'N':
                type = FormatItem::Number;
                break;
            case U'W':
                type = FormatItem::Whole;
                break;
            case U'F':
                type = FormatItem::Fraction;
                break;
            case U'h':
                type = FormatItem::Hour12;
                break;
            case U'H':
                type = FormatItem::Hour24;
                break;
            case U'M':
                type = FormatItem::Minute;
                break;
            case U'S':
                type = FormatItem::Second;
                break;
            case U'A':
                type = FormatItem::DayPeriod;
                break;
            case U'd':
                type = FormatItem::Day;
                break;
            case U'm':
                type = FormatItem::Month;
                break;
            case U'y':
                type = FormatItem::Year;
                break;
            case U'$':
                type = FormatItem::Currency;
                break;
            case U'p':
                type = FormatItem::DecimalPoint;
                break;
            case U'%':
                if (i + 1 < format.size() && format[i + 1] == U'%') {
                    type = FormatItem::Empty;
                    ++i;
                }
                break;
            default:
                break;
            }
            if (type != FormatItem::None) {
                item.type = type;
                item.end = i;
                done = true;
            }
        }
        if (!done) {
            return false; // the text ends inside a directive
        }
        items[count++] = item;
        at = item.end + 1;
    }
    return true;
}

bool ApplyFormatOverride(FormatItem* items, int32_t count, const char32_t* overrideFormat)
{
    if (!overrideFormat) {
        return true;
    }
    FormatItem overrides[kDateCapacity];
    int32_t overrideCount = 0;
    if (!ParseWith(overrideFormat, overrides, kDateCapacity, overrideCount)) {
        return true; // an unreadable override changes nothing
    }
    for (int32_t o = 0; o < overrideCount; ++o) {
        for (int32_t t = 0; t < count; ++t) {
            if (items[t].type == overrides[o].type) {
                items[t].width = overrides[o].width;
                items[t].precision = overrides[o].precision;
                items[t].flags = overrides[o].flags | (items[t].flags & 0x38);
            }
        }
    }
    return true;
}

int32_t RenderFormat(char32_t* out, int32_t size, std::u32string_view format, FormatItem* items, int32_t count)
{
    std::u32string result;
    size_t cursor = 0;
    for (int32_t i = 0; i < count; ++i) {
        const FormatItem& item = items[i];
        if (Has(item, FormatItem::Suppressed)) {
            if (!Has(item, FormatItem::DropPrevious)) {
                AppendLiteral(result, format, cursor, item.start);
            }
            cursor = std::max(cursor, item.end + 1);
            if (Has(item, FormatItem::DropNext)) {
                cursor = i + 1 < count ? std::max(cursor, items[i + 1].end + 1) : format.size();
            }
            continue;
        }
        AppendLiteral(result, format, cursor, item.start);
        cursor = std::max(cursor, item.end + 1);
        switch (item.type) {
        case FormatItem::Number:
        case FormatItem::Whole:
        case FormatItem::Fraction:
            AppendGroupedDigits(result, item);
            break;
        case FormatItem::Day:
        case FormatItem::Month:
            if (Has(item, FormatItem::Numeric)) {
                AppendPadded(result, item);
            } else {
                result += item.text;
            }
            break;
        case FormatItem::DayPeriod:
        case FormatItem::Empty:
            result += item.text;
            break;
        case FormatItem::Currency:
            result += item.text.empty() ? CurrentCountryField(10) : item.text;
            break;
        case FormatItem::DecimalPoint:
            result += CurrentCountryField(12);
            break;
        default:
            AppendPadded(result, item);
            break;
        }
    }
    AppendLiteral(result, format, cursor, format.size());
    return CopyOut(result, out, size);
}

int32_t FormatDate(int32_t day, int32_t month, int32_t year, char32_t* out, int32_t size, const char32_t* format,
                   const char32_t* overrideFormat)
{
    const std::u32string_view f = View(format);
    FormatItem items[kDateCapacity];
    int32_t count = 0;
    if (!ParseWith(f, items, kDateCapacity, count)) {
        return -1;
    }
    ApplyFormatOverride(items, count, overrideFormat);
    auto name = [](int32_t type, int32_t index) {
        char32_t buffer[130];
        const int32_t length = GetLocaleString(type, index, buffer, 130, nullptr);
        return (length < 0 || length > 128) ? std::u32string(U"*****") : std::u32string(buffer);
    };
    for (int32_t i = 0; i < count; ++i) {
        FormatItem& item = items[i];
        if (Has(item, FormatItem::Suppressed)) {
            continue;
        }
        const bool numeric = Has(item, FormatItem::Numeric);
        const bool full = Has(item, FormatItem::FullName);
        if (item.type == FormatItem::Year) {
            item.text = Decimal(year);
            if (item.width >= 1 && item.text.size() > static_cast<size_t>(item.width)) {
                item.text = item.text.substr(item.text.size() - item.width);
            }
        } else if (item.type == FormatItem::Month) {
            item.text = numeric ? Decimal(month) : name(full ? MonthName : ShortMonthName, month);
        } else if (item.type == FormatItem::Day) {
            item.text = numeric ? Decimal(day) : name(full ? DayName : ShortDayName, day);
        }
    }
    return RenderFormat(out, size, f, items, count);
}

int32_t FormatShortDate(int32_t day, int32_t month, int32_t year, char32_t* out, int32_t size,
                        const char32_t* overrideFormat)
{
    const std::u32string format = CurrentString(ShortDateFormat);
    return FormatDate(day, month, year, out, size, format.c_str(), overrideFormat);
}

int32_t FormatLongDate(int32_t day, int32_t month, int32_t year, char32_t* out, int32_t size,
                       const char32_t* overrideFormat)
{
    const std::u32string format = CurrentString(LongDateFormat);
    return FormatDate(day, month, year, out, size, format.c_str(), overrideFormat);
}

int32_t FormatTime(int32_t hour, int32_t minute, int32_t second, char32_t* out, int32_t size,
                   const char32_t* overrideFormat, int32_t clockHours)
{
    const std::u32string format = CurrentString(TimeFormat);
    FormatItem items[kDateCapacity];
    int32_t count = 0;
    if (!ParseWith(format, items, kDateCapacity, count)) {
        return -1;
    }
    ApplyFormatOverride(items, count, overrideFormat);
    int32_t v = hour == 24 ? 0 : hour;
    bool twelveHour = false;
    bool pm = false;
    FormatItem* period = nullptr;
    FormatItem* minutes = nullptr;
    FormatItem* seconds = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        FormatItem& item = items[i];
        switch (item.type) {
        case FormatItem::Minute:
            item.text = Decimal(minute);
            minutes = &item;
            break;
        case FormatItem::Second:
            item.text = Decimal(second);
            seconds = &item;
            break;
        case FormatItem::DayPeriod:
            period = &item;
            break;
        case FormatItem::Hour12:
        case FormatItem::Hour24:
            if ((item.type == FormatItem::Hour12 && clockHours != 24) ||
                (item.type == FormatItem::Hour24 && clockHours == 12)) {
                twelveHour = true;
                pm = v >= 12;
                if (v == 0) {
                    v = 12;
                } else if (v >= 13 && v <= 23) {
                    v -= 12;
                }
            }
            item.text = Decimal(v);
            break;
        default:
            break;
        }
    }
    bool secondsShown = false;
    if (seconds) {
        if (minute < 0 || second < 0 || (second == 0 && Has(*seconds, FormatItem::Optional))) {
            seconds->flags |= FormatItem::Suppressed;
        }
        secondsShown = !Has(*seconds, FormatItem::Suppressed);
    }
    if (minutes) {
        if (minute < 0 || (minute == 0 && Has(*minutes, FormatItem::Optional) && !secondsShown)) {
            minutes->flags |= FormatItem::Suppressed;
        }
    }
    if (period) {
        if (twelveHour) {
            period->text = CurrentString(pm ? PmDesignator : AmDesignator);
        } else {
            period->flags |= FormatItem::Suppressed;
        }
    }
    return RenderFormat(out, size, format, items, count);
}

int32_t FormatNumber(char32_t* out, int32_t size, const char32_t* overrideFormat, double value)
{
    if (!out) {
        return -1;
    }
    std::u32string integer, fraction;
    SplitNumber(value, integer, fraction);
    const std::u32string_view format = U"%N%?p%?2F";
    FormatItem items[kNumberCapacity];
    int32_t count = 0;
    if (!ParseWith(format, items, kNumberCapacity, count)) {
        return -1;
    }
    ApplyFormatOverride(items, count, overrideFormat);
    bool fractionDropped = false;
    for (int32_t i = 0; i < count; ++i) {
        FormatItem& item = items[i];
        if (item.type == FormatItem::Number || item.type == FormatItem::Whole) {
            item.text = integer;
        } else if (item.type == FormatItem::Fraction) {
            item.text = fraction;
            if (Has(item, FormatItem::Optional) && fraction.empty()) {
                item.flags |= FormatItem::Suppressed;
                fractionDropped = true;
            }
        }
    }
    if (fractionDropped) {
        for (int32_t i = 1; i < count; ++i) {
            if (items[i].type == FormatItem::DecimalPoint && Has(items[i], FormatItem::Optional)) {
                items[i].flags |= FormatItem::Suppressed;
            }
        }
    }
    return RenderFormat(out, size, format, items, count);
}

int32_t FormatCurrency(const char32_t* integerText, const char32_t* fractionText, char32_t* out, int32_t size,
                       const char32_t* symbol, const char32_t* overrideFormat, const char32_t* localeName)
{
    if (!out) {
        return -1;
    }
    const std::u32string_view integer = View(integerText);
    const bool negative = !integer.empty() && integer[0] == U'-';
    const int32_t type = negative ? NegativeCurrencyFormat : PositiveCurrencyFormat;
    std::u32string format;
    char32_t buffer[256];
    if (localeName && *localeName && GetLocaleString(type, 0, buffer, 256, localeName) >= 0) {
        format = buffer;
    } else {
        format = GetState().country[13 + (type - PositiveCurrencyFormat)];
    }
    if (format.empty()) {
        format = U"$***.**";
    }
    FormatItem items[kNumberCapacity];
    int32_t count = 0;
    if (!ParseWith(format, items, kNumberCapacity, count)) {
        return -1;
    }
    ApplyFormatOverride(items, count, overrideFormat);
    for (int32_t i = 0; i < count; ++i) {
        FormatItem& item = items[i];
        if (item.type == FormatItem::Number || item.type == FormatItem::Whole) {
            item.text = integer;
        } else if (item.type == FormatItem::Fraction) {
            item.text = View(fractionText);
        } else if (item.type == FormatItem::Currency && symbol) {
            item.text = symbol;
        }
    }
    return RenderFormat(out, size, format, items, count);
}

int32_t FormatCurrencyForLocale(char32_t* out, int32_t size, const char32_t* localeName, const char32_t* symbol,
                                double amount)
{
    std::u32string integer, fraction;
    SplitNumber(amount, integer, fraction);
    return FormatCurrency(integer.c_str(), fraction.c_str(), out, size, symbol, nullptr, localeName);
}

int32_t FormatCurrencyWithSymbol(char32_t* out, int32_t size, const char32_t* overrideFormat, const char32_t* symbol,
                                 double amount)
{
    std::u32string integer, fraction;
    SplitNumber(amount, integer, fraction);
    return FormatCurrency(integer.c_str(), fraction.c_str(), out, size, symbol, overrideFormat, nullptr);
}

int32_t FormatPersonName(const char32_t* first, const char32_t* last, char32_t* out, int32_t size,
                         const char32_t* nameFormat)
{
    const std::u32string_view f = View(first);
    const std::u32string_view l = View(last);
    if (f.empty() || l.empty()) {
        return CopyOut(f.empty() ? l : f, out, size);
    }
    std::u32string format = nameFormat ? std::u32string(nameFormat) : CurrentString(PersonNameFormat);
    if (format.size() >= 2) {
        // Both places are found in the format itself, so a first name holding "%l" stays
        // as written.
        const size_t firstAt = format.find(U"%f");
        const size_t lastAt = format.find(U"%l");
        std::u32string result;
        size_t cursor = 0;
        for (auto [at, text] : {std::pair{std::min(firstAt, lastAt), firstAt < lastAt ? f : l},
                                std::pair{std::max(firstAt, lastAt), firstAt < lastAt ? l : f}}) {
            if (at == std::u32string::npos) {
                continue;
            }
            result.append(format, cursor, at - cursor);
            result += text;
            cursor = at + 2;
        }
        result.append(format, cursor, std::u32string::npos);
        format = std::move(result);
    }
    return CopyOut(format, out, size);
}

} // namespace Quarro::Locale
