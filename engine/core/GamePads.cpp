/*
 * Turns SDL game-controller input into the engine's pad events and maps SDL key codes to the
 * engine's. Each open pad is kept under its SDL instance id with the button and axis state last
 * reported, and an event goes to the Director's dispatcher only when that state changes. Opening
 * announces a pad; closing releases what it held before announcing that it is gone. start has to
 * succeed before pads can be opened, and stop closes whatever is left.
 */
#include "engine/core/GamePads.h"

#include <SDL.h>

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"

namespace eng {

namespace {

struct SdlKey {
    SDL_Keycode sdl;
    KeyCode key;
};

// Keys that fall outside the contiguous ranges handled in keyFromSdl. Several SDL keys may share
// one engine key: Escape and the system back key both give KEY_BACK, and the three return keys
// give KEY_ENTER.
const SdlKey kSdlKeys[] = {
    {SDLK_ESCAPE, KeyCode::KEY_BACK},         {SDLK_AC_BACK, KeyCode::KEY_BACK},
    {SDLK_RETURN, KeyCode::KEY_ENTER},        {SDLK_KP_ENTER, KeyCode::KEY_ENTER},
    {SDLK_RETURN2, KeyCode::KEY_ENTER},       {SDLK_SPACE, KeyCode::KEY_SPACE},
    {SDLK_UP, KeyCode::KEY_UP_ARROW},         {SDLK_DOWN, KeyCode::KEY_DOWN_ARROW},
    {SDLK_LEFT, KeyCode::KEY_LEFT_ARROW},     {SDLK_RIGHT, KeyCode::KEY_RIGHT_ARROW},
    {SDLK_TAB, KeyCode::KEY_TAB},             {SDLK_BACKSPACE, KeyCode::KEY_BACKSPACE},
    {SDLK_LSHIFT, KeyCode::KEY_LEFT_SHIFT},   {SDLK_RSHIFT, KeyCode::KEY_RIGHT_SHIFT},
    {SDLK_LCTRL, KeyCode::KEY_LEFT_CTRL},     {SDLK_RCTRL, KeyCode::KEY_RIGHT_CTRL},
    {SDLK_LALT, KeyCode::KEY_LEFT_ALT},       {SDLK_RALT, KeyCode::KEY_RIGHT_ALT},
    {SDLK_INSERT, KeyCode::KEY_INSERT},       {SDLK_DELETE, KeyCode::KEY_DELETE},
    {SDLK_HOME, KeyCode::KEY_HOME},           {SDLK_END, KeyCode::KEY_END},
    {SDLK_PAGEUP, KeyCode::KEY_PAGE_UP},      {SDLK_PAGEDOWN, KeyCode::KEY_PAGE_DOWN},
    {SDLK_MINUS, KeyCode::KEY_MINUS},         {SDLK_EQUALS, KeyCode::KEY_EQUAL},
    {SDLK_LEFTBRACKET, KeyCode::KEY_LEFT_BRACKET}, {SDLK_RIGHTBRACKET, KeyCode::KEY_RIGHT_BRACKET},
    {SDLK_SEMICOLON, KeyCode::KEY_SEMICOLON}, {SDLK_QUOTE, KeyCode::KEY_APOSTROPHE},
    {SDLK_COMMA, KeyCode::KEY_COMMA},         {SDLK_PERIOD, KeyCode::KEY_PERIOD},
    {SDLK_SLASH, KeyCode::KEY_SLASH},         {SDLK_BACKSLASH, KeyCode::KEY_BACKSLASH},
    {SDLK_BACKQUOTE, KeyCode::KEY_GRAVE},     {SDLK_KP_PLUS, KeyCode::KEY_KP_PLUS},
    {SDLK_KP_MINUS, KeyCode::KEY_KP_MINUS},   {SDLK_KP_MULTIPLY, KeyCode::KEY_KP_MULTIPLY},
    {SDLK_KP_DIVIDE, KeyCode::KEY_KP_DIVIDE}, {SDLK_KP_PERIOD, KeyCode::KEY_KP_PERIOD},
};

// Buttons with no counterpart become NONE, which setButton discards. The triggers are absent
// because SDL reports them as axes; axis() makes their button events.
PadButton padButtonFromSdl(int b) {
    switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::BACK;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::GUIDE;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::START;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::LEFT_STICK;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::RIGHT_STICK;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::LEFT_SHOULDER;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::RIGHT_SHOULDER;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DPAD_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DPAD_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DPAD_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DPAD_RIGHT;
    default: return PadButton::NONE;
    }
}

EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

} // namespace

KeyCode keyFromSdl(int sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return keyLetter(char(sym));
    if (sym >= SDLK_0 && sym <= SDLK_9) return keyDigit(sym - SDLK_0);
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return keyFunction(sym - SDLK_F1 + 1);
    // SDL orders the keypad digits 1 to 9 and then 0, so zero needs its own line. SDLK_KP_3 gives
    // an offset of 3 from KEY_KP_0.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return KeyCode(int(KeyCode::KEY_KP_0) + (sym - SDLK_KP_1 + 1));
    if (sym == SDLK_KP_0) return KeyCode::KEY_KP_0;
    for (const auto& k : kSdlKeys)
        if (k.sdl == sym) return k.key;
    // A real key without a mapping is still reported, as KEY_OTHER; KEY_NONE is kept for SDL's own
    // unknown code.
    return sym == SDLK_UNKNOWN ? KeyCode::KEY_NONE : KeyCode::KEY_OTHER;
}

GamePads::~GamePads() { stop(); }

// Calling it again after success does nothing. After a failure started_ stays false, so a later
// call tries again and stop does not shut down a subsystem that never came up.
bool GamePads::start() {
    if (started_) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        log("GamePads: no game-controller support: %s", SDL_GetError());
        return false;
    }
    started_ = true;
    return true;
}

// Controllers are closed while the subsystem is still up. Unlike close, this dispatches no
// releases and no disconnections. A second call, such as the destructor's after an explicit stop,
// finds nothing to do.
void GamePads::stop() {
    for (auto& [id, pad] : pads_)
        if (pad.controller) SDL_GameControllerClose(pad.controller);
    pads_.clear();
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
}

void GamePads::open(int deviceIndex) {
    SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
    if (!gc) {
        log("GamePads: cannot open pad %d: %s", deviceIndex, SDL_GetError());
        return;
    }
    // The device index is only a position in SDL's current list and shifts as pads come and go;
    // the instance id stays with the pad while it is connected, so it is the key of pads_.
    const int id = int(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc)));
    if (pads_.count(id)) {
        // SDL counts opens of the same device, so this gives back the extra one and leaves the
        // stored controller open.
        SDL_GameControllerClose(gc); // already open (added twice at start)
        return;
    }
    const char* name = SDL_GameControllerName(gc);
    log("GamePads: pad %d connected (%s)", id, name ? name : "unnamed");
    // Stored before the event goes out, so the pad is already known while listeners handle the
    // connection.
    pads_[id].controller = gc;
    dispatcher()->dispatchPadConnection(id, true);
}

void GamePads::close(int id) {
    auto it = pads_.find(id);
    if (it == pads_.end()) return;
    Pad& pad = it->second;
    // What it held is let go first, so nothing stays pressed or tilted.
    for (int b = 1; b < kPadButtonCount; ++b)
        if (pad.held[size_t(b)]) setButton(id, pad, PadButton(b), false);
    // Sent straight to the dispatcher without clearing the stored value, since the whole entry is
    // erased below.
    for (int a = 0; a < kPadAxisCount; ++a)
        if (pad.axes[size_t(a)] != 0) dispatcher()->dispatchPadAxis(id, PadAxis(a), 0);
    if (pad.controller) SDL_GameControllerClose(pad.controller);
    // From here on the pad reference is dead. The entry goes before the disconnection is
    // announced, so a listener reacting to it finds the pad already gone.
    pads_.erase(it);
    log("GamePads: pad %d disconnected", id);
    dispatcher()->dispatchPadConnection(id, false);
}

// Repeats of the current state are dropped, so presses and releases strictly alternate for a
// button and callers may report the same state again.
void GamePads::setButton(int id, Pad& pad, PadButton b, bool pressed) {
    if (b == PadButton::NONE || pad.held[size_t(b)] == pressed) return;
    pad.held[size_t(b)] = pressed;
    dispatcher()->dispatchPadButton(id, b, pressed);
}

void GamePads::button(int id, int sdlButton, bool pressed) {
    auto it = pads_.find(id);
    if (it != pads_.end()) setButton(id, it->second, padButtonFromSdl(sdlButton), pressed);
}

// Rounds to steps of 1/128, so small jitter of a stick gives the same value again: raw 127 gives
// 0.496 steps and becomes 0, while 16384 gives 64 steps, 0.5. The raw minimum -32768 rounds to -1.
// Triggers are cut off at 0.
float GamePads::quantise(int value, bool trigger) {
    const float v = std::round(float(value) / 32767.0f * 128.0f) / 128.0f;
    return std::fmax(trigger ? 0.0f : -1.0f, std::fmin(1.0f, v));
}

void GamePads::axis(int id, int sdlAxis, int value) {
    auto it = pads_.find(id);
    if (it == pads_.end() || sdlAxis < 0 || sdlAxis >= kPadAxisCount) return;
    Pad& pad = it->second;
    // SDL's axis numbers are the engine's: left x, left y, right x, right y, left and right trigger.
    const PadAxis a = PadAxis(sdlAxis);
    const bool trigger = a == PadAxis::LEFT_TRIGGER || a == PadAxis::RIGHT_TRIGGER;
    const float v = quantise(value, trigger);
    // Exact comparison works because both sides are multiples of 1/128, which a float holds
    // exactly.
    if (v == pad.axes[size_t(sdlAxis)]) return;
    pad.axes[size_t(sdlAxis)] = v;
    dispatcher()->dispatchPadAxis(id, a, v);
    if (trigger) {
        // A little below the press point to let go, so a trigger held half way does not chatter.
        const PadButton b = a == PadAxis::LEFT_TRIGGER ? PadButton::LEFT_TRIGGER : PadButton::RIGHT_TRIGGER;
        // The threshold depends on the state: a released trigger must reach kTriggerPress, a held
        // one stays held until it falls below kTriggerRelease. The axis event has already gone
        // out, so listeners see the new position before the button change.
        setButton(id, pad, b, v >= (pad.held[size_t(b)] ? kTriggerRelease : kTriggerPress));
    }
}

} // namespace eng
