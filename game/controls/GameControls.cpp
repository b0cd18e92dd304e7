/*
 * Turns keyboard and pad events into steering and button touches during a battle, and into focus
 * moves and presses elsewhere. The event handlers first record what is held, then offer a press to
 * a waiting capture, and only then choose between battle and menu. Steering is not sent as events:
 * `steerStep` works it out from the held keys, buttons and sticks when asked. `tick` repeats a
 * held menu direction. One instance, owned by `slot()`, lives from `install` to `uninstall`.
 */
#include "controls/GameControls.h"

#include <cmath>

#include "app/ScreenQuery.h"
#include "battle/BallSkill.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "controls/FocusLook.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "engine/core/Scheduler.h"
#include "engine/ui/FocusWalk.h"

using namespace eng;

namespace {

std::unique_ptr<GameControls>& slot() {
    static std::unique_ptr<GameControls> c;
    return c;
}

constexpr const char* kTickKey = "controls.tick";

// The battle's buttons that actions press, by name on screen.
struct BattleButton {
    ControlAction action;
    const char* name; // null: a spirit-ball button, found by its tag in the ball menu
    int ballKind;
};
// Steering actions have no row, since they are read as held input; `ballKind` is -1 where a name
// is given.
const BattleButton kBattleButtons[] = {
    {ControlAction::BOMB, "btn_bisha", -1},    {ControlAction::SKILL, "img_jineng", -1},
    {ControlAction::PAUSE, "img_zanting", -1}, {ControlAction::BALL_WATER, nullptr, 0},
    {ControlAction::BALL_WOOD, nullptr, 1},    {ControlAction::BALL_FIRE, nullptr, 2},
};

bool isBallButton(const Node* n, int kind) {
    return n->getTag() == combat::kBallButtons[kind].tag && n->getParent() && n->getParent()->getTag() == combat::kBallMenuTag;
}

// `dir` runs 0 to 3 as up, down, left, right, the order that `arrowOf`, the `moves` tables and the
// casts to `MenuInput` share; changing one means changing them together.
ControlAction steeringAction(int dir) {
    static const ControlAction a[] = {ControlAction::UP, ControlAction::DOWN, ControlAction::LEFT, ControlAction::RIGHT};
    return a[dir];
}

KeyCode arrowOf(int dir) {
    static const KeyCode k[] = {KeyCode::KEY_UP_ARROW, KeyCode::KEY_DOWN_ARROW, KeyCode::KEY_LEFT_ARROW,
                                KeyCode::KEY_RIGHT_ARROW};
    return k[dir];
}

} // namespace

GameControls* GameControls::get() { return slot().get(); }

void GameControls::install(Node* scene) {
    slot().reset(new GameControls());
    GameControls* c = slot().get();
    ControlBindings::instance().load();
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    auto* keys = EventListenerKeyboard::create();
    // The handlers hold a bare pointer, so this instance has to live for as long as the scene's
    // listeners and tick can run.
    keys->onKeyPressed = [c](KeyCode k, Event*) { c->onKey(k, true); };
    keys->onKeyReleased = [c](KeyCode k, Event*) { c->onKey(k, false); };
    ed->addEventListenerWithSceneGraphPriority(keys, scene);
    auto* pads = EventListenerController::create();
    pads->onButton = [c](int pad, PadButton b, bool pressed) { c->onPadButton(pad, b, pressed); };
    pads->onAxis = [c](int pad, PadAxis a, float v) { c->onPadAxis(pad, a, v); };
    pads->onConnection = [c](int pad, bool connected) { c->onPadConnection(pad, connected); };
    ed->addEventListenerWithSceneGraphPriority(pads, scene);
    scene->schedule([c](float) { c->tick(); }, 0, kTickKey);
    // Goes through `slot()` instead of `c`, so it yields zero when no instance is left.
    PlayerLayer::setSteeringInput([] { return slot() ? slot()->steerStep() : Vec2::ZERO; });
}

void GameControls::uninstall() {
    PlayerLayer::setSteeringInput(nullptr);
    slot().reset();
}

GameControls::GameControls() : focus_(std::make_unique<ui::FocusWalk>()) { focus_->setPainter(paintFocusMark); }

GameControls::~GameControls() = default;

bool GameControls::battleInPlay() const {
    GameLayer* b = GameLayer::getInstance();
    return b && !b->getIsPause() && !b->isEnded();
}

bool GameControls::steeringHeld(ControlAction a) const {
    const ControlBindings& bind = ControlBindings::instance();
    for (int slot = 0; slot < ControlBindings::kKeySlots; ++slot) {
        const KeyCode k = bind.key(a, slot);
        if (k != KeyCode::KEY_NONE && keys_.count(int(k))) return true;
    }
    const PadButton b = bind.pad(a);
    if (b != PadButton::NONE)
        for (const auto& [id, pad] : pads_)
            if (pad.held.count(int(b))) return true;
    return false;
}

Vec2 GameControls::stickVector() const {
    Vec2 sum;
    for (const auto& [id, pad] : pads_) {
        const float len = std::sqrt(pad.x * pad.x + pad.y * pad.y);
        // Also keeps a centred stick out of the division by `len`. With a dead zone of 0.2, say, a
        // push of 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5.
        if (len <= kStickDeadZone) continue;
        // Full speed at the edge, growing from nothing at the dead zone; y up in the game.
        const float k = std::fmin(1.0f, (len - kStickDeadZone) / (1.0f - kStickDeadZone)) / len;
        sum += Vec2(pad.x * k, -pad.y * k);
    }
    return sum;
}

Vec2 GameControls::steerStep() const {
    // Opposite directions held together cancel out, since each held flag counts as 1 or 0.
    Vec2 v(float(steeringHeld(ControlAction::RIGHT)) - float(steeringHeld(ControlAction::LEFT)),
           float(steeringHeld(ControlAction::UP)) - float(steeringHeld(ControlAction::DOWN)));
    v += stickVector();
    // Right and up give (1, 1) with length 1.41, so each axis moves 0.71 of `kSteerSpeed`; a
    // vector of length 0.5 keeps half the speed.
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (len <= 0) return Vec2::ZERO;
    // Diagonals and a stick added to keys go no faster than a straight line.
    const float k = len > 1 ? kSteerSpeed / len : kSteerSpeed;
    return Vec2(v.x * k, v.y * k);
}

// One-shot: the next key or pad button pressed goes to `fn` and not to the battle or the menus,
// and a second call before that replaces the first.
void GameControls::captureNext(Capture fn) { capture_ = std::move(fn); }

// Reading clears the flag, so a captured back key is reported once.
bool GameControls::consumeBackRelease() {
    const bool taken = backReleaseTaken_;
    backReleaseTaken_ = false;
    return taken;
}

// Held keys are recorded before anything can return, because `steerStep`, the repeat and the shift
// test read `keys_`. After that a capture comes first, then the battle, then the menus.
void GameControls::onKey(KeyCode key, bool pressed) {
    if (pressed) keys_.insert(int(key));
    else keys_.erase(int(key));
    // The release of a key a capture took is the capture's too.
    if (!pressed && takenKeys_.erase(int(key))) return;
    if (pressed && capture_) {
        // Emptied before the call, so `fn` may ask for another capture without it being wiped
        // afterwards.
        Capture fn = std::move(capture_);
        capture_ = nullptr;
        if (key == KeyCode::KEY_BACK) backReleaseTaken_ = true;
        takenKeys_.insert(int(key));
        fn(key, PadButton::NONE);
        return;
    }
    if (key == KeyCode::KEY_BACK) return; // the root scene's
    ControlAction a;
    const bool bound = ControlBindings::instance().actionOfKey(key, a);
    if (battleInPlay()) {
        focus_->clear();
        // Steering is left out, as `steerStep` polls it from the held keys.
        if (pressed && bound && !isSteering(a)) pressBattleButton(a);
        return;
    }
    // The arrows move the focus whatever the player bound, and so do the steering keys. Returning
    // here means a space key bound to steering moves the focus and does not press.
    for (int dir = 0; dir < 4; ++dir)
        if (key == arrowOf(dir) || (bound && a == steeringAction(dir))) {
            if (pressed) menuInput(MenuInput(dir), true);
            return;
        }
    if (key == KeyCode::KEY_ENTER || key == KeyCode::KEY_SPACE) menuInput(MenuInput::PRESS, pressed);
    if (key == KeyCode::KEY_TAB && pressed) {
        const bool shift = keys_.count(int(KeyCode::KEY_LEFT_SHIFT)) || keys_.count(int(KeyCode::KEY_RIGHT_SHIFT));
        menuInput(shift ? MenuInput::PREVIOUS : MenuInput::NEXT, true);
    }
}

void GameControls::onPadButton(int pad, PadButton button, bool pressed) {
    PadState& st = pads_[pad];
    if (pressed) st.held.insert(int(button));
    else st.held.erase(int(button));
    if (!pressed && st.taken.erase(int(button))) return;
    if (pressed && capture_) {
        Capture fn = std::move(capture_);
        capture_ = nullptr;
        st.taken.insert(int(button));
        fn(KeyCode::KEY_NONE, button);
        return;
    }
    // Select is the back key everywhere, B in menus.
    if (button == PadButton::BACK) {
        menuInput(MenuInput::BACK, pressed);
        return;
    }
    ControlAction a;
    const bool bound = ControlBindings::instance().actionOfPad(button, a);
    if (battleInPlay()) {
        focus_->clear();
        if (pressed && bound && !isSteering(a)) pressBattleButton(a);
        return;
    }
    static const PadButton dpad[] = {PadButton::DPAD_UP, PadButton::DPAD_DOWN, PadButton::DPAD_LEFT, PadButton::DPAD_RIGHT};
    for (int dir = 0; dir < 4; ++dir)
        if (button == dpad[dir] || (bound && a == steeringAction(dir))) {
            if (pressed) menuInput(MenuInput(dir), true);
            return;
        }
    if (button == PadButton::A) menuInput(MenuInput::PRESS, pressed);
    else if (button == PadButton::B) menuInput(MenuInput::BACK, pressed);
}

void GameControls::onPadAxis(int pad, PadAxis axis, float value) {
    PadState& st = pads_[pad];
    if (axis == PadAxis::LEFT_X) st.x = value;
    else if (axis == PadAxis::LEFT_Y) st.y = value;
    else return;
    // In battle the stick is read by `steerStep` and its menu direction is cleared, so the first
    // strong enough push reported after the battle counts as a new one.
    if (!battleInPlay()) stickToMenu(pad);
    else st.stickDir = -1;
}

// The stick in menus: a push past kStickMenuPress moves the focus once (then repeats as a held key).
void GameControls::stickToMenu(int id) {
    PadState& st = pads_[id];
    const float ax = std::fabs(st.x), ay = std::fabs(st.y);
    // One push gives one move: nothing more is sent from here, even for a change of direction,
    // until both axes fall below `kStickRelease`.
    if (st.stickDir >= 0) {
        if (std::fmax(ax, ay) < kStickRelease) st.stickDir = -1;
        return;
    }
    if (std::fmax(ax, ay) < kStickMenuPress) return;
    // The longer axis wins and a tie goes to vertical: (0.7, -0.7) is up, as negative y is up on
    // the stick.
    st.stickDir = ay >= ax ? (st.y < 0 ? int(MenuInput::UP) : int(MenuInput::DOWN))
                           : (st.x < 0 ? int(MenuInput::LEFT) : int(MenuInput::RIGHT));
    menuInput(MenuInput(st.stickDir), true);
}

void GameControls::onPadConnection(int pad, bool connected) {
    if (connected) {
        pads_[pad];
        log("GameControls: pad %d ready", pad);
    } else {
        // Drops the pad's held buttons and stick too, so a pad unplugged in mid-push does not go
        // on steering.
        pads_.erase(pad);
    }
}

// Press and back need both edges of the key; the moves ignore `pressed`, so callers send them on
// the press only.
void GameControls::menuInput(MenuInput in, bool pressed) {
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    switch (in) {
    case MenuInput::PRESS:
        if (!pressed) {
            focus_->release();
            return;
        }
        // A page with nothing to focus (the cover) takes the press as a tap on the screen.
        if (ui::FocusWalk::targets().empty()) {
            const Size s = Director::getInstance()->getVisibleSize();
            ed->dispatchDerivedTouch(0, ui::FocusWalk::kTouchId, Vec2(s.width / 2, s.height / 2));
            ed->dispatchDerivedTouch(2, ui::FocusWalk::kTouchId, Vec2(s.width / 2, s.height / 2));
            return;
        }
        focus_->press();
        return;
    case MenuInput::BACK: ed->dispatchDerivedKey(KeyCode::KEY_BACK, pressed); return;
    default: break;
    }
    // Indexed by `MenuInput`, so the order must match its first six values.
    static const ui::FocusWalk::Move moves[] = {ui::FocusWalk::Move::UP, ui::FocusWalk::Move::DOWN,
                                                ui::FocusWalk::Move::LEFT, ui::FocusWalk::Move::RIGHT,
                                                ui::FocusWalk::Move::NEXT, ui::FocusWalk::Move::PREVIOUS};
    focus_->move(moves[int(in)]);
    logFocus();
    repeatDir_ = int(in) < 4 ? int(in) : -1;
    repeatFrames_ = 0;
}

void GameControls::pressBattleButton(ControlAction a) {
    for (const BattleButton& b : kBattleButtons) {
        if (b.action != a) continue;
        // The action becomes a touch at the button's centre, so the button's own touch handling
        // decides the result. With several matches the last is used, and with none the action does
        // nothing.
        auto hits = screenquery::findOnScreen([&](const Node* n) {
            const bool named = b.name ? n->getName() == b.name : isBallButton(n, b.ballKind);
            return named && screenquery::isTouchable(n);
        });
        if (hits.empty()) return;
        const Vec2 at = hits.back().centre();
        EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
        ed->dispatchDerivedTouch(0, kActionTouchId, at);
        ed->dispatchDerivedTouch(2, kActionTouchId, at);
        return;
    }
}

void GameControls::tick() {
    if (battleInPlay()) {
        // Ends a repeat begun in a menu, so it does not resume when the battle is paused.
        repeatDir_ = -1;
        focus_->clear();
        return;
    }
    focus_->update();
    if (repeatDir_ < 0) return;
    // The input that began the move need not be the one still held: the arrow, a bound steering
    // key or button, or a stick in that direction keeps the repeat going.
    bool held = keys_.count(int(arrowOf(repeatDir_))) || steeringHeld(steeringAction(repeatDir_));
    for (const auto& [id, pad] : pads_) held = held || pad.stickDir == repeatDir_;
    if (!held) {
        repeatDir_ = -1;
        return;
    }
    ++repeatFrames_;
    // With a delay of 20 and a step of 5, for example, moves come at frames 20, 25 and 30.
    if (repeatFrames_ >= kRepeatDelay && (repeatFrames_ - kRepeatDelay) % kRepeatFrames == 0) {
        static const ui::FocusWalk::Move moves[] = {ui::FocusWalk::Move::UP, ui::FocusWalk::Move::DOWN,
                                                    ui::FocusWalk::Move::LEFT, ui::FocusWalk::Move::RIGHT};
        // Calls the focus directly, because `menuInput` would set `repeatFrames_` back to 0 and
        // impose the full delay each time.
        focus_->move(moves[repeatDir_]);
        logFocus();
    }
}

void GameControls::logFocus() const {
    const Node* f = focus_->focused();
    if (!f) return;
    const std::string name = !f->getName().empty() ? f->getName() : screenquery::pictureOf(f);
    const Rect& b = focus_->focusedBox();
    log("controls: focus on %s at (%.0f, %.0f)", name.c_str(), double(b.getMidX()), double(b.getMidY()));
}
