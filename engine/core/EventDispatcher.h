// Touch and key dispatch. Touch listeners are attached to nodes and offered touches front to back
// in the order the nodes were last drawn (topmost first). A listener that claims a touch in
// began receives its moved/ended/cancelled; a claiming listener that swallows hides the touch from
// the listeners below. Listeners of hidden nodes (not drawn last frame) and of paused nodes get
// nothing. Each finger is dispatched on its own.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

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

enum class KeyCode { KEY_NONE, KEY_BACK, KEY_ESCAPE, KEY_ENTER, KEY_SPACE, KEY_OTHER };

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
    size_t activeTouches() const { return touches_.size(); }
    // Sees every touch and key that is dispatched, before any listener does (a recorder of
    // input); phase 0 began, 1 moved, 2 ended, 3 cancelled. Null removes it.
    using TouchObserver = std::function<void(int phase, int id, const Vec2& loc)>;
    using KeyObserver = std::function<void(KeyCode key, bool pressed)>;
    void setObservers(TouchObserver touches, KeyObserver keys) {
        touchObserver_ = std::move(touches);
        keyObserver_ = std::move(keys);
    }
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
    void dispatchKey(KeyCode key, bool pressed);

    std::vector<EventListener*> listeners_; // retained
    std::map<int, TouchState> touches_;
    uint64_t lastDrawnFrame_ = 0;
    TouchObserver touchObserver_;
    KeyObserver keyObserver_;
};

} // namespace eng
