// Numbered-placeholder formatting ("{0}", "{1:spec}") of engine texts: the two-argument form the engine's
// subsystems use for names and messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zq::format {

// Where FindPlaceholder found a placeholder: offset of its '{' (-1 when none), its length
// including both braces, and the text between ':' and '}' (empty when there is no ':').
struct PlaceholderMatch
{
    int64_t offset = -1;
    size_t length = 0;
    std::string_view spec;
};

// Any thread. Finds the first placeholder for the argument whose decimal index text is index,
// searching text from start. Index 1 never matches "{10}": the index text must be followed by
// '}' or ':'. A '{' with no later '}' ends the search.
PlaceholderMatch FindPlaceholder(std::string_view text, std::string_view index, size_t start);

// One formatting argument: an integer in decimal or a text (a null text shows "(null)").
class FormatArg
{
public:
    FormatArg(int32_t value) : mIsText(false), mValue(value) {}
    FormatArg(int64_t value) : mIsText(false), mValue(value) {}
    FormatArg(const char* text) : mIsText(true), mText(text ? std::string_view(text) : std::string_view("(null)")) {}
    FormatArg(std::string_view text) : mIsText(true), mText(text) {}
    FormatArg(const std::string& text) : mIsText(true), mText(text) {}

    void AppendTo(std::string& out) const;

private:
    bool mIsText;
    int64_t mValue = 0;
    std::string_view mText;
};

// Any thread. A new text: pattern with every "{0}" replaced by a, then every "{1}" by b. A
// replacement is not rescanned for its own index (a holding "{0}" stays), but the second pass
// sees what the first inserted. Specs after ':' are ignored by these two argument kinds.
// Never fails.
std::string Format2(std::string_view pattern, const FormatArg& a, const FormatArg& b);

} // namespace zq::format
