// Tests of the ASCII layout printer: header rules, word wrapping, list labels and their alignment, nesting.
#include "zq/AsciiNode.h"

#include "zq/log/Marshaller.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using zq::AsciiNode;

// Each line padded with spaces to the column before width, then a line feed.
std::string Lines(std::initializer_list<std::string> lines, size_t width = 80)
{
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        if (line.size() < width - 1) {
            out.append(width - 1 - line.size(), ' ');
        }
        out += '\n';
    }
    return out;
}

std::string Print(const AsciiNode& node)
{
    quarrostl::string text;
    zq::log::StringMarshaller writer(text);
    zq::MarshallAscii(writer, node);
    return std::string(text.data(), text.size());
}

std::string PrintWidth(const AsciiNode& node, int32_t width, int32_t left = 0, int32_t right = 0)
{
    quarrostl::string text;
    zq::log::StringMarshaller writer(text);
    zq::AsciiLayout layout;
    layout.mWidth = width;
    layout.mLeftMargin = left;
    layout.mRightMargin = right;
    zq::AsciiLayoutContext context;
    zq::MarshallAscii(writer, layout, context, node);
    return std::string(text.data(), text.size());
}

AsciiNode ListOf(uint16_t style, std::initializer_list<const char*> items, bool compact = true, const char* title = "")
{
    AsciiNode list = AsciiNode::List(title, style, compact);
    for (const char* item : items) {
        list.mItems.push_back(AsciiNode::Paragraph(item));
    }
    return list;
}

TEST(AsciiLayout, HeadersAreFramedOrUnderlinedByTitleLengthPlusTwo)
{
    EXPECT_EQ(Print(AsciiNode::Header("Flags")), Lines({"=======", "Flags", "======="}));
    EXPECT_EQ(Print(AsciiNode::Header("Passes", AsciiNode::kUnderlined)), Lines({"Passes", "--------"}));
    EXPECT_EQ(Print(AsciiNode::Header("Any", 7)), Lines({"Any", "-----"}));
    // The rule never exceeds the width; a line longer than the width is ended without padding.
    const std::string title(100, 't');
    EXPECT_EQ(Print(AsciiNode::Header(title)),
              std::string(80, '=') + "\n" + title + "\n" + std::string(80, '=') + "\n");
}

TEST(AsciiLayout, ParagraphsWrapBetweenWordsWithinTheRoom)
{
    // Room 20: a line takes words while its length + 1 + the word's stays below 20, so it holds
    // at most 19 characters.
    EXPECT_EQ(PrintWidth(AsciiNode::Paragraph("aaa bbb ccc ddd eee fff ggg"), 20),
              Lines({"aaa bbb ccc ddd eee", "fff ggg"}, 20));
    EXPECT_EQ(PrintWidth(AsciiNode::Paragraph("aaaa bbbb cccc dddd e"), 20), Lines({"aaaa bbbb cccc dddd", "e"}, 20));
    // Margins narrow the room but are not printed.
    EXPECT_EQ(PrintWidth(AsciiNode::Paragraph("aaa bbb ccc ddd"), 20, 3, 4), Lines({"aaa bbb ccc", "ddd"}, 20));
    // A word longer than the room is preceded by an empty line and printed whole.
    const std::string word(25, 'w');
    EXPECT_EQ(PrintWidth(AsciiNode::Paragraph("ab " + word + " cd"), 20), Lines({"ab", word, "cd"}, 20));
    EXPECT_EQ(PrintWidth(AsciiNode::Paragraph(word), 20), Lines({"", word}, 20));
    // A word of room - 1 characters also starts with an empty line: the space is counted even
    // on an empty line.
    EXPECT_EQ(PrintWidth(AsciiNode::Paragraph(std::string(19, 'x')), 20), Lines({"", std::string(19, 'x')}, 20));
    EXPECT_EQ(PrintWidth(AsciiNode::Paragraph(std::string(18, 'x')), 20), Lines({std::string(18, 'x')}, 20));
}

TEST(AsciiLayout, ParagraphSplittingKeepsRepeatedSeparators)
{
    // A second space is kept at the start of the next word.
    EXPECT_EQ(Print(AsciiNode::Paragraph("a  b   c")), Lines({"a  b   c"}));
    EXPECT_EQ(Print(AsciiNode::Paragraph(" lead")), Lines({" lead"}));
    // Line feeds end lines; a repeated one is an empty line, never a raw line feed inside one.
    EXPECT_EQ(Print(AsciiNode::Paragraph("one\ntwo")), Lines({"one", "two"}));
    EXPECT_EQ(Print(AsciiNode::Paragraph("one\n\ntwo\n")), Lines({"one", "", "two"}));
    EXPECT_EQ(Print(AsciiNode::Paragraph("")), "");
}

TEST(AsciiLayout, ListLabelsAlignInTheFieldOfTheirWidth)
{
    EXPECT_EQ(Print(ListOf(AsciiNode::kNumbered, {"one", "two", "three"})),
              Lines({"  1. one", "  2. two", "  3. three"}));
    EXPECT_EQ(Print(ListOf(AsciiNode::kRoman, {"a", "b", "c", "d"})),
              Lines({"  i.   a", "  ii.  b", "  iii. c", "  iv.  d"}));
    EXPECT_EQ(Print(ListOf(AsciiNode::kPlain, {"a", "b"})), Lines({"  a", "  b"}));
    EXPECT_EQ(Print(ListOf(AsciiNode::kBulleted, {"a", "b"})), Lines({"  - a", "  - b"}));
    EXPECT_EQ(Print(ListOf(9, {"a"})), Lines({"  - a"}));
    // The width is looked up by item count: nine numbered items already take four columns.
    EXPECT_EQ(Print(ListOf(AsciiNode::kNumbered, {"a", "b", "c", "d", "e", "f", "g", "h", "i"})).substr(0, 80),
              Lines({"  1.  a"}));
}

TEST(AsciiLayout, ContinuationLinesIndentByTheLabelWidth)
{
    // Room: 20 - (2 + 3) = 15.
    EXPECT_EQ(PrintWidth(ListOf(AsciiNode::kNumbered, {"aaaa bbbb cccc dddd", "x"}), 20),
              Lines({"  1. aaaa bbbb cccc", "     dddd", "  2. x"}, 20));
    // Room: 20 - (2 + 2) = 16.
    EXPECT_EQ(PrintWidth(ListOf(AsciiNode::kBulleted, {"aaaa bbbb cccc dddd"}), 20),
              Lines({"  - aaaa bbbb cccc", "    dddd"}, 20));
}

TEST(AsciiLayout, ListTitleAndSpacingFollowTheCompactFlag)
{
    EXPECT_EQ(Print(ListOf(AsciiNode::kNumbered, {"a", "b"}, false, "Details")),
              Lines({"Details", "", "  1. a", "", "  2. b"}));
    EXPECT_EQ(Print(ListOf(AsciiNode::kNumbered, {"a", "b"}, true, "Details")), Lines({"Details", "  1. a", "  2. b"}));
    // An empty title writes no title line, and no empty line after it.
    EXPECT_EQ(Print(ListOf(AsciiNode::kNumbered, {"a", "b"}, false)), Lines({"  1. a", "", "  2. b"}));
    EXPECT_EQ(Print(ListOf(AsciiNode::kNumbered, {}, false, "Empty")), Lines({"Empty", ""}));
}

TEST(AsciiLayout, NestedListsTakeTheNextBulletCyclically)
{
    // Depth 1 '-', then '+', '=', '+' (index 0) and '-' again.
    AsciiNode inner = ListOf(AsciiNode::kBulleted, {"e"});
    for (const char* title : {"d", "c", "b", "a"}) {
        AsciiNode outer = AsciiNode::List("", AsciiNode::kBulleted, true);
        AsciiNode item = AsciiNode::List(title, AsciiNode::kBulleted, true);
        item.mItems = std::move(inner.mItems);
        outer.mItems.push_back(std::move(item));
        inner = std::move(outer);
    }
    // Each level adds its two spaces and the label width of every enclosing level.
    EXPECT_EQ(Print(inner),
              Lines({"  - a", "      + b", "          = c", "              + d", "                  - e"}));
}

TEST(AsciiLayout, AnUntitledNestedListStartsOnTheItemsLabelLine)
{
    AsciiNode outer = AsciiNode::List("", AsciiNode::kNumbered, true);
    outer.mItems.push_back(ListOf(AsciiNode::kBulleted, {"x", "y"}));
    EXPECT_EQ(Print(outer), Lines({"  1.   + x", "       + y"}));
}

TEST(AsciiLayout, GroupsPrefixTheirChildrenAndSeparateThemByEmptyLines)
{
    AsciiNode group = AsciiNode::Group("> ");
    group.mChildren.push_back(AsciiNode::Header("Error", AsciiNode::kUnderlined));
    group.mChildren.push_back(AsciiNode::Paragraph("text"));
    EXPECT_EQ(Print(group), Lines({"> Error", "> -------", "", "> text"}));

    // A group as a list item: the item's label is written once, and the group's lists continue
    // the bullet sequence.
    AsciiNode item = AsciiNode::Group();
    item.mChildren.push_back(AsciiNode::Paragraph("first"));
    item.mChildren.push_back(ListOf(AsciiNode::kBulleted, {"deep"}));
    AsciiNode list = AsciiNode::List("", AsciiNode::kBulleted, true);
    list.mItems.push_back(item);
    list.mItems.push_back(AsciiNode::Paragraph("second"));
    EXPECT_EQ(Print(list), Lines({"  - first", "    ", "      + deep", "  - second"}));
}

TEST(AsciiLayout, LongNumberedAndRomanListsKeepTheirLabelsAligned)
{
    AsciiNode numbered = AsciiNode::List("", AsciiNode::kNumbered, true);
    AsciiNode roman = AsciiNode::List("", AsciiNode::kRoman, true);
    for (int i = 0; i < 20; ++i) {
        numbered.mItems.push_back(AsciiNode::Paragraph("x"));
        roman.mItems.push_back(AsciiNode::Paragraph("x"));
    }
    const std::string n = Print(numbered);
    EXPECT_EQ(n.substr(0, 80), Lines({"  1.  x"}));
    EXPECT_EQ(n.substr(15 * 80, 80), Lines({"  16. x"}));
    EXPECT_EQ(n.substr(19 * 80, 80), Lines({"  20. x"}));
    const std::string r = Print(roman);
    // The longest label of twenty, "xviii. ", sets the field.
    EXPECT_EQ(r.substr(0, 80), Lines({"  i.     x"}));
    EXPECT_EQ(r.substr(15 * 80, 80), Lines({"  xvi.   x"}));
    EXPECT_EQ(r.substr(17 * 80, 80), Lines({"  xviii. x"}));
    EXPECT_EQ(r.substr(19 * 80, 80), Lines({"  xx.    x"}));
}

TEST(AsciiLayout, NodesCopyDeepAndMove)
{
    AsciiNode group = AsciiNode::Group();
    group.mChildren.push_back(ListOf(AsciiNode::kNumbered, {"a", "b"}));
    AsciiNode copy = group;
    copy.mChildren[0].mItems[0].mText = "changed";
    EXPECT_EQ(std::string(group.mChildren[0].mItems[0].mText.c_str()), "a");
    const std::string before = Print(group);
    AsciiNode moved = std::move(group);
    EXPECT_EQ(Print(moved), before);
    EXPECT_EQ(Print(AsciiNode(42)), "");
}

} // namespace
