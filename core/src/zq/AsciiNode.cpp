// The ASCII layout printer: labels, line prefixes, word wrapping and the recursive walk over the node tree.
#include "zq/AsciiNode.h"

#include "zq/log/Marshaller.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zq {

namespace {

// ---------------------------------------------------------------------------
// Labels
// ---------------------------------------------------------------------------

constexpr const char* kBullets[4] = {"+ ", "- ", "+ ", "= "};

// Label widths by width index for 16 entries. The index is the list's item count, so entry i
// fits the labels of i + 1 items; past the tables the same rule is computed.
constexpr int32_t kNumberedWidths[16] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4};
constexpr int32_t kRomanWidths[16] = {3, 4, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6};

// Lower-case numeral digits of ones, tens and hundreds; thousands repeat 'm'.
constexpr const char* kRomanOnes[10] = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
constexpr const char* kRomanTens[10] = {"", "x", "xx", "xxx", "xl", "l", "lx", "lxx", "lxxx", "xc"};
constexpr const char* kRomanHundreds[10] = {"", "c", "cc", "ccc", "cd", "d", "dc", "dcc", "dccc", "cm"};
constexpr int32_t kRomanDigitLengths[10] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 2};

String RomanNumeral(uint32_t n)
{
    String text(n / 1000, 'm');
    text += kRomanHundreds[n / 100 % 10];
    text += kRomanTens[n / 10 % 10];
    text += kRomanOnes[n % 10];
    return text;
}

int32_t RomanLengthBelowThousand(uint32_t n)
{
    return kRomanDigitLengths[n / 100 % 10] + kRomanDigitLengths[n / 10 % 10] + kRomanDigitLengths[n % 10];
}

// The longest numeral of 1 to n: the same thousands with the longest remainder up to n's, or one
// thousand fewer with the longest remainder of all (888).
int32_t LongestRomanNumeral(uint32_t n)
{
    const uint32_t thousands = n / 1000;
    const uint32_t rest = n % 1000;
    int32_t best = 0;
    for (uint32_t r = 0; r <= rest; ++r) {
        best = std::max(best, RomanLengthBelowThousand(r));
    }
    best += static_cast<int32_t>(thousands);
    if (thousands > 0) {
        best = std::max(best, static_cast<int32_t>(thousands - 1) + RomanLengthBelowThousand(888));
    }
    return best;
}

int32_t DecimalDigits(uint32_t n)
{
    int32_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

int32_t NumberedWidth(int32_t index)
{
    if (index < 16) {
        return kNumberedWidths[std::max(index, 0)];
    }
    return DecimalDigits(static_cast<uint32_t>(index) + 1) + 2;
}

int32_t RomanWidth(int32_t index)
{
    if (index < 16) {
        return kRomanWidths[std::max(index, 0)];
    }
    return LongestRomanNumeral(static_cast<uint32_t>(index) + 1) + 2;
}

// The label of the context's current item.
String Label(const AsciiLayoutContext& context)
{
    const uint32_t number = static_cast<uint32_t>(std::max(context.mItemNumber, 0)) + 1;
    switch (context.mListStyle) {
    case AsciiNode::kPlain:
        return String();
    case AsciiNode::kNumbered: {
        char text[16];
        std::snprintf(text, sizeof(text), "%u. ", number);
        return String(text);
    }
    case AsciiNode::kRoman:
        return RomanNumeral(number) + ". ";
    default:
        return String(kBullets[context.mBulletIndex & 3]);
    }
}

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

void WriteRepeated(log::Marshaller& writer, char c, int32_t count)
{
    if (count > 0) {
        const String text(static_cast<size_t>(count), c);
        writer.Write(text.data(), text.size());
    }
}

void EndLine(log::Marshaller& writer, const AsciiLayout& layout)
{
    writer.FillLine(layout.mWidth, ' ');
}

void WriteLine(log::Marshaller& writer, const AsciiLayout& layout, AsciiLayoutContext& context, std::string_view text)
{
    context.WriteLinePrefix(writer);
    writer.Write(text.data(), text.size());
    EndLine(writer, layout);
}

// Cuts text at sep. A separator closes a non-empty token and is dropped; one met while the
// token is empty (at the start, or right after another separator) starts the next token.
template <class Visit>
void Split(std::string_view text, char sep, Visit&& visit)
{
    size_t start = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == sep && start != std::string_view::npos) {
            visit(text.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
    }
    if (start != std::string_view::npos) {
        visit(text.substr(start));
    }
}

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

void PrintGroup(log::Marshaller& writer, const AsciiLayout& layout, AsciiLayoutContext& context, const AsciiNode& node)
{
    AsciiLayoutContext child = context;
    child.mpParent = &context;
    child.mPrefix = node.mText;
    // The enclosing context already writes the item label; the group keeps the list state only
    // so that lists inside it take the next bullet.
    child.mInList = false;
    bool first = true;
    for (const AsciiNode& member : node.mChildren) {
        if (!first) {
            context.WriteLinePrefix(writer);
            EndLine(writer, layout);
        }
        first = false;
        MarshallAscii(writer, layout, child, member);
    }
}

void PrintHeader(log::Marshaller& writer, const AsciiLayout& layout, AsciiLayoutContext& context, const AsciiNode& node)
{
    const int32_t rule = std::min<int64_t>(layout.mWidth, static_cast<int64_t>(node.mText.size()) + 2);
    const String rules(static_cast<size_t>(std::max(rule, 0)), node.mStyle == AsciiNode::kFramed ? '=' : '-');
    if (node.mStyle == AsciiNode::kFramed) {
        WriteLine(writer, layout, context, rules);
        WriteLine(writer, layout, context, node.mText);
        WriteLine(writer, layout, context, rules);
    } else {
        WriteLine(writer, layout, context, node.mText);
        WriteLine(writer, layout, context, rules);
    }
}

void PrintParagraph(log::Marshaller& writer, const AsciiLayout& layout, AsciiLayoutContext& context,
                    const AsciiNode& node)
{
    int64_t room = int64_t(layout.mWidth) - layout.mLeftMargin - layout.mRightMargin;
    for (const AsciiLayoutContext* c = &context; c; c = c->mpParent) {
        room -= static_cast<int64_t>(c->mPrefix.size()) + c->GetLabelWidth();
    }
    String line;
    Split(node.mText, '\n', [&](std::string_view piece) {
        // A line feed kept at the start of a piece stands for an empty line; written raw it would
        // end a line without its prefix and padding.
        if (piece.front() == '\n') {
            WriteLine(writer, layout, context, {});
            piece.remove_prefix(1);
        }
        Split(piece, ' ', [&](std::string_view word) {
            if (static_cast<int64_t>(line.size()) + 1 + static_cast<int64_t>(word.size()) >= room) {
                WriteLine(writer, layout, context, line);
                line.assign(word.data(), word.size());
            } else {
                if (!line.empty()) {
                    line += ' ';
                }
                line.append(word.data(), word.size());
            }
        });
        if (!line.empty()) {
            WriteLine(writer, layout, context, line);
            line.clear();
        }
    });
}

void PrintList(log::Marshaller& writer, const AsciiLayout& layout, AsciiLayoutContext& context, const AsciiNode& node)
{
    if (!node.mText.empty()) {
        WriteLine(writer, layout, context, node.mText);
        if (node.mCompact == 0) {
            EndLine(writer, layout);
        }
    }
    AsciiLayoutContext child = context;
    child.mpParent = &context;
    child.mPrefix = "  ";
    child.mInList = true;
    child.mListStyle = node.mListStyle;
    child.mItemNumber = 0;
    child.mWidthIndex = static_cast<int32_t>(std::min<size_t>(node.mItems.size(), INT32_MAX - 1));
    child.mBulletIndex = (context.mBulletIndex + 1) & 3;
    bool first = true;
    for (const AsciiNode& item : node.mItems) {
        if (!first && node.mCompact == 0) {
            EndLine(writer, layout);
        }
        first = false;
        child.mFirstLine = true;
        MarshallAscii(writer, layout, child, item);
        ++child.mItemNumber;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Public
// ---------------------------------------------------------------------------

AsciiNode AsciiNode::Group(std::string_view prefix)
{
    AsciiNode node(kGroup);
    node.mText.assign(prefix.data(), prefix.size());
    return node;
}

AsciiNode AsciiNode::Header(std::string_view title, int32_t style)
{
    AsciiNode node(kHeader);
    node.mText.assign(title.data(), title.size());
    node.mStyle = style;
    return node;
}

AsciiNode AsciiNode::Paragraph(std::string_view text)
{
    AsciiNode node(kParagraph);
    node.mText.assign(text.data(), text.size());
    return node;
}

AsciiNode AsciiNode::List(std::string_view title, uint16_t listStyle, bool compact)
{
    AsciiNode node(kList);
    node.mText.assign(title.data(), title.size());
    node.mListStyle = listStyle;
    node.mCompact = compact ? 1 : 0;
    return node;
}

int32_t AsciiLayoutContext::GetLabelWidth() const
{
    if (!mInList) {
        return 0;
    }
    switch (mListStyle) {
    case AsciiNode::kPlain:
        return 0;
    case AsciiNode::kNumbered:
        return NumberedWidth(mWidthIndex);
    case AsciiNode::kRoman:
        return RomanWidth(mWidthIndex);
    default:
        return 2;
    }
}

void AsciiLayoutContext::WriteLinePrefix(log::Marshaller& writer)
{
    if (mpParent) {
        mpParent->WriteLinePrefix(writer);
    }
    writer.Write(mPrefix.data(), mPrefix.size());
    if (!mInList) {
        return;
    }
    const int32_t width = GetLabelWidth();
    if (mFirstLine) {
        const String label = Label(*this);
        writer.Write(label.data(), label.size());
        WriteRepeated(writer, ' ', width - static_cast<int32_t>(label.size()));
        mFirstLine = false;
    } else {
        WriteRepeated(writer, ' ', width);
    }
}

void MarshallAscii(log::Marshaller& writer, const AsciiNode& node)
{
    const AsciiLayout layout;
    AsciiLayoutContext context;
    MarshallAscii(writer, layout, context, node);
}

void MarshallAscii(log::Marshaller& writer, const AsciiLayout& layout, AsciiLayoutContext& context,
                   const AsciiNode& node)
{
    switch (node.mKind) {
    case AsciiNode::kGroup:
        PrintGroup(writer, layout, context, node);
        break;
    case AsciiNode::kHeader:
        PrintHeader(writer, layout, context, node);
        break;
    case AsciiNode::kParagraph:
        PrintParagraph(writer, layout, context, node);
        break;
    case AsciiNode::kList:
        PrintList(writer, layout, context, node);
        break;
    default:
        break; // unknown kinds print nothing
    }
}

} // namespace zq
