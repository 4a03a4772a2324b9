// Numbered-placeholder formatting of engine texts.
#include "zq/format/Format.h"

#include <cstdio>

namespace zq::format {

PlaceholderMatch FindPlaceholder(std::string_view text, std::string_view index, size_t start)
{
    size_t pos = start;
    while (pos < text.size()) {
        const size_t open = text.find('{', pos);
        if (open == std::string_view::npos || open + 1 >= text.size()) {
            return {};
        }
        const size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) {
            return {};
        }
        const std::string_view content = text.substr(open + 1, close - open - 1);
        if (content.starts_with(index)) {
            const size_t after = index.size();
            if (after == content.size()) {
                return {static_cast<int64_t>(open), close - open + 1, {}};
            }
            if (content[after] == ':') {
                return {static_cast<int64_t>(open), close - open + 1, content.substr(after + 1)};
            }
        }
        pos = open + 1;
    }
    return {};
}

void FormatArg::AppendTo(std::string& out) const
{
    if (mIsText) {
        out.append(mText);
        return;
    }
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(mValue));
    out.append(digits, n > 0 ? static_cast<size_t>(n) : 0);
}

namespace {

void ReplaceAll(std::string& text, std::string_view index, const FormatArg& arg)
{
    std::string replacement;
    arg.AppendTo(replacement);
    size_t from = 0;
    for (;;) {
        const PlaceholderMatch match = FindPlaceholder(text, index, from);
        if (match.offset < 0) {
            return;
        }
        const size_t at = static_cast<size_t>(match.offset);
        text.replace(at, match.length, replacement);
        from = at + replacement.size();
    }
}

} // namespace

std::string Format2(std::string_view pattern, const FormatArg& a, const FormatArg& b)
{
    std::string text(pattern);
    ReplaceAll(text, "0", a);
    ReplaceAll(text, "1", b);
    return text;
}

} // namespace zq::format
