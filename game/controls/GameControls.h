// The keyboard and the game pads in the game. While a battle is in play (it exists, is neither
// paused nor over) the bound keys and pad buttons steer the heroine at finger speed and press the
// battle's buttons (bomb, skill, the three spirit balls, pause); otherwise they walk the page's
// buttons with a visible focus mark: the steering keys, the arrows, the d-pad or the stick move it,
// Tab and Shift+Tab go through the buttons in order, Enter, Space or A press, B or Select are the
// back key (Escape stays the back key). Bindings are in ControlBindings.
//
// Everything here is made from the key and pad events that the engine dispatches, which is the
// input a recorder keeps: steering reads the keys and stick held at each frame, and the buttons
// are pressed with derived touches, so replaying the same events on the same frames repeats a run.
// One instance lives with the root scene; its listeners are on the scene.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "controls/ControlBindings.h"
#include "engine/base/Types.h"
#include "engine/core/Keys.h"

namespace eng {
class Node;
namespace ui {
class FocusWalk;
}
}

class GameControls {
public:
    // Points a frame at full deflection: a quick finger (the automatic pilot's limit too).
    static constexpr float kSteerSpeed = 12;
    // Stick positions below this count as rest; above it the speed grows to full at the edge.
    static constexpr float kStickDeadZone = 0.2f;
    // A stick pushed past this moves the menu focus (and must come back under kStickRelease).
    static constexpr float kStickMenuPress = 0.5f, kStickRelease = 0.3f;
    // A held direction moves the focus again after this many frames, then every kRepeatFrames.
    static constexpr int kRepeatDelay = 20, kRepeatFrames = 5;
    // Touch id of the battle buttons' presses.
    static constexpr int kActionTouchId = 0x7f01;

    // The one instance (null before the root scene made it).
    static GameControls* get();
    // Made by the root scene: listens on `scene` and updates every frame.
    static void install(eng::Node* scene);
    static void uninstall();
    ~GameControls();

    // This frame's steering in design points (zero when nothing is held); the heroine's layer
    // moves her by it as by a finger.
    eng::Vec2 steerStep() const;
    bool battleInPlay() const;

    // The next key or pad button pressed goes to `fn` instead of the game (the settings panel
    // binding a key). The back key arrives as KEY_BACK (cancel) and is not acted on as back.
    using Capture = std::function<void(eng::KeyCode key, eng::PadButton button)>;
    void captureNext(Capture fn);
    void cancelCapture() { capture_ = nullptr; }
    bool capturing() const { return capture_ != nullptr; }
    // True once for the release of a back key that a capture took (the root scene then ignores it).
    bool consumeBackRelease();

    eng::ui::FocusWalk& focus() { return *focus_; }
    // How many pads are connected now.
    int connectedPads() const { return int(pads_.size()); }

private:
    GameControls();
    void onKey(eng::KeyCode key, bool pressed);
    void onPadButton(int pad, eng::PadButton button, bool pressed);
    void onPadAxis(int pad, eng::PadAxis axis, float value);
    void onPadConnection(int pad, bool connected);
    void tick();
    // An action's press in battle: taps the battle button it stands for.
    void pressBattleButton(ControlAction a);
    // Menu input: a move of the focus, a press (down / up), back (down / up).
    enum class MenuInput { UP, DOWN, LEFT, RIGHT, NEXT, PREVIOUS, PRESS, BACK };
    void menuInput(MenuInput in, bool pressed);
    bool steeringHeld(ControlAction a) const;
    eng::Vec2 stickVector() const;
    void stickToMenu(int pad);
    void logFocus() const;

    struct PadState {
        std::set<int> held;  // PadButton numbers
        std::set<int> taken; // pressed into a capture: their release is the capture's
        float x = 0, y = 0; // left stick, y down
        int stickDir = -1;  // the MenuInput the stick is pushed to, -1 none
    };
    std::set<int> keys_;       // held KeyCode numbers
    std::set<int> takenKeys_;  // pressed into a capture: their release is the capture's
    std::map<int, PadState> pads_;
    std::unique_ptr<eng::ui::FocusWalk> focus_;
    Capture capture_;
    bool backReleaseTaken_ = false;
    // The direction held in menus and how long, for the repeat.
    int repeatDir_ = -1;
    int repeatFrames_ = 0;
};
