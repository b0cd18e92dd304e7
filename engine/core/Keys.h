// The engine's names for keyboard keys and game-pad controls, independent of the back end. The
// numbers of KeyCode and PadButton are stable (settings store them): new ones are added, never
// renumbered. Every key and control also has a short lower-case name ("up", "w", "space", "f1",
// "a", "dpad-up", "lb") for files and scripts, and a label for showing it to a person.
#pragma once
#include <string>

namespace eng {

enum class KeyCode : int {
    KEY_NONE = 0,
    KEY_BACK = 1, // Escape on the desktop, the back key of a phone
    KEY_ESCAPE = 2,
    KEY_ENTER = 3, // Return and the keypad's Enter
    KEY_SPACE = 4,
    KEY_OTHER = 5, // a key the engine has no name for
    KEY_UP_ARROW = 10,
    KEY_DOWN_ARROW = 11,
    KEY_LEFT_ARROW = 12,
    KEY_RIGHT_ARROW = 13,
    KEY_TAB = 20,
    KEY_BACKSPACE = 21,
    KEY_LEFT_SHIFT = 22,
    KEY_RIGHT_SHIFT = 23,
    KEY_LEFT_CTRL = 24,
    KEY_RIGHT_CTRL = 25,
    KEY_LEFT_ALT = 26,
    KEY_RIGHT_ALT = 27,
    KEY_INSERT = 28,
    KEY_DELETE = 29,
    KEY_HOME = 30,
    KEY_END = 31,
    KEY_PAGE_UP = 32,
    KEY_PAGE_DOWN = 33,
    KEY_MINUS = 34,
    KEY_EQUAL = 35,
    KEY_LEFT_BRACKET = 36,
    KEY_RIGHT_BRACKET = 37,
    KEY_SEMICOLON = 38,
    KEY_APOSTROPHE = 39,
    KEY_COMMA = 40,
    KEY_PERIOD = 41,
    KEY_SLASH = 42,
    KEY_BACKSLASH = 43,
    KEY_GRAVE = 44,
    KEY_0 = 48, // the digits 0 to 9 are 48 to 57
    KEY_9 = 57,
    KEY_A = 65, // the letters A to Z are 65 to 90
    KEY_Z = 90,
    KEY_F1 = 100, // F1 to F12 are 100 to 111
    KEY_F12 = 111,
    KEY_KP_0 = 120, // keypad digits 120 to 129
    KEY_KP_9 = 129,
    KEY_KP_PLUS = 130,
    KEY_KP_MINUS = 131,
    KEY_KP_MULTIPLY = 132,
    KEY_KP_DIVIDE = 133,
    KEY_KP_PERIOD = 134,
};

// The letter, digit, function key or keypad digit `n` places after the first of its run.
constexpr KeyCode keyLetter(char c) { return KeyCode(int(KeyCode::KEY_A) + (c - 'a')); }
constexpr KeyCode keyDigit(int d) { return KeyCode(int(KeyCode::KEY_0) + d); }
constexpr KeyCode keyFunction(int n) { return KeyCode(int(KeyCode::KEY_F1) + n - 1); }

// Buttons of a pad laid out as the common console pad (A below, B right, X left, Y above).
// The triggers also act as buttons when pressed past half way.
enum class PadButton : int {
    NONE = 0,
    A = 1,
    B = 2,
    X = 3,
    Y = 4,
    BACK = 5,
    GUIDE = 6,
    START = 7,
    LEFT_STICK = 8,
    RIGHT_STICK = 9,
    LEFT_SHOULDER = 10,
    RIGHT_SHOULDER = 11,
    DPAD_UP = 12,
    DPAD_DOWN = 13,
    DPAD_LEFT = 14,
    DPAD_RIGHT = 15,
    LEFT_TRIGGER = 16,
    RIGHT_TRIGGER = 17,
};
constexpr int kPadButtonCount = 18;

// Sticks give -1 (left, up) to 1 (right, down); triggers 0 to 1.
enum class PadAxis : int { LEFT_X = 0, LEFT_Y = 1, RIGHT_X = 2, RIGHT_Y = 3, LEFT_TRIGGER = 4, RIGHT_TRIGGER = 5 };
constexpr int kPadAxisCount = 6;

// Short names ("" for KEY_NONE / NONE) and the inverse (KEY_NONE / NONE for an unknown name).
std::string keyName(KeyCode key);
KeyCode keyFromName(const std::string& name);
std::string padButtonName(PadButton button);
PadButton padButtonFromName(const std::string& name);
// How a key or button is written for a person: "W", "Space", "↑", "F11", "A", "LB", "D-pad ↑".
std::string keyLabel(KeyCode key);
std::string padButtonLabel(PadButton button);

} // namespace eng
