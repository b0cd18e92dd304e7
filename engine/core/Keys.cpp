/*
 * Translates key and pad-button codes into short names and labels, and names back into codes.
 * Letters, digits, F-keys and keypad digits form unbroken runs of numbers, so their text is
 * computed from the distance to the first of the run; the rest is looked up in two constant
 * tables. The key functions try the runs first and the table after. A new key outside the runs
 * needs one table row, which then serves all three of them.
 */
#include "engine/core/Keys.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace eng {

namespace {

struct KeyEntry {
    KeyCode key;
    // Has to be lower-case: keyFromName lowers its input before comparing, so a capital here would
    // never match.
    const char* name;
    // Not unique: KEY_BACK and KEY_ESCAPE both show as "Esc", so a label can't be turned back into
    // a key.
    const char* label;
};

// Keys with names of their own; letters, digits, F-keys and keypad digits are made below.
const KeyEntry kNamedKeys[] = {
    {KeyCode::KEY_BACK, "back", "Esc"},
    {KeyCode::KEY_ESCAPE, "escape", "Esc"},
    {KeyCode::KEY_ENTER, "enter", "Enter"},
    {KeyCode::KEY_SPACE, "space", "Space"},
    {KeyCode::KEY_UP_ARROW, "up", "↑"},
    {KeyCode::KEY_DOWN_ARROW, "down", "↓"},
    {KeyCode::KEY_LEFT_ARROW, "left", "←"},
    {KeyCode::KEY_RIGHT_ARROW, "right", "→"},
    {KeyCode::KEY_TAB, "tab", "Tab"},
    {KeyCode::KEY_BACKSPACE, "backspace", "Backspace"},
    {KeyCode::KEY_LEFT_SHIFT, "lshift", "Shift"},
    {KeyCode::KEY_RIGHT_SHIFT, "rshift", "R-Shift"},
    {KeyCode::KEY_LEFT_CTRL, "lctrl", "Ctrl"},
    {KeyCode::KEY_RIGHT_CTRL, "rctrl", "R-Ctrl"},
    {KeyCode::KEY_LEFT_ALT, "lalt", "Alt"},
    {KeyCode::KEY_RIGHT_ALT, "ralt", "R-Alt"},
    {KeyCode::KEY_INSERT, "insert", "Ins"},
    {KeyCode::KEY_DELETE, "delete", "Del"},
    {KeyCode::KEY_HOME, "home", "Home"},
    {KeyCode::KEY_END, "end", "End"},
    {KeyCode::KEY_PAGE_UP, "pageup", "PgUp"},
    {KeyCode::KEY_PAGE_DOWN, "pagedown", "PgDn"},
    {KeyCode::KEY_MINUS, "minus", "-"},
    {KeyCode::KEY_EQUAL, "equal", "="},
    {KeyCode::KEY_LEFT_BRACKET, "lbracket", "["},
    {KeyCode::KEY_RIGHT_BRACKET, "rbracket", "]"},
    {KeyCode::KEY_SEMICOLON, "semicolon", ";"},
    {KeyCode::KEY_APOSTROPHE, "apostrophe", "'"},
    {KeyCode::KEY_COMMA, "comma", ","},
    {KeyCode::KEY_PERIOD, "period", "."},
    {KeyCode::KEY_SLASH, "slash", "/"},
    {KeyCode::KEY_BACKSLASH, "backslash", "\\"},
    {KeyCode::KEY_GRAVE, "grave", "`"},
    {KeyCode::KEY_KP_PLUS, "kp-plus", "Num +"},
    {KeyCode::KEY_KP_MINUS, "kp-minus", "Num -"},
    {KeyCode::KEY_KP_MULTIPLY, "kp-multiply", "Num *"},
    {KeyCode::KEY_KP_DIVIDE, "kp-divide", "Num /"},
    {KeyCode::KEY_KP_PERIOD, "kp-period", "Num ."},
};

struct PadEntry {
    PadButton button;
    const char* name;
    const char* label;
};

// NONE has no row, so the look-ups below fall through to "" for it. "a" names a keyboard key as
// well, so the caller must know which kind of name it is reading.
const PadEntry kPadButtons[] = {
    {PadButton::A, "a", "A"},
    {PadButton::B, "b", "B"},
    {PadButton::X, "x", "X"},
    {PadButton::Y, "y", "Y"},
    {PadButton::BACK, "select", "Select"},
    {PadButton::GUIDE, "guide", "Guide"},
    {PadButton::START, "start", "Start"},
    {PadButton::LEFT_STICK, "lstick", "L3"},
    {PadButton::RIGHT_STICK, "rstick", "R3"},
    {PadButton::LEFT_SHOULDER, "lb", "LB"},
    {PadButton::RIGHT_SHOULDER, "rb", "RB"},
    {PadButton::DPAD_UP, "dpad-up", "D-pad ↑"},
    {PadButton::DPAD_DOWN, "dpad-down", "D-pad ↓"},
    {PadButton::DPAD_LEFT, "dpad-left", "D-pad ←"},
    {PadButton::DPAD_RIGHT, "dpad-right", "D-pad →"},
    {PadButton::LEFT_TRIGGER, "lt", "LT"},
    {PadButton::RIGHT_TRIGGER, "rt", "RT"},
};

int code(KeyCode k) { return int(k); }

} // namespace

std::string keyName(KeyCode key) {
    const int c = code(key);
    // KEY_A is 65, so code 87 gives 'a' + 22, which is "w".
    if (c >= code(KeyCode::KEY_A) && c <= code(KeyCode::KEY_Z)) return std::string(1, char('a' + c - code(KeyCode::KEY_A)));
    if (c >= code(KeyCode::KEY_0) && c <= code(KeyCode::KEY_9)) return std::string(1, char('0' + c - code(KeyCode::KEY_0)));
    // F-keys count from 1, hence the + 1: code 110 is 10 past KEY_F1 and gives "f11".
    if (c >= code(KeyCode::KEY_F1) && c <= code(KeyCode::KEY_F12)) return "f" + std::to_string(c - code(KeyCode::KEY_F1) + 1);
    if (c >= code(KeyCode::KEY_KP_0) && c <= code(KeyCode::KEY_KP_9)) return "kp" + std::to_string(c - code(KeyCode::KEY_KP_0));
    for (const auto& e : kNamedKeys)
        if (e.key == key) return e.name;
    // KEY_NONE and numbers that belong to no key end here as "".
    return key == KeyCode::KEY_OTHER ? "other" : "";
}

KeyCode keyFromName(const std::string& raw) {
    std::string name;
    // The cast matters: tolower is undefined for a negative char, which a byte of UTF-8 text can
    // be.
    for (char ch : raw) name += char(std::tolower(static_cast<unsigned char>(ch)));
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return keyLetter(name[0]);
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return keyDigit(name[0] - '0');
    if (name.size() >= 2 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        const int n = std::atoi(name.c_str() + 1);
        // atoi ignores what follows the digits, so the name is rebuilt and compared: "f1x" and
        // "f01" both parse as 1 but differ from "f1" and are refused.
        if (n >= 1 && n <= 12 && name == "f" + std::to_string(n)) return keyFunction(n);
    }
    // Takes exactly "kp" and one digit: "kp7" becomes 120 + 7 = 127. Longer names such as
    // "kp-plus" are left to the table.
    if (name.size() == 3 && name.rfind("kp", 0) == 0 && name[2] >= '0' && name[2] <= '9')
        return KeyCode(code(KeyCode::KEY_KP_0) + (name[2] - '0'));
    for (const auto& e : kNamedKeys)
        if (name == e.name) return e.key;
    if (name == "return") return KeyCode::KEY_ENTER;
    // An accepted spelling that keyName never writes. It means KEY_BACK, while the full "escape"
    // found in the table means KEY_ESCAPE.
    if (name == "esc") return KeyCode::KEY_BACK;
    return KeyCode::KEY_NONE;
}

std::string keyLabel(KeyCode key) {
    const int c = code(key);
    if (c >= code(KeyCode::KEY_A) && c <= code(KeyCode::KEY_Z)) return std::string(1, char('A' + c - code(KeyCode::KEY_A)));
    if (c >= code(KeyCode::KEY_0) && c <= code(KeyCode::KEY_9)) return keyName(key);
    if (c >= code(KeyCode::KEY_F1) && c <= code(KeyCode::KEY_F12)) return "F" + std::to_string(c - code(KeyCode::KEY_F1) + 1);
    // "Num 7" tells the keypad digit from the "7" of the main row.
    if (c >= code(KeyCode::KEY_KP_0) && c <= code(KeyCode::KEY_KP_9)) return "Num " + std::to_string(c - code(KeyCode::KEY_KP_0));
    for (const auto& e : kNamedKeys)
        if (e.key == key) return e.label;
    return key == KeyCode::KEY_OTHER ? "?" : "";
}

std::string padButtonName(PadButton button) {
    for (const auto& e : kPadButtons)
        if (e.button == button) return e.name;
    return "";
}

PadButton padButtonFromName(const std::string& raw) {
    std::string name;
    for (char ch : raw) name += char(std::tolower(static_cast<unsigned char>(ch)));
    for (const auto& e : kPadButtons)
        if (name == e.name) return e.button;
    // The name written for this button is "select"; "back" is only understood on input.
    if (name == "back") return PadButton::BACK;
    return PadButton::NONE;
}

std::string padButtonLabel(PadButton button) {
    for (const auto& e : kPadButtons)
        if (e.button == button) return e.label;
    return "";
}

} // namespace eng
