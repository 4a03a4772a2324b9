// Locale registries, the current locale and its queries.
#include "locale/Locale.h"

#include "locale/LocaleState.h"
#include "locale/LocaleTables.h"

#include "zq/stdc/UTF.h"

#include <clocale>
#include <cstring>

namespace Quarro::Locale {

namespace {

constexpr size_t kListLimit = 127;

bool IsLetter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c < 0x100 && c != 0xD7 && c != 0xF7);
}

char32_t FoldAscii(char32_t c)
{
    return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}

std::u32string FoldAscii(std::u32string_view text)
{
    std::u32string out(text);
    for (char32_t& c : out) {
        c = FoldAscii(c);
    }
    return out;
}

std::u32string_view View(const char32_t* text)
{
    return text ? std::u32string_view(text) : std::u32string_view();
}

std::u32string LanguagePart(std::u32string_view name)
{
    return name.size() < 2 ? std::u32string() : std::u32string(name.substr(0, 2));
}

// Element `index` (1-based) of a ','-list, looking at its first 127 code points only.
bool ListElement(std::u32string_view list, int32_t index, std::u32string& out)
{
    if (index < 1) {
        return false;
    }
    list = list.substr(0, kListLimit);
    int32_t at = 1;
    size_t begin = 0;
    for (;;) {
        const size_t comma = list.find(U',', begin);
        if (at == index) {
            out = list.substr(begin, comma == std::u32string_view::npos ? std::u32string_view::npos : comma - begin);
            return true;
        }
        if (comma == std::u32string_view::npos) {
            return false;
        }
        begin = comma + 1;
        ++at;
    }
}

std::u32string Field(std::u32string_view row, int32_t n)
{
    std::u32string out;
    GetRowField(n, row.data() ? std::u32string(row).c_str() : U"", out);
    return out;
}

int32_t ParseDecimal(std::u32string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == U' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == U'-' || text[i] == U'+')) {
        negative = text[i] == U'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= U'0' && text[i] <= U'9'; ++i) {
        value = value * 10 + (text[i] - U'0');
        if (value > INT32_MAX) {
            value = INT32_MAX;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t LeftRightOf(std::u32string_view field)
{
    return !field.empty() && (field[0] == U'L' || field[0] == U'l') ? 1 : 2;
}

int32_t MeasurementOf(std::u32string_view field)
{
    return !field.empty() && (field[0] == U'E' || field[0] == U'e') ? 1 : 2;
}

int32_t ClockOf(std::u32string_view field)
{
    return field == U"12" ? 12 : 24;
}

const std::u32string* Find(const Registry& registry, std::u32string_view key)
{
    auto found = registry.find(std::u32string(key));
    return found == registry.end() ? nullptr : &found->second;
}

int32_t LookUpAlias(const char32_t* const* table, int rows, const char32_t* alias, char32_t* out, int32_t size)
{
    const std::u32string wanted = FoldAscii(View(alias));
    for (int r = 0; r < rows; ++r) {
        const std::u32string_view row = table[r];
        const size_t caret = row.find(U'^');
        // Only the first 31 code points of the alias list are considered.
        const std::u32string_view aliases = row.substr(0, std::min<size_t>(caret, 31));
        size_t begin = 0;
        for (;;) {
            const size_t comma = aliases.find(U',', begin);
            const std::u32string_view one =
                aliases.substr(begin, comma == std::u32string_view::npos ? std::u32string_view::npos : comma - begin);
            if (one.empty()) {
                break;
            }
            if (FoldAscii(one) == wanted) {
                return CopyOut(row.substr(caret + 1), out, size);
            }
            if (comma == std::u32string_view::npos) {
                break;
            }
            begin = comma + 1;
        }
    }
    return -1;
}

bool ListHolds(std::u32string_view list, std::u32string_view value)
{
    size_t begin = 0;
    for (;;) {
        const size_t comma = list.find(U',', begin);
        if (list.substr(begin, comma == std::u32string_view::npos ? std::u32string_view::npos : comma - begin) ==
            value) {
            return true;
        }
        if (comma == std::u32string_view::npos) {
            return false;
        }
        begin = comma + 1;
    }
}

} // namespace

State& GetState()
{
    static State state;
    return state;
}

int32_t CopyOut(std::u32string_view text, char32_t* out, int32_t size)
{
    if (!out || size < 1) {
        return -1;
    }
    const size_t copied = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), copied * sizeof(char32_t));
    out[copied] = 0;
    return static_cast<int32_t>(text.size());
}

std::u32string FromUtf8(std::string_view text)
{
    std::u32string out;
    const int n = StdC::UTF8ToUTF32(nullptr, text.data(), 0, text.size());
    if (n <= 0) {
        return out;
    }
    out.resize(static_cast<size_t>(n) + 1);
    StdC::UTF8ToUTF32(out.data(), text.data(), out.size(), text.size());
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string ToUtf8(std::u32string_view text)
{
    std::string out;
    const int n = StdC::UTF32ToUTF8(nullptr, text.data(), 0, text.size());
    if (n <= 0) {
        return out;
    }
    out.resize(static_cast<size_t>(n) + 1);
    StdC::UTF32ToUTF8(out.data(), text.data(), out.size(), text.size());
    out.resize(static_cast<size_t>(n));
    return out;
}

bool GetRowField(int32_t n, const char32_t* row, std::u32string& out, char32_t separator)
{
    out.clear();
    if (!row || n < 0) {
        return false;
    }
    const std::u32string_view text(row);
    size_t begin = 0;
    for (int32_t i = 0; i < n; ++i) {
        const size_t next = text.find(separator, begin);
        if (next == std::u32string_view::npos) {
            return false;
        }
        begin = next + 1;
    }
    const size_t end = text.find(separator, begin);
    out = text.substr(begin, end == std::u32string_view::npos ? std::u32string_view::npos : end - begin);
    return true;
}

std::u32string GetLocaleKey(const char32_t* text)
{
    const std::u32string_view t = View(text);
    const size_t n = t.size();
    std::u32string key;
    if (n == 2 || n == 5) {
        key = t;
    } else if (n > 2) {
        if (t[2] != U'-') {
            key = t.substr(0, 2);
        } else if (n > 4 && IsLetter(t[3]) && IsLetter(t[4])) {
            key = t.substr(0, 5);
        }
    }
    return FoldAscii(key);
}

std::u32string GetCountryPart(const char32_t* name)
{
    const std::u32string_view t = View(name);
    if (t.size() >= 5) {
        return std::u32string(t.substr(3, 2));
    }
    if (t.size() >= 2) {
        return std::u32string(t.substr(0, 2));
    }
    return {};
}

std::u32string ResolveDefaultName(const char32_t* name)
{
    const std::u32string_view t = View(name);
    return t.empty() ? std::u32string(U"en-us") : std::u32string(t);
}

void RegisterLocaleData(const char32_t* languageRow, const char32_t* countryRow)
{
    State& s = GetState();
    if (languageRow) {
        s.languages.emplace(GetLocaleKey(languageRow), languageRow);
    }
    if (countryRow) {
        s.countries.emplace(GetLocaleKey(countryRow), countryRow);
    }
}

void UnregisterLocaleData(const char32_t* languageRow, const char32_t* countryRow)
{
    State& s = GetState();
    if (languageRow) {
        s.languages.erase(GetLocaleKey(languageRow));
    }
    if (countryRow) {
        s.countries.erase(GetLocaleKey(countryRow));
    }
}

std::u32string ResolveLanguageKey(const char32_t* name)
{
    const State& s = GetState();
    const std::u32string_view t = View(name);
    if (Find(s.languages, t) || t.size() == 2) {
        return std::u32string(t);
    }
    const std::u32string language = LanguagePart(t);
    for (const auto& [key, row] : s.languages) {
        if (key.size() >= 2 && key.compare(0, 2, language) == 0) {
            return key;
        }
    }
    return {};
}

bool IsLocaleSupported(const char32_t* name)
{
    const std::u32string key = GetLocaleKey(name);
    return Find(GetState().countries, GetCountryPart(key.c_str())) && !ResolveLanguageKey(key.c_str()).empty();
}

const char32_t* FindLocaleInfoRow(const char32_t* name)
{
    std::u32string wanted(View(name));
    auto keyOf = [](const char32_t* row) { return Field(row, 0).substr(0, 127); };
    if (wanted.size() == 2) {
        const char32_t* match = nullptr;
        for (const char32_t* row : kLocaleInfoTable) {
            if (Field(row, 5) == wanted) {
                match = row;
                break;
            }
        }
        if (!match) {
            return nullptr;
        }
        wanted = keyOf(match);
    }
    if (wanted.size() < 3) {
        return nullptr;
    }
    const char32_t* found = nullptr;
    for (const char32_t* row : kLocaleInfoTable) {
        if (keyOf(row) == wanted) {
            found = row;
            break;
        }
    }
    if (!found) {
        return nullptr;
    }
    const std::u32string parent = Field(found, 1);
    if (!parent.empty() && IsLetter(parent[0])) {
        for (const char32_t* row : kLocaleInfoTable) {
            if (keyOf(row) == parent) {
                return row;
            }
        }
        return nullptr;
    }
    return found;
}

bool SetLocale(const char32_t* name, bool applyToCRuntime, int32_t unused)
{
    std::u32string n(View(name));
    if (n.empty()) {
        return SetLocale(U"en-us", false, unused);
    }
    State& s = GetState();
    std::u32string language;
    const std::u32string languagePart = LanguagePart(n);
    if (Find(s.languages, n)) {
        language = n;
    } else if (Find(s.languages, languagePart)) {
        language = languagePart;
    } else {
        language = languagePart;
        for (const auto& [key, row] : s.languages) {
            if (key.size() >= 2 && key.compare(0, 2, languagePart) == 0) {
                language = key;
                break;
            }
        }
    }
    const std::u32string country = GetCountryPart(n.c_str());
    const std::u32string* languageRow = Find(s.languages, language);
    const std::u32string* countryRow = Find(s.countries, country);
    if (!languageRow || !countryRow) {
        return false;
    }
    // Checked before anything changes, so a locale without an information row leaves the
    // previous locale whole instead of half-switched.
    const char32_t* infoRow = FindLocaleInfoRow(n.c_str());
    if (!infoRow) {
        return false;
    }
    s.languageKey = language;
    s.countryKey = country;
    s.name = n;
    if (applyToCRuntime) {
        const std::u32string infoKey = Field(infoRow, 0);
        const char* current = std::setlocale(LC_COLLATE, nullptr);
        const std::string wantedC = ToUtf8(Field(infoRow, 2)) + "_" + ToUtf8(Field(infoRow, 3));
        if (!(current && wantedC == current && infoKey == s.name)) {
            ApplyToCRuntime(infoKey.c_str());
        }
    }
    s.languageRow = *languageRow;
    s.countryRow = *countryRow;
    s.infoRow = infoRow;
    const std::u32string& lr = s.languageRow;
    const std::u32string& cr = s.countryRow;
    for (int f : {1, 2, 3, 4, 5, 6, 8}) {
        s.language[f] = Field(lr, f);
    }
    for (int f : {1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        s.country[f] = Field(cr, f);
    }
    s.leftRight = LeftRightOf(Field(cr, 3));
    s.measurement = MeasurementOf(Field(cr, 4));
    s.clockHours = ClockOf(Field(cr, 5));
    s.codePage = ParseDecimal(Field(infoRow, 4));
    s.ideographic = Field(lr, 9).starts_with(U'I') ? 1 : 0;
    s.pluralRule = ParseDecimal(Field(lr, 10));
    return true;
}

bool ResetLocale()
{
    State& s = GetState();
    if (s.name.empty()) {
        return true;
    }
    SetLocale(U"en-us", false, 0);
    s.name.clear();
    s.languages.clear();
    s.countries.clear();
    return true;
}

namespace {

// Field `f` of the language or country row a query reads: the cache for the current
// locale, else the registered row of the name's part. False when that row is missing.
bool QueryField(bool current, bool language, int f, std::u32string_view name, std::u32string& out)
{
    const State& s = GetState();
    if (current) {
        out = language ? s.language[f] : s.country[f];
        return true;
    }
    const std::u32string part = language ? LanguagePart(name) : GetCountryPart(std::u32string(name).c_str());
    const std::u32string* row = Find(language ? s.languages : s.countries, part);
    if (!row) {
        return false;
    }
    return GetRowField(f, row->c_str(), out);
}

} // namespace

int32_t GetLocaleString(int32_t type, int32_t index, char32_t* out, int32_t size, const char32_t* name)
{
    const State& s = GetState();
    const std::u32string_view n = View(name);
    if (n.empty() && s.name.empty()) {
        return -1;
    }
    const bool current = n.empty() || n == s.name;
    std::u32string value;
    auto field = [&](bool language, int f) { return QueryField(current, language, f, n, value); };
    auto element = [&](bool language, int f) {
        std::u32string list;
        return QueryField(current, language, f, n, list) && ListElement(list, index, value);
    };
    switch (type) {
    case LanguageKey:
        value = current ? s.languageKey : LanguagePart(n);
        break;
    case CountryKey:
        value = current ? s.countryKey : GetCountryPart(std::u32string(n).c_str());
        break;
    case LocaleName:
        value = current ? s.name : GetLocaleKey(std::u32string(n).c_str());
        break;
    case TimeFormat:
    case ShortDateFormat:
    case LongDateFormat:
        if (!field(false, 7 + (type - TimeFormat))) {
            return -1;
        }
        break;
    case PositiveCurrencyFormat:
    case NegativeCurrencyFormat:
        if (!field(false, 13 + (type - PositiveCurrencyFormat))) {
            return -1;
        }
        break;
    case PersonNameFormat:
        if (!field(true, 8)) {
            return -1;
        }
        break;
    case DayName:
    case ShortDayName:
    case MonthName:
    case ShortMonthName:
        if (!element(true, 3 + (type - DayName))) {
            return -1;
        }
        break;
    case EnglishDayName:
    case EnglishShortDayName:
    case EnglishMonthName:
    case EnglishShortMonthName:
        if (!ListElement(Field(kEnglishLanguageRow, 3 + (type - EnglishDayName)), index, value)) {
            return -1;
        }
        break;
    case NativeLanguageName:
    case EnglishLanguageName:
        if (!field(true, type == NativeLanguageName ? 2 : 1)) {
            return -1;
        }
        break;
    case NativeCountryName:
    case EnglishCountryName:
        if (!field(false, type == NativeCountryName ? 2 : 1)) {
            return -1;
        }
        break;
    case CurrencySymbol:
    case ThousandsSeparator:
    case DecimalSeparator:
        if (!field(false, 10 + (type - CurrencySymbol))) {
            return -1;
        }
        break;
    case NameLanguagePart:
    case NameCountryPart: {
        const std::u32string source = current ? s.name : GetLocaleKey(std::u32string(n).c_str());
        value = type == NameLanguagePart ? LanguagePart(source) : GetCountryPart(source.c_str());
        break;
    }
    case AmDesignator:
    case PmDesignator: {
        std::u32string designators;
        if (!QueryField(current, false, 6, n, designators) || designators.empty() ||
            !ListElement(designators, type == AmDesignator ? 1 : 2, value)) {
            return -1;
        }
        break;
    }
    default:
        return -1;
    }
    return CopyOut(value, out, size);
}

bool GetLocaleValue(int32_t type, int32_t count, int32_t* out, const char32_t* name)
{
    if (type < LeftRightFlag || type > PluralCategory || !out) {
        return false;
    }
    const State& s = GetState();
    const std::u32string_view n = View(name);
    const bool current = n.empty() || n == s.name;
    std::u32string value;
    auto field = [&](bool language, int f) { return QueryField(false, language, f, n, value); };
    int32_t rule = s.pluralRule;
    switch (type) {
    case LeftRightFlag:
        *out = current ? s.leftRight : (field(false, 3) ? LeftRightOf(value) : 2);
        return true;
    case MeasurementSystem:
        *out = current ? s.measurement : (field(false, 4) ? MeasurementOf(value) : 2);
        return true;
    case ClockHours:
        *out = current ? s.clockHours : (field(false, 5) ? ClockOf(value) : 24);
        return true;
    case CodePage:
        if (current) {
            *out = s.codePage;
        } else {
            const char32_t* row = FindLocaleInfoRow(std::u32string(n).c_str());
            *out = row ? ParseDecimal(Field(row, 4)) : 0;
        }
        return true;
    case IdeographicScript:
        *out = current ? s.ideographic : (field(true, 9) && value.starts_with(U'I') ? 1 : 0);
        return true;
    case PluralRule:
        *out = current ? s.pluralRule : (field(true, 10) ? ParseDecimal(value) : 0);
        return true;
    default:
        break;
    }
    // PluralCategory
    if (!current) {
        rule = field(true, 10) ? ParseDecimal(value) : 0;
    }
    const int64_t c = count;
    const int64_t mod10 = ((c % 10) + 10) % 10;
    const int64_t mod100 = ((c % 100) + 100) % 100;
    const bool fewEnding = mod10 >= 2 && mod10 <= 4 && !(mod100 >= 10 && mod100 <= 19);
    switch (rule) {
    case 0:
    case 2:
        *out = c == 1 ? 1 : 2;
        break;
    case 1:
        *out = 1;
        break;
    case 3:
        *out = c < 2 ? 1 : 2;
        break;
    case 4:
        *out = (mod10 == 1 && mod100 != 11) ? 4 : fewEnding ? 5 : 2;
        break;
    case 5:
        *out = c == 1 ? 1 : (c >= 2 && c <= 4) ? 3 : 2;
        break;
    case 6:
        *out = c == 1 ? 1 : fewEnding ? 5 : 2;
        break;
    default:
        break; // unknown rule: the output stays as it was
    }
    return true;
}

bool ApplyToCRuntime(const char32_t* name)
{
    State& s = GetState();
    const char32_t* row = FindLocaleInfoRow(name);
    if (!row) {
        return true;
    }
    const std::u32string language = Field(row, 2);
    const std::u32string country = Field(row, 3);
    if (language.size() > 128 || country.size() > 128) {
        return true;
    }
    const std::string cName = ToUtf8(language) + "_" + ToUtf8(country);
    bool ok = true;
    for (int category : {LC_COLLATE, LC_MONETARY, LC_NUMERIC, LC_TIME}) {
        ok = std::setlocale(category, cName.c_str()) != nullptr && ok;
    }
    if (ok) {
        s.cRuntimeRow = row;
    } else {
        for (int category : {LC_COLLATE, LC_MONETARY, LC_NUMERIC, LC_TIME}) {
            std::setlocale(category, "");
        }
        s.cRuntimeRow = nullptr;
    }
    return true;
}

std::u32string GetSystemLocaleName()
{
    const State& s = GetState();
    if (s.infoRow) {
        return Field(s.infoRow, 0);
    }
    const char* cName = std::setlocale(LC_COLLATE, nullptr);
    if (!cName || !*cName || std::strcmp(cName, "C") == 0) {
        return {};
    }
    const std::string_view text(cName);
    const size_t underscore = text.find('_');
    const std::u32string language = FromUtf8(text.substr(0, underscore));
    std::u32string country;
    if (underscore != std::string_view::npos) {
        const std::string_view rest = text.substr(underscore + 1);
        country = FromUtf8(rest.substr(0, rest.find('.')));
    }
    char32_t languageCode[8];
    char32_t countryCode[8];
    if (LookUpLanguageAlias(language.c_str(), languageCode, 8) < 0 ||
        LookUpCountryAlias(country.c_str(), countryCode, 8) < 0) {
        return {};
    }
    for (const char32_t* row : kLocaleInfoTable) {
        if (ListHolds(Field(row, 2), languageCode) && ListHolds(Field(row, 3), countryCode)) {
            return Field(row, 0);
        }
    }
    return {};
}

int32_t LookUpCountryAlias(const char32_t* alias, char32_t* out, int32_t size)
{
    return LookUpAlias(kCountryAliasTable, kCountryAliasRowCount, alias, out, size);
}

int32_t LookUpLanguageAlias(const char32_t* alias, char32_t* out, int32_t size)
{
    return LookUpAlias(kLanguageAliasTable, kLanguageAliasRowCount, alias, out, size);
}

} // namespace Quarro::Locale
