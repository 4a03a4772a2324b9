// Tests of the text field: editing events, typing through the window, the return key and composed-character prefixes.
#include "uikit/TextField.h"
#include "UIKitTestSupport.h"
#include "uikit/Window.h"

#include <SDL.h>

namespace host::uikit {
namespace {

class TextFields : public test::HostTest
{
};

TEST_F(TextFields, EditingRunsFromFocusThroughTypingToTheReturnKey)
{
    Window window(app->GetMainScreen().GetBounds());
    window.MakeKeyAndVisible();
    auto field = std::make_shared<TextField>(Rect{{10, 10}, {200, 30}});
    window.AddSubview(field);
    std::vector<std::string> events;
    field->SetEventHandler([&](TextField& f, TextField::Event e) {
        events.push_back(e == TextField::Event::EditingDidBegin  ? "begin"
                         : e == TextField::Event::EditingChanged ? "changed:" + f.GetText()
                                                                 : "end");
    });
    field->SetShouldReturn([&](TextField& f) {
        events.push_back("return");
        f.ResignFirstResponder();
        return true;
    });

    window.SendTouch(1, TouchPhase::Began, {300, 300}, 0.0); // outside the field: the window's own
    window.SendTouch(1, TouchPhase::Ended, {300, 300}, 0.0);
    EXPECT_EQ(window.GetTouchCount(), 0u);
    window.SendTouch(0, TouchPhase::Began, {20, 20}, 0.0); // a tap focuses
    window.SendTouch(0, TouchPhase::Ended, {20, 20}, 0.0);
    window.SendText("h\xc3\xa9");
    window.SendKey(true, KeyPress{SDLK_BACKSPACE});
    window.SendText("y");
    window.SendKey(true, KeyPress{SDLK_RETURN});
    EXPECT_EQ(events,
              (std::vector<std::string>{"begin", "changed:h\xc3\xa9", "changed:h", "changed:hy", "return", "end"}));
    EXPECT_FALSE(field->IsFirstResponder());
    window.SendText("lost");
    EXPECT_EQ(field->GetText(), "hy");

    // Focus in code and resigning without the return key give begin and end too.
    events.clear();
    EXPECT_TRUE(field->Focus());
    EXPECT_TRUE(field->Focus());
    field->ResignFirstResponder();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
}

TEST(TextField, LengthsCountUtf16UnitsAndPrefixesKeepComposedCharactersWhole)
{
    EXPECT_EQ(TextField::Utf16Length("abc"), 3u);
    EXPECT_EQ(TextField::Utf16Length("\xc3\xa9"), 1u);         // é
    EXPECT_EQ(TextField::Utf16Length("\xf0\x9f\x98\x80"), 2u); // an emoji outside the basic plane
    EXPECT_EQ(TextField::Utf16Length("\xff"), 1u);             // a stray byte counts as one character

    EXPECT_EQ(TextField::ComposedPrefix("abcdef", 4), "abcd");
    EXPECT_EQ(TextField::ComposedPrefix("ab", 4), "ab");
    // e + combining acute: cutting after the e keeps the accent with it.
    EXPECT_EQ(TextField::ComposedPrefix("ae\xcc\x81z", 2), "ae\xcc\x81");
    // A surrogate pair is never split: with room for one unit it is left out.
    EXPECT_EQ(TextField::ComposedPrefix("a\xf0\x9f\x98\x80", 2), "a");
    // Joined emoji (man, joiner, woman) stay together.
    std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9";
    EXPECT_EQ(TextField::ComposedPrefix(family + "x", 2), family);
    EXPECT_EQ(TextField::ComposedPrefix("abc", 0), "");
}

} // namespace
} // namespace host::uikit
