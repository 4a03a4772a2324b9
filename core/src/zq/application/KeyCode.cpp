// The key-code names, in declaration order.
#include "zq/application/KeyCode.h"

#include <iterator>

namespace zq {

namespace {

constexpr KeyCodeEntry kEntries[] = {
    {"KeySpace", 32},
    {"Key0", 48},
    {"Key1", 49},
    {"Key2", 50},
    {"Key3", 51},
    {"Key4", 52},
    {"Key5", 53},
    {"Key6", 54},
    {"Key7", 55},
    {"Key8", 56},
    {"Key9", 57},
    {"KeyA", 65},
    {"KeyB", 66},
    {"KeyC", 67},
    {"KeyD", 68},
    {"KeyE", 69},
    {"KeyF", 70},
    {"KeyG", 71},
    {"KeyH", 72},
    {"KeyI", 73},
    {"KeyJ", 74},
    {"KeyK", 75},
    {"KeyL", 76},
    {"KeyM", 77},
    {"KeyN", 78},
    {"KeyO", 79},
    {"KeyP", 80},
    {"KeyQ", 81},
    {"KeyR", 82},
    {"KeyS", 83},
    {"KeyT", 84},
    {"KeyU", 85},
    {"KeyV", 86},
    {"KeyW", 87},
    {"KeyX", 88},
    {"KeyY", 89},
    {"KeyZ", 90},
    {"KeySemicolon", 186},
    {"KeyEquals", 187},
    {"KeyComma", 188},
    {"KeyMinus", 189},
    {"KeyPeriod", 190},
    {"KeySlash", 191},
    {"KeyBacktick", 192},
    {"KeyLeftBracket", 219},
    {"KeyBackslash", 220},
    {"KeyRightBracket", 221},
    {"KeyApostrophe", 222},
    {"KeyControl", 256},
    {"KeyAlt", 257},
    {"KeyShift", 258},
    {"KeyReturn", 259},
    {"KeyTab", 260},
    {"KeyLeft", 261},
    {"KeyRight", 262},
    {"KeyUp", 263},
    {"KeyDown", 264},
    {"KeyHome", 265},
    {"KeyEnd", 266},
    {"KeyPageDown", 267},
    {"KeyPageUp", 268},
    {"KeyInsert", 269},
    {"KeyDelete", 270},
    {"KeyPause", 271},
    {"KeyNumLock", 272},
    {"KeyCapsLock", 273},
    {"KeyScrollLock", 274},
    {"KeyF1", 275},
    {"KeyF2", 276},
    {"KeyF3", 277},
    {"KeyF4", 278},
    {"KeyF5", 279},
    {"KeyF6", 280},
    {"KeyF7", 281},
    {"KeyF8", 282},
    {"KeyF9", 283},
    {"KeyF10", 284},
    {"KeyF11", 285},
    {"KeyF12", 286},
    {"KeyEscape", 287},
    {"KeyMenu", 288},
    {"KeyNumPad0", 289},
    {"KeyNumPad1", 290},
    {"KeyNumPad2", 291},
    {"KeyNumPad3", 292},
    {"KeyNumPad4", 293},
    {"KeyNumPad5", 294},
    {"KeyNumPad6", 295},
    {"KeyNumPad7", 296},
    {"KeyNumPad8", 297},
    {"KeyNumPad9", 298},
    {"KeyNumPadDecimal", 299},
    {"KeyNumPadAdd", 300},
    {"KeyNumPadSubtract", 301},
    {"KeyNumPadMultiply", 302},
    {"KeyNumPadDivide", 303},
    {"KeyBack", 304},
    {"KeyDPADLeft", 305},
    {"KeyDPADRight", 306},
    {"KeyDPADUp", 307},
    {"KeyDPADDown", 308},
    {"KeyDPADCenter", 309},
    {"KeyButtonA", 310},
    {"KeyButtonB", 311},
    {"KeyButtonC", 312},
    {"KeyButtonX", 313},
    {"KeyButtonY", 314},
    {"KeyButtonZ", 315},
    {"KeyButtonL1", 316},
    {"KeyButtonL2", 317},
    {"KeyButtonR1", 318},
    {"KeyButtonR2", 319},
    {"KeyCount", 320},
    {"Max", 321},
};

} // namespace

const char* GetKeyCodeName(int32_t value)
{
    for (const KeyCodeEntry& entry : kEntries) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return nullptr;
}

const KeyCodeEntry* GetKeyCodeEntries(int32_t* count)
{
    if (count != nullptr) {
        *count = static_cast<int32_t>(std::size(kEntries));
    }
    return kEntries;
}

} // namespace zq
