// The ASCII layout printer: a small tree of headers, paragraphs and lists laid out for a fixed line width.
//
// Every line the printer writes is padded with spaces to the column before the layout width and
// ended by a line feed (the writer's FillLine). A line's prefix is the prefix of every enclosing
// context, outermost first: each context's prefix text and, inside a list, the item's label on
// its first line or as many spaces on later lines. Paragraphs wrap within the width less both
// margins and every enclosing prefix and label.
#pragma once

#include "zq/QuarroSTLAllocator.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace zq {

namespace log {
class Marshaller;
}

// A value type: copying copies the whole subtree, moving moves it.
struct AsciiNode
{
    enum Kind : int32_t
    {
        kGroup = 0,
        kHeader = 1,
        kParagraph = 2,
        kList = 3,
    };
    // Header styles: 0 framed by rules of '=' above and below, any other value underlined with '-'.
    enum HeaderStyle : int32_t
    {
        kFramed = 0,
        kUnderlined = 1,
    };
    // List styles: any value other than these three is bulleted.
    enum ListStyle : uint16_t
    {
        kPlain = 0,
        kBulleted = 1,
        kNumbered = 2,
        kRoman = 3,
    };

    using NodeVector = std::vector<AsciiNode, StdAllocator<AsciiNode>>;

    explicit AsciiNode(int32_t kind = kGroup) : mKind(kind) {}

    static AsciiNode Group(std::string_view prefix = {});
    static AsciiNode Header(std::string_view title, int32_t style = kFramed);
    static AsciiNode Paragraph(std::string_view text);
    static AsciiNode List(std::string_view title, uint16_t listStyle, bool compact = false);

    int32_t mKind;
    // The group's prefix, the header's title, the paragraph's text or the list's title (may be empty).
    String mText;
    int32_t mStyle = kFramed;     // headers
    uint16_t mListStyle = kPlain; // lists
    uint16_t mCompact = 0;        // lists: 0 puts an empty line after the title and between items
    NodeVector mItems;            // lists
    NodeVector mChildren;         // groups
};

struct AsciiLayout
{
    int32_t mReserved = 7; // carried by the default layout; the printer does not use it
    int32_t mWidth = 80;
    int32_t mLeftMargin = 0;
    int32_t mRightMargin = 0;
};

// One per nesting level; the outermost is default-constructed. The printer sets the first-line
// flag before each list item and clears it once the item's label is written.
struct AsciiLayoutContext
{
    AsciiLayoutContext* mpParent = nullptr;
    String mPrefix;
    bool mInList = false;
    uint16_t mListStyle = AsciiNode::kPlain;
    int32_t mItemNumber = 0; // from 0
    int32_t mWidthIndex = 0; // the list's item count
    int32_t mBulletIndex = 0;
    bool mFirstLine = false;

    // 0 outside a list; else 0 for plain, 2 for bullets, the numbered or roman width for the
    // width index.
    int32_t GetLabelWidth() const;
    // Writes the full prefix of a line: the parent's, then this context's prefix text and label.
    void WriteLinePrefix(log::Marshaller& writer);
};

// Prints node with the default layout (width 80, no margins) from an empty outermost context.
void MarshallAscii(log::Marshaller& writer, const AsciiNode& node);
// The recursive printer.
void MarshallAscii(log::Marshaller& writer, const AsciiLayout& layout, AsciiLayoutContext& context,
                   const AsciiNode& node);

} // namespace zq
