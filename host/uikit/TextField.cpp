// A single-line text field: editing, UTF-16 length and composed-character prefixes.
#include "uikit/TextField.h"

#include <SDL.h>

namespace host::uikit {

namespace {

// Decodes one UTF-8 sequence at i; malformed bytes count as one replacement character each.
char32_t Decode(const std::string& s, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((cc >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

bool Extends(char32_t cp)
{
    return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
           (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x200D ||
           (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0100 && cp <= 0xE01EF);
}

} // namespace

TextField::TextField(Rect frame) : View(frame) {}

size_t TextField::Utf16Length(const std::string& utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();) {
        units += Decode(utf8, i) > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::string TextField::ComposedPrefix(const std::string& utf8, size_t maxUnits)
{
    size_t units = 0;
    size_t i = 0;
    char32_t previous = 0;
    while (i < utf8.size()) {
        size_t start = i;
        char32_t cp = Decode(utf8, i);
        size_t width = cp > 0xFFFF ? 2 : 1;
        // A joiner glues the next character to the one before it.
        bool continues = Extends(cp) || previous == 0x200D;
        if (units + width > maxUnits && !(continues && start > 0)) {
            return utf8.substr(0, start);
        }
        units += width;
        previous = cp;
    }
    return utf8;
}

void TextField::Send(Event event)
{
    if (mHandler) {
        mHandler(*this, event);
    }
}

void TextField::DidBecomeFirstResponder()
{
    mEditing = true;
    Send(Event::EditingDidBegin);
}

bool TextField::ResignFirstResponder()
{
    bool wasEditing = mEditing;
    mEditing = false;
    View::ResignFirstResponder();
    if (wasEditing) {
        Send(Event::EditingDidEnd);
    }
    return true;
}

void TextField::InsertText(const std::string& utf8)
{
    if (utf8 == "\n" || utf8 == "\r") {
        PressBegan(KeyPress{SDLK_RETURN, SDL_SCANCODE_RETURN, 0, false});
        return;
    }
    mText += utf8;
    Send(Event::EditingChanged);
}

void TextField::DeleteBackward()
{
    if (mText.empty()) {
        return;
    }
    size_t end = mText.size();
    do {
        --end;
    } while (end > 0 && (static_cast<unsigned char>(mText[end]) >> 6) == 2);
    mText.erase(end);
    Send(Event::EditingChanged);
}

bool TextField::PressBegan(const KeyPress& key)
{
    if (key.keyCode == SDLK_RETURN || key.keyCode == SDLK_KP_ENTER) {
        if (mShouldReturn) {
            mShouldReturn(*this);
        }
        return true;
    }
    return View::PressBegan(key);
}

void TextField::TouchesBegan(const std::vector<Touch>& touches)
{
    (void)touches;
    Focus();
}

} // namespace host::uikit
