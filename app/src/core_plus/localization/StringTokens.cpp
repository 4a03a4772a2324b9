// Token markup: the formatter and token parser, token ids, the token map and the language modifiers.
#include "core_plus/localization/StringTokens.h"

#include "core_plus/CustomTextManager.h"
#include "locale/Locale.h"

#include "zq/stdc/UTF.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Pallo::Localization {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ---- Letter tables of the modifiers ----------------------------------------------------

struct Range
{
    char16_t first, last;
};

constexpr Range kVowels[] = {
    {0x41, 0x41},   {0x45, 0x45},   {0x49, 0x49},   {0x4F, 0x4F},   {0x55, 0x55},   {0x61, 0x61},
    {0x65, 0x65},   {0x69, 0x69},   {0x6F, 0x6F},   {0x75, 0x75},   {0xC0, 0xC6},   {0xC8, 0xCF},
    {0xD2, 0xD6},   {0xD8, 0xDC},   {0xE0, 0xE6},   {0xE8, 0xEF},   {0xF2, 0xF6},   {0xF9, 0xFC},
    {0x100, 0x105}, {0x112, 0x11B}, {0x128, 0x133}, {0x14C, 0x153}, {0x168, 0x173}, {0x19F, 0x1A1},
    {0x1CD, 0x1E3}, {0x1EA, 0x1ED}, {0x1FA, 0x20F}, {0x214, 0x217}, {0x226, 0x231},
};
constexpr Range kHY[] = {{0x48, 0x48},   {0x59, 0x59},   {0x68, 0x68},   {0x79, 0x79},   {0xFD, 0xFD},  {0xFF, 0xFF},
                         {0x124, 0x127}, {0x176, 0x178}, {0x1F6, 0x1F6}, {0x21E, 0x21F}, {0x232, 0x233}};
constexpr Range kI[] = {{0x49, 0x49},   {0x69, 0x69},   {0xCC, 0xCF},  {0xEC, 0xEF},
                        {0x128, 0x133}, {0x1CF, 0x1D0}, {0x208, 0x20B}};
constexpr Range kO[] = {{0x4F, 0x4F}, {0x6F, 0x6F},   {0xD2, 0xD6},   {0xD8, 0xD8},   {0xF0, 0xF0},   {0xF2, 0xF6},
                        {0xF8, 0xF8}, {0x1D1, 0x1D2}, {0x1EA, 0x1ED}, {0x20C, 0x20F}, {0x22A, 0x231}, {0x275, 0x276}};

template <size_t N>
bool InTable(const Range (&table)[N], char16_t c)
{
    auto at =
        std::upper_bound(std::begin(table), std::end(table), c, [](char16_t v, const Range& r) { return v < r.first; });
    return at != std::begin(table) && c <= std::prev(at)->last;
}

// The first character of UTF-8 text, or 0 for the empty text.
char16_t FirstChar(std::string_view text, size_t* length = nullptr)
{
    if (text.empty()) {
        return 0;
    }
    const std::string copy(text.substr(0, 4));
    const char* next = nullptr;
    const char16_t c = Quarro::StdC::DecodeUTF8Char(copy.c_str(), &next);
    if (length) {
        *length = static_cast<size_t>(next - copy.c_str());
    }
    return c;
}

int32_t LeadingNumber(std::string_view text)
{
    const std::string copy(text);
    return static_cast<int32_t>(std::strtol(copy.c_str(), nullptr, 10));
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) {
            return false;
        }
    }
    return true;
}

bool LastIsSibilant(std::string_view text)
{
    return !text.empty() && std::strchr("SXZsxz", text.back()) != nullptr && text.back() != 0;
}

// The text's code points mapped by f, starting at `from`, as UTF-8.
template <class Map>
std::string MapCodePoints(const std::string& text, Map f, size_t count)
{
    std::u32string points = Quarro::Locale::FromUtf8(text);
    std::u32string out;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i < count) {
            f(points[i], out);
        } else {
            out += points[i];
        }
    }
    return Quarro::Locale::ToUtf8(out);
}

} // namespace

uint32_t HashToken(std::string_view name)
{
    return HashTextKey(name);
}

// ---- Token ids and the token map ---------------------------------------------------------

uint32_t TokenProvider::ParseTokenId(const char* text, size_t& position, size_t end)
{
    if (position >= end) {
        return 0;
    }
    const std::string_view all(text, end);
    size_t idEnd = all.find('.', position);
    enum
    {
        AtDot,
        AtMark,
        AtEnd
    } stop = AtDot;
    if (idEnd == std::string_view::npos) {
        const size_t bar = all.find('|', position + 1);
        const size_t colon = all.find(':', position + 1);
        idEnd = std::min(bar, colon);
        stop = AtMark;
        if (idEnd == std::string_view::npos) {
            idEnd = end;
            stop = AtEnd;
        }
    }
    const std::string_view id = all.substr(position, idEnd - position);
    if (id.size() == 1 && IsDigit(id[0])) {
        position = std::min(position + 2, end);
        return static_cast<uint32_t>(id[0] - '0');
    }
    position = stop == AtEnd ? end : stop == AtDot ? idEnd + 1 : idEnd;
    return HashToken(!id.empty() && id[0] == '#' ? id.substr(1) : id);
}

bool TokenMap::SetToken(int index, TokenData* value)
{
    if (index < 0 || index > 15) {
        return false;
    }
    mValues[static_cast<uint32_t>(index)] = value;
    return true;
}

bool TokenMap::SetToken(const char* name, TokenData* value)
{
    const uint32_t key = HashToken(name ? name : "");
    if (key < 16) {
        return false;
    }
    mValues[key] = value;
    return true;
}

TokenData* TokenMap::GetToken(const char* text, size_t& position, size_t end)
{
    const bool digit = position < end && IsDigit(text[position]);
    const uint32_t id = ParseTokenId(text, position, end);
    if (digit != (id < 16)) {
        return nullptr;
    }
    auto found = mValues.find(id);
    return found == mValues.end() ? nullptr : found->second;
}

// ---- Formatting --------------------------------------------------------------------------

bool LocalizationService::FormatString(std::string_view text, std::string& out, TokenProvider* provider, uint8_t flags,
                                       uint32_t key)
{
    if (!provider || provider->IsEmpty()) {
        out += text;
        return true;
    }
    const size_t first = text.find('{');
    if (first == std::string_view::npos) {
        out += text;
        return true;
    }
    // Texts holding a bare positional token ("{0}") belong to other formatters.
    for (size_t at = text.find('{', first); at != std::string_view::npos; at = text.find('{', at + 1)) {
        if (at + 2 < text.size() && IsDigit(text[at + 1]) && text[at + 2] == '}') {
            out += text;
            return true;
        }
    }

    ParseContext context;
    context.mpService = this;
    context.mpProvider = provider;
    context.mNestedFlags = flags;
    context.mSource = text;
    context.mKey = key;
    if (mFormatDepth >= kMaxNesting) {
        ReportError(&context, "0x%08X - Token nesting deeper than %d levels in '%s'", key, kMaxNesting,
                    context.mSource.c_str());
        return false;
    }
    struct DepthScope
    {
        int& depth;
        explicit DepthScope(int& d) : depth(d) { ++depth; }
        ~DepthScope() { --depth; }
    } depthScope(mFormatDepth);

    bool result = true;
    size_t cursor = 0;
    for (size_t open = first; open != std::string_view::npos; open = text.find('{', cursor)) {
        out += text.substr(cursor, open - cursor);
        size_t close = open + 1;
        for (int depth = 1; close < text.size(); ++close) {
            if (text[close] == '{') {
                ++depth;
            } else if (text[close] == '}' && --depth == 0) {
                break;
            }
        }
        const char* contentStart = text.data() + open + 1;
        const char* contentEnd = text.data() + std::min(close, text.size());
        result = ParseToken(this, &context, contentStart, contentEnd, out);
        cursor = std::min(close + 1, text.size());
        if (out.size() > kMaxOutputBytes) {
            return false;
        }
        if (cursor >= text.size()) {
            break;
        }
    }
    out += text.substr(cursor);
    return result;
}

bool LocalizationService::ParseToken(LocalizationService* service, ParseContext* context, const char* start,
                                     const char* end, std::string& out)
{
    if (!context || !service || !context->mpProvider) {
        return false;
    }
    const std::string content(start, end);
    if (content.empty()) {
        return true;
    }
    uint64_t flags = 0;
    bool negate = false;
    size_t position = 0;
    for (; position < content.size(); ++position) {
        const char c = content[position];
        if (c == '#' || IsDigit(c)) {
            break;
        }
        if (c == '.') {
            break;
        }
        if (c == '!') {
            negate = true;
            continue;
        }
        if (c >= 'A' && c <= 'Z') {
            flags |= negate ? NegatedFlagBit(c) : FlagBit(c);
        }
        negate = false;
    }
    if (position >= content.size() || content[position] == '.') {
        service->ReportError(context, "0x%08X - Illegal string token: %s", context->mKey, content.c_str());
    } else if (negate) {
        service->ReportError(context, "0x%08X - Token flags negation does not specify flag to negate: %s",
                             context->mKey, content.c_str());
    }
    if (position >= content.size()) {
        service->ReportError(context, "0x%08X - Illegal token '%s' found in '%s'", context->mKey, content.c_str(),
                             context->mSource.c_str());
        return false;
    }
    TokenData* value = context->mpProvider->GetToken(content.c_str(), position, content.size());
    if (!value) {
        service->ReportError(context, "0x%08X - Illegal token '%s' found in '%s'", context->mKey, content.c_str(),
                             context->mSource.c_str());
        return false;
    }
    const std::string field = content.substr(std::min(position, content.size()));
    if (!service->mSubstitutionHook(out, field, flags, value, *context)) {
        service->ReportError(context, "0x%08X - Invalid token '%s' found in '%s'", context->mKey, field.c_str(),
                             context->mSource.c_str());
        return false;
    }
    return true;
}

bool TokenData::AppendSubstitution(std::string& out, std::string_view field, uint64_t flags, TokenData* value,
                                   ParseContext& context)
{
    if (!value) {
        return false;
    }
    std::string defaulted;
    if (field.empty() || field[0] == ':' || field[0] == '|' || field[0] == '~') {
        field = value->ApplyDefaultField(field, defaulted);
    }
    std::string scratch;
    bool first = true;
    size_t begin = 0;
    while (begin <= field.size()) {
        const size_t bar = std::min(field.find('|', begin), field.size());
        const std::string_view piece = field.substr(begin, bar - begin);
        begin = bar + 1;
        if (piece.empty()) {
            continue;
        }
        const bool ok =
            first ? value->Substitute(context, scratch, piece, flags) : ApplyStringModifier(context, piece, scratch);
        if (!ok) {
            return false;
        }
        first = false;
    }
    out += scratch;
    return true;
}

// ---- Modifiers ---------------------------------------------------------------------------

bool ApplyStringModifier(ParseContext& context, std::string_view modifier, std::string& text)
{
    std::vector<std::string_view> pieces;
    for (size_t begin = 0;;) {
        const size_t slash = modifier.find('/', begin);
        pieces.push_back(
            modifier.substr(begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin));
        if (slash == std::string_view::npos) {
            break;
        }
        begin = slash + 1;
    }
    const std::string name(pieces[0]);
    const char16_t first = FirstChar(text);
    const bool empty = text.empty();
    auto choose = [&](size_t n) {
        if (pieces.size() - 1 < n) {
            if (context.mpService) {
                context.mpService->ReportError(&context, "Modifier %s requires %d or more arguments", name.c_str(),
                                               static_cast<int>(n));
            }
            return false;
        }
        text.insert(0, pieces[n]);
        return true;
    };
    auto startsWithOneOf = [&](auto& table) { return !empty && InTable(table, first); };
    auto startsWithHThen = [&](auto& table) {
        if (empty || (first != u'H' && first != u'h')) {
            return false;
        }
        return InTable(table, FirstChar(std::string_view(text).substr(1)));
    };

    if (name == "enAn") {
        bool an = startsWithOneOf(kVowels);
        if (!an) {
            const int32_t n = LeadingNumber(text);
            an = n == 8 || n == 11 || n == 18 || (n >= 80 && n <= 89) || (n >= 800 && n <= 899) ||
                 (n >= 8000 && n <= 8999);
        }
        text.insert(0, an ? "an " : "a ");
        return true;
    }
    if (name == "enHouseholdNamePlural") {
        if (EndsWithIgnoringCase(text, "ews") || EndsWithIgnoringCase(text, "ers") ||
            EndsWithIgnoringCase(text, "ges")) {
            return true;
        }
        if (empty) {
            text = "s";
        } else if (EndsWithIgnoringCase(text, "ch") || EndsWithIgnoringCase(text, "sh") || LastIsSibilant(text)) {
            text += "es";
        } else {
            text += "s";
        }
        return true;
    }
    if (name == "frPossessive") {
        text.insert(0, startsWithOneOf(kHY) || startsWithOneOf(kVowels) ? "d'" : "de ");
        return true;
    }
    if (name == "frVowel") {
        return choose(startsWithOneOf(kHY) || startsWithOneOf(kVowels) ? 1 : 2);
    }
    if (name == "esAnd") {
        text.insert(0, startsWithOneOf(kI) || startsWithHThen(kI) ? "e " : "y ");
        return true;
    }
    if (name == "esOr") {
        text.insert(0, startsWithOneOf(kO) || startsWithHThen(kO) ? "u " : "o ");
        return true;
    }
    if (name == "itNumber") {
        const int32_t n = LeadingNumber(text);
        return choose(n == 0 ? 3 : (n == 8 || n == 11 || (n >= 80 && n <= 89) || (n >= 800 && n <= 899)) ? 2 : 1);
    }
    if (name == "itTime") {
        return choose(LeadingNumber(text) == 1 ? 2 : 1);
    }
    if (name == "sePossessive") {
        if (empty) {
            text = "s";
        } else if (!(EndsWithIgnoringCase(text, "ch") || EndsWithIgnoringCase(text, "sh") || LastIsSibilant(text))) {
            text += "s";
        }
        return true;
    }
    if (name == "xxLower") {
        text = MapCodePoints(
            text, [](char32_t c, std::u32string& out) { out += char32_t(u_tolower(UChar32(c))); }, 1);
        return true;
    }
    if (name == "xxUpper") {
        text = MapCodePoints(
            text,
            [](char32_t c, std::u32string& out) {
                if (c == 0xDF) {
                    out += U"SS";
                } else {
                    out += char32_t(u_toupper(UChar32(c)));
                }
            },
            1);
        return true;
    }
    if (name == "xxAllCaps") {
        text = MapCodePoints(
            text,
            [](char32_t c, std::u32string& out) {
                const char32_t upper = char32_t(u_toupper(UChar32(c)));
                if (upper == 0xDF) {
                    out += U"SS";
                } else {
                    out += upper;
                }
            },
            SIZE_MAX);
        return true;
    }
    if (context.mpService) {
        context.mpService->ReportError(&context, "Unknown string modifier %s", name.c_str());
    }
    return false;
}

std::string EscapeMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

} // namespace Pallo::Localization
