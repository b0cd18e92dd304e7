// What each key and pad button does in battle, and which keys a player chose: the one table of
// actions (the four steering directions, bomb, skill, the three spirit balls, pause) with their
// default keys (two per action) and pad button, and the player's changes, kept in the key-value
// settings store under "controls.<action>.key1", ".key2" and ".pad" (the engine's stable key and
// button numbers; 0 means unbound). A key or button does one thing: binding it to an action takes
// it from any other. Escape is the back key and F11 the full-screen key; neither can be bound.
#pragma once
#include <array>
#include <string>

#include "engine/core/Keys.h"

enum class ControlAction : int { UP, DOWN, LEFT, RIGHT, BOMB, SKILL, BALL_WATER, BALL_WOOD, BALL_FIRE, PAUSE };
constexpr int kControlActionCount = 10;

struct ControlActionInfo {
    ControlAction action;
    const char* id;    // settings key part and script name ("bomb")
    const char* label; // shown on the settings panel
    eng::KeyCode key1, key2;
    eng::PadButton pad;
};

// By action, in the order of ControlAction.
const std::array<ControlActionInfo, kControlActionCount>& controlActions();
const ControlActionInfo& controlActionInfo(ControlAction a);
bool isSteering(ControlAction a);

class ControlBindings {
public:
    static constexpr int kKeySlots = 2;
    static ControlBindings& instance();

    // Reads the store (again); bindings not stored keep their defaults.
    void load();
    eng::KeyCode key(ControlAction a, int slot) const;
    eng::PadButton pad(ControlAction a) const;
    // Binds and writes the store at once; false for a key that cannot be bound (Escape, F11).
    bool setKey(ControlAction a, int slot, eng::KeyCode key);
    bool setPad(ControlAction a, eng::PadButton button);
    // Every binding back to its default (and the stored ones removed).
    void resetDefaults();
    // The action a key or button is bound to; false when none.
    bool actionOfKey(eng::KeyCode key, ControlAction& out) const;
    bool actionOfPad(eng::PadButton button, ControlAction& out) const;
    static bool isBindable(eng::KeyCode key);
    static bool isBindable(eng::PadButton button);

private:
    ControlBindings();
    void store(ControlAction a) const;
    std::array<std::array<eng::KeyCode, kKeySlots>, kControlActionCount> keys_{};
    std::array<eng::PadButton, kControlActionCount> pads_{};
};
