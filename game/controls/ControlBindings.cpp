/*
 * Keeps one table of default bindings and a live copy that the player can change. The constructor
 * fills the live copy from the table, `load` lays the stored numbers over it, and `setKey` and
 * `setPad` change it and write to the store at once. Lookups by key or button read only the live
 * copy, so a change made directly in the store shows after the next `load`.
 */
#include "controls/ControlBindings.h"

#include "engine/base/Log.h"
#include "platform/UserDefault.h"

using eng::KeyCode;
using eng::PadButton;

namespace {

// Rows must stay in enum order, because `controlActionInfo` uses the action as the index; with two
// rows swapped, `storeKey` would file one action's keys under the other's id.
const std::array<ControlActionInfo, kControlActionCount> kActions = {{
    {ControlAction::UP, "up", "上移", KeyCode::KEY_UP_ARROW, eng::keyLetter('w'), PadButton::DPAD_UP},
    {ControlAction::DOWN, "down", "下移", KeyCode::KEY_DOWN_ARROW, eng::keyLetter('s'), PadButton::DPAD_DOWN},
    {ControlAction::LEFT, "left", "左移", KeyCode::KEY_LEFT_ARROW, eng::keyLetter('a'), PadButton::DPAD_LEFT},
    {ControlAction::RIGHT, "right", "右移", KeyCode::KEY_RIGHT_ARROW, eng::keyLetter('d'), PadButton::DPAD_RIGHT},
    {ControlAction::BOMB, "bomb", "必杀", KeyCode::KEY_SPACE, eng::keyLetter('x'), PadButton::A},
    {ControlAction::SKILL, "skill", "技能", eng::keyLetter('c'), KeyCode::KEY_LEFT_SHIFT, PadButton::X},
    {ControlAction::BALL_WATER, "ball-water", "水精灵球", eng::keyDigit(1), eng::keyLetter('q'), PadButton::LEFT_SHOULDER},
    {ControlAction::BALL_WOOD, "ball-wood", "木精灵球", eng::keyDigit(2), eng::keyLetter('e'), PadButton::Y},
    {ControlAction::BALL_FIRE, "ball-fire", "火精灵球", eng::keyDigit(3), eng::keyLetter('r'), PadButton::RIGHT_SHOULDER},
    {ControlAction::PAUSE, "pause", "暂停", eng::keyLetter('p'), KeyCode::KEY_NONE, PadButton::START},
}};

// For the bomb's first key this gives "controls.bomb.key1". Changing an id in the table would
// leave bindings saved under the old name unread.
std::string storeKey(ControlAction a, const char* what) {
    return std::string("controls.") + controlActionInfo(a).id + "." + what;
}

// Any slot but 0 maps to "key2", so a third slot would need a name of its own here.
const char* slotName(int slot) { return slot == 0 ? "key1" : "key2"; }

} // namespace

const std::array<ControlActionInfo, kControlActionCount>& controlActions() { return kActions; }

const ControlActionInfo& controlActionInfo(ControlAction a) { return kActions[size_t(a)]; }

bool isSteering(ControlAction a) {
    return a == ControlAction::UP || a == ControlAction::DOWN || a == ControlAction::LEFT || a == ControlAction::RIGHT;
}

ControlBindings& ControlBindings::instance() {
    static ControlBindings b;
    return b;
}

ControlBindings::ControlBindings() {
    for (const auto& info : kActions) {
        keys_[size_t(info.action)] = {info.key1, info.key2};
        pads_[size_t(info.action)] = info.pad;
    }
}

// `KEY_NONE` means unbound rather than a key to bind, so `load` and `setKey` accept it separately
// before asking here.
bool ControlBindings::isBindable(KeyCode key) {
    return key != KeyCode::KEY_BACK && key != KeyCode::KEY_ESCAPE && key != eng::keyFunction(11) &&
           key != KeyCode::KEY_OTHER && !eng::keyName(key).empty();
}

bool ControlBindings::isBindable(PadButton b) { return b != PadButton::NONE && !eng::padButtonName(b).empty(); }

void ControlBindings::load() {
    platform::UserDefault& ud = platform::userDefault();
    for (const auto& info : kActions) {
        const size_t i = size_t(info.action);
        const KeyCode defaults[kKeySlots] = {info.key1, info.key2};
        for (int slot = 0; slot < kKeySlots; ++slot) {
            const std::string k = storeKey(info.action, slotName(slot));
            // The default only stands in for a missing entry; a stored `KEY_NONE` stays unbound,
            // so a key the player took away does not come back.
            const KeyCode stored = KeyCode(ud.getIntegerForKey(k, int(defaults[slot])));
            // A number this build does not know (a newer build's, or a damaged file) keeps the default.
            const bool known = stored == KeyCode::KEY_NONE || isBindable(stored);
            if (!known) eng::log("ControlBindings: %s holds an unknown key %d; using the default", k.c_str(), int(stored));
            keys_[i][size_t(slot)] = known ? stored : defaults[slot];
        }
        const std::string k = storeKey(info.action, "pad");
        const PadButton stored = PadButton(ud.getIntegerForKey(k, int(info.pad)));
        const bool known = stored == PadButton::NONE || isBindable(stored);
        if (!known) eng::log("ControlBindings: %s holds an unknown button %d; using the default", k.c_str(), int(stored));
        pads_[i] = known ? stored : info.pad;
    }
}

KeyCode ControlBindings::key(ControlAction a, int slot) const {
    return slot >= 0 && slot < kKeySlots ? keys_[size_t(a)][size_t(slot)] : KeyCode::KEY_NONE;
}

PadButton ControlBindings::pad(ControlAction a) const { return pads_[size_t(a)]; }

// Writes both keys and the button, even those that did not change, so until `resetDefaults` the
// action no longer follows the table's defaults.
void ControlBindings::store(ControlAction a) const {
    platform::UserDefault& ud = platform::userDefault();
    const size_t i = size_t(a);
    for (int slot = 0; slot < kKeySlots; ++slot) ud.setIntegerForKey(storeKey(a, slotName(slot)), int(keys_[i][size_t(slot)]));
    ud.setIntegerForKey(storeKey(a, "pad"), int(pads_[i]));
}

// The checks come before the first change, so false leaves the bindings as they were. From the
// defaults, giving the skill's slot 0 the space key empties the bomb's slot 0; giving the bomb's
// slot 0 its own X empties its slot 1, as only the target slot itself is spared.
bool ControlBindings::setKey(ControlAction a, int slot, KeyCode key) {
    if (slot < 0 || slot >= kKeySlots || (key != KeyCode::KEY_NONE && !isBindable(key))) return false;
    if (key != KeyCode::KEY_NONE)
        for (const auto& info : kActions)
            for (auto& k : keys_[size_t(info.action)])
                if (k == key && (info.action != a || &k != &keys_[size_t(a)][size_t(slot)])) {
                    k = KeyCode::KEY_NONE;
                    store(info.action);
                }
    keys_[size_t(a)][size_t(slot)] = key;
    store(a);
    return true;
}

// An action has one button, so only other actions are searched. From the defaults, binding START
// to the bomb leaves pause without a button and A bound to nothing.
bool ControlBindings::setPad(ControlAction a, PadButton button) {
    if (button != PadButton::NONE && !isBindable(button)) return false;
    if (button != PadButton::NONE)
        for (const auto& info : kActions)
            if (info.action != a && pads_[size_t(info.action)] == button) {
                pads_[size_t(info.action)] = PadButton::NONE;
                store(info.action);
            }
    pads_[size_t(a)] = button;
    store(a);
    return true;
}

void ControlBindings::resetDefaults() {
    platform::UserDefault& ud = platform::userDefault();
    for (const auto& info : kActions) {
        keys_[size_t(info.action)] = {info.key1, info.key2};
        pads_[size_t(info.action)] = info.pad;
        // Removing the entries, rather than writing the defaults, lets a later `load` pick up
        // whatever the table then holds.
        for (int slot = 0; slot < kKeySlots; ++slot) ud.removeKey(storeKey(info.action, slotName(slot)));
        ud.removeKey(storeKey(info.action, "pad"));
    }
}

bool ControlBindings::actionOfKey(KeyCode key, ControlAction& out) const {
    // Empty slots hold `KEY_NONE`, as pause's second key does by default, so without this test it
    // would match one of them. `out` is written only on a match.
    if (key == KeyCode::KEY_NONE) return false;
    for (const auto& info : kActions)
        for (KeyCode k : keys_[size_t(info.action)])
            if (k == key) {
                out = info.action;
                return true;
            }
    return false;
}

bool ControlBindings::actionOfPad(PadButton button, ControlAction& out) const {
    if (button == PadButton::NONE) return false;
    for (const auto& info : kActions)
        if (pads_[size_t(info.action)] == button) {
            out = info.action;
            return true;
        }
    return false;
}
