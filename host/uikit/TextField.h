// A single-line text field: text, placeholder, font, colour, keyboard traits, editing events and the return key.
#pragma once

#include "uikit/View.h"

#include <cstdint>
#include <functional>
#include <string>

namespace host::uikit {

struct Color
{
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 1.0;
    bool operator==(const Color&) const = default;
};

struct Font
{
    std::string name;
    double pointSize = 0.0;
    double lineHeight = 0.0;
};

// Editing follows the phone: becoming first responder (Focus, or a tap) sends EditingDidBegin;
// every typed text or backspace changes the text and sends EditingChanged; the return key asks
// ShouldReturn; resigning sends EditingDidEnd. There is no on-screen drawing: the field's state is
// what the host keeps and tests read. Main thread only.
class TextField : public View
{
public:
    enum class Event
    {
        EditingDidBegin,
        EditingChanged,
        EditingDidEnd,
    };

    explicit TextField(Rect frame = {});

    const std::string& GetText() const { return mText; }
    // Sets the text without sending EditingChanged, as setting it in code does on the phone.
    void SetText(std::string text) { mText = std::move(text); }
    const std::string& GetPlaceholder() const { return mPlaceholder; }
    void SetPlaceholder(std::string text) { mPlaceholder = std::move(text); }
    Color GetTextColor() const { return mColor; }
    void SetTextColor(Color color) { mColor = color; }
    const Font& GetFont() const { return mFont; }
    void SetFont(Font font) { mFont = std::move(font); }
    bool GetAdjustsFontSizeToFitWidth() const { return mAdjustsFont; }
    void SetAdjustsFontSizeToFitWidth(bool adjusts) { mAdjustsFont = adjusts; }
    double GetMinimumFontSize() const { return mMinimumFontSize; }
    void SetMinimumFontSize(double size) { mMinimumFontSize = size; }

    void SetKeyboardType(int type) { mKeyboardType = type; }
    int GetKeyboardType() const override { return mKeyboardType; }
    void SetReturnKeyType(int type) { mReturnKeyType = type; }
    int GetReturnKeyType() const override { return mReturnKeyType; }
    bool IsSecureTextEntry() const { return mSecure; }
    void SetSecureTextEntry(bool secure) { mSecure = secure; }
    int GetAutocorrectionType() const { return mAutocorrection; }
    void SetAutocorrectionType(int type) { mAutocorrection = type; }
    int GetAutocapitalizationType() const { return mAutocapitalization; }
    void SetAutocapitalizationType(int type) { mAutocapitalization = type; }
    bool GetEnablesReturnKeyAutomatically() const { return mReturnAutomatically; }
    void SetEnablesReturnKeyAutomatically(bool enables) { mReturnAutomatically = enables; }

    // The control-event target: one function for the three events.
    void SetEventHandler(std::function<void(TextField&, Event)> handler) { mHandler = std::move(handler); }
    // Asked when the return key is pressed; answering true lets the field act on it (the
    // handler decides whether to resign). Without a function the return key does nothing.
    void SetShouldReturn(std::function<bool(TextField&)> shouldReturn) { mShouldReturn = std::move(shouldReturn); }

    // The text's length in UTF-16 units, as the phone counts text length.
    static size_t Utf16Length(const std::string& utf8);
    // The longest prefix of utf8 whose UTF-16 length is at most maxUnits, extended to the end
    // of a composed character it would cut (combining marks, joiners, variation selectors,
    // surrogate pairs stay whole).
    static std::string ComposedPrefix(const std::string& utf8, size_t maxUnits);

    bool CanBecomeFirstResponder() const override { return true; }
    bool IsKeyInput() const override { return true; }
    bool HasText() const override { return !mText.empty(); }
    void InsertText(const std::string& utf8) override;
    void DeleteBackward() override;
    bool ResignFirstResponder() override;
    bool PressBegan(const KeyPress& key) override;
    void TouchesBegan(const std::vector<Touch>& touches) override;

    // Becomes the first responder; EditingDidBegin is sent when it succeeds.
    bool Focus() { return IsFirstResponder() || BecomeFirstResponder(); }
    void DidBecomeFirstResponder() override;

private:
    void Send(Event event);

    std::string mText;
    std::string mPlaceholder;
    Color mColor;
    Font mFont;
    bool mAdjustsFont = false;
    double mMinimumFontSize = 0.0;
    int mKeyboardType = 0;
    int mReturnKeyType = 0;
    bool mSecure = false;
    int mAutocorrection = 0;
    int mAutocapitalization = 0;
    bool mReturnAutomatically = false;
    bool mEditing = false;
    std::function<void(TextField&, Event)> mHandler;
    std::function<bool(TextField&)> mShouldReturn;
};

} // namespace host::uikit
