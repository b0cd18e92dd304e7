// Touch, key and game-pad dispatch. Touch listeners are attached to nodes and offered touches front
// to back in the order the nodes were last drawn (topmost first). A listener that claims a touch in
// began receives its moved/ended/cancelled; a claiming listener that swallows hides the touch from
// the listeners below. Listeners of hidden nodes (not drawn last frame) and of paused nodes get
// nothing. Each finger is dispatched on its own. Key and pad events go to every enabled listener
// of their kind that is not paused.
//
// Observers see the input as it arrives (a recorder of a run); touches that a listener makes out of
// other input (a key that presses a button) are dispatched as derived touches, which observers do
// not see unless they ask to: replaying the key makes them again.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"
#include "engine/core/Keys.h"

namespace eng {

class Node;

class Touch : public Ref {
public:
    int getId() const { return id_; }
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    void setTouchInfo(int id, const Vec2& loc) {
        id_ = id;
        previous_ = started_ ? location_ : loc;
        if (!started_) start_ = loc;
        started_ = true;
        location_ = loc;
    }

private:
    int id_ = 0;
    Vec2 location_, previous_, start_;
    bool started_ = false;
};

class Event {
public:
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    Node* getCurrentTarget() const { return target_; }
    void setCurrentTarget(Node* n) { target_ = n; }

private:
    bool stopped_ = false;
    Node* target_ = nullptr;
};

class EventListener : public Ref {
public:
    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    Node* getAssociatedNode() const { return node_; }
    bool isPaused() const { return paused_; }

protected:
    friend class EventDispatcher;
    Node* node_ = nullptr;
    bool enabled_ = true;
    bool paused_ = false;
    bool registered_ = false;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;
    // Whether onTouchBegan would claim a touch beginning at this point, asked by queries that must
    // change nothing (a focus walk looking for what a tap reaches). Unset: it claims every touch.
    std::function<bool(const Vec2& loc)> claimsAt;
    void setSwallowTouches(bool s) { swallow_ = s; }
    bool isSwallowTouches() const { return swallow_; }

private:
    bool swallow_ = false;
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

// Game pads by id (stable while the pad stays connected). A pad that goes away first releases what
// it held (buttons released, axes back to 0), then reports its disconnection.
class EventListenerController : public EventListener {
public:
    static EventListenerController* create();
    std::function<void(int pad, bool connected)> onConnection;
    std::function<void(int pad, PadButton button, bool pressed)> onButton;
    std::function<void(int pad, PadAxis axis, float value)> onAxis;
};

class EventDispatcher {
public:
    ~EventDispatcher();
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(const Node* node);
    void pauseEventListenersForTarget(const Node* node, bool paused);
    void removeAllEventListeners();

    // Locations in design points (origin lower left).
    void dispatchTouchBegan(int id, const Vec2& loc);
    void dispatchTouchMoved(int id, const Vec2& loc);
    void dispatchTouchEnded(int id, const Vec2& loc);
    void dispatchTouchCancelled(int id, const Vec2& loc);
    void dispatchKeyPressed(KeyCode key);
    void dispatchKeyReleased(KeyCode key);
    void dispatchPadConnection(int pad, bool connected);
    void dispatchPadButton(int pad, PadButton button, bool pressed);
    void dispatchPadAxis(int pad, PadAxis axis, float value);
    // A touch made from other input (phase 0 began, 1 moved, 2 ended, 3 cancelled): dispatched as
    // any touch, unseen by the observers.
    void dispatchDerivedTouch(int phase, int id, const Vec2& loc);
    // A key made from other input (a pad button that acts as the back key), unseen by observers.
    void dispatchDerivedKey(KeyCode key, bool pressed);
    size_t activeTouches() const { return touches_.size(); }
    // The nodes whose listeners would claim a touch beginning at `loc` now, topmost first, up to
    // and including the first that swallows it (nothing is delivered).
    std::vector<Node*> touchReceiversAt(const Vec2& loc) const;
    // Touches begun from outside (not derived) so far: a sign that a person uses the pointer.
    uint64_t observedTouchCount() const { return observedTouches_; }
    // Sees every touch and key that is dispatched, before any listener does (a recorder of
    // input); phase 0 began, 1 moved, 2 ended, 3 cancelled.
    using TouchObserver = std::function<void(int phase, int id, const Vec2& loc)>;
    using KeyObserver = std::function<void(KeyCode key, bool pressed)>;
    // kind 0 connection (value 1 connected, 0 gone), 1 button (value 1 pressed, 0 released), 2 axis.
    using PadObserver = std::function<void(int kind, int pad, int control, float value)>;
    // Several observers may watch at once, each under its own key, called in the order they were
    // added. One that takes derived input sees the touches and keys made from other input too (a
    // replay that keeps what reached the battle rather than the keys it came from). Null for all
    // three removes the key's observer.
    void addObserver(const std::string& key, TouchObserver touches, KeyObserver keys, PadObserver pads = nullptr,
                     bool derived = false);
    void removeObserver(const std::string& key) { addObserver(key, nullptr, nullptr); }
    // The observer of touches and keys under the key "" (the script recorder's), and its pads.
    void setObservers(TouchObserver touches, KeyObserver keys);
    void setPadObserver(PadObserver pads);
    // Frame number whose draw order decides priority (the director sets it after each draw).
    void setLastDrawnFrame(uint64_t f) { lastDrawnFrame_ = f; }

private:
    struct TouchState {
        RefPtr<Touch> touch;
        std::vector<RefPtr<EventListenerTouchOneByOne>> claimed;
    };
    bool eligible(const EventListener* l) const;
    std::vector<RefPtr<EventListenerTouchOneByOne>> sortedTouchListeners() const;
    void deliver(int id, const Vec2& loc, int phase);
    void dispatchKey(KeyCode key, bool pressed, bool observed = true);
    void dispatchTouch(int phase, int id, const Vec2& loc, bool observed);
    template <class Fn> void forEachController(Fn&& fn);

    std::vector<EventListener*> listeners_; // retained
    std::map<int, TouchState> touches_;
    uint64_t lastDrawnFrame_ = 0;
    struct Observer {
        std::string key;
        TouchObserver touches;
        KeyObserver keys;
        PadObserver pads;
        bool derived = false;
    };
    Observer* observer(const std::string& key);
    void dropIdleObservers();
    void notifyTouch(int phase, int id, const Vec2& loc, bool derived);
    void notifyKey(KeyCode key, bool pressed, bool derived);
    void notifyPad(int kind, int pad, int control, float value);
    std::vector<Observer> observers_;
    uint64_t observedTouches_ = 0;
};

} // namespace eng
