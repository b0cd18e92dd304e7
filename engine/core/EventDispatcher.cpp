/*
 * Routes touch, key and pad input to the listeners held in one retained list. A began touch is
 * offered front to back to the eligible touch listeners; those that claim it are stored under the
 * finger's id, and later phases of that finger go to these claimers alone. Keys and pad events
 * take a shorter path: observers first, then the matching listeners in registration order.
 * Callbacks may add or remove listeners or end touches while a dispatch runs, so the loops walk
 * copied lists of counted references and look at the live state again before or after a call.
 * Touch priority depends on setLastDrawnFrame being kept up to date.
 */
#include "engine/core/EventDispatcher.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/Node.h"

namespace eng {

// Returned autoreleased, so the caller owns no reference; registering it with the dispatcher is
// what retains it.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

EventListenerController* EventListenerController::create() {
    auto* l = new EventListenerController();
    l->autorelease();
    return l;
}

// Gives back the reference taken for each listener that is still registered.
EventDispatcher::~EventDispatcher() { removeAllEventListeners(); }

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* l, Node* node) {
    // A listener belongs to one node at a time: adding it again, even to another node, does
    // nothing until it has been removed.
    if (!l || !node || l->registered_) return;
    l->retain();
    l->node_ = node;
    l->registered_ = true;
    node->noteRegistered(Node::kInListeners);
    // The paused flag is a copy taken now. Later changes of the node reach it through
    // pauseEventListenersForTarget, not by asking the node again.
    l->paused_ = !node->isRunning() || node->isPaused();
    listeners_.push_back(l);
}

// Compares pointers only, so a listener that was never added, or is already removed, is ignored.
void EventDispatcher::removeEventListener(EventListener* l) {
    auto it = std::find(listeners_.begin(), listeners_.end(), l);
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    // A dispatch in progress may still hold this listener in its copied list; the cleared flag is
    // what makes it skip the call. The release comes last because it may destroy the listener.
    l->registered_ = false;
    l->node_ = nullptr;
    l->release();
}

void EventDispatcher::removeEventListenersForTarget(const Node* node) {
    // Walks backwards because each removal erases entry i: the entries still to be visited lie
    // below it and keep their indices.
    for (size_t i = listeners_.size(); i-- > 0;)
        if (listeners_[i]->node_ == node) removeEventListener(listeners_[i]);
}

void EventDispatcher::pauseEventListenersForTarget(const Node* node, bool paused) {
    for (EventListener* l : listeners_)
        if (l->node_ == node) l->paused_ = paused;
}

void EventDispatcher::removeAllEventListeners() {
    while (!listeners_.empty()) removeEventListener(listeners_.back());
    // Forgets the fingers that are down, so their later moved, ended or cancelled phases find no
    // entry and are dropped.
    touches_.clear();
}

// Used for touches only. Key and pad listeners are filtered by their own flags, so a listener on
// an invisible node can still receive those.
bool EventDispatcher::eligible(const EventListener* l) const {
    if (!l->registered_ || !l->enabled_ || l->paused_ || !l->node_) return false;
    const Node* n = l->node_;
    if (!n->isRunning()) return false;
    // Hidden subtrees get no touches.
    for (const Node* p = n; p; p = p->getParent())
        if (!p->isVisible()) return false;
    return true;
}

std::vector<RefPtr<EventListenerTouchOneByOne>> EventDispatcher::sortedTouchListeners() const {
    std::vector<RefPtr<EventListenerTouchOneByOne>> out;
    for (EventListener* l : listeners_)
        if (auto* t = dynamic_cast<EventListenerTouchOneByOne*>(l); t && eligible(t)) out.emplace_back(t);
    // Front to back in the order of the last draw. A node not drawn yet was added since: it is
    // on top (an overlay shown this step must already block what lies below it).
    auto key = [this](const EventListenerTouchOneByOne* l) {
        const Node* n = l->getAssociatedNode();
        // Nodes missing from the last drawn frame, and all nodes before the first draw, get the
        // highest key. With frame 40 drawn last, nodes drawn in it at orders 7 and 12 and one last
        // drawn in frame 39 sort as: the frame 39 node, 12, 7.
        return n->getDrawFrame() == lastDrawnFrame_ && lastDrawnFrame_ != 0 ? n->getDrawOrder() : UINT64_MAX;
    };
    // Stable, so listeners with equal keys, such as two on the same node, stay in registration
    // order.
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return key(a.get()) > key(b.get()); });
    return out;
}

void EventDispatcher::dispatchTouchBegan(int id, const Vec2& loc) { dispatchTouch(0, id, loc, true); }

// The common path of real and derived touches; observed is false for derived ones, which changes
// the count and which observers are told, not the delivery to listeners.
void EventDispatcher::dispatchTouch(int phase, int id, const Vec2& loc, bool observed) {
    if (phase != 0) {
        auto it = touches_.find(id);
        // A finger with no recorded began is dropped before the observers hear of it.
        if (it == touches_.end()) return;
        notifyTouch(phase, id, loc, !observed);
        // deliver counts from moved: 0 moved, 1 ended, 2 cancelled, so an ended touch (2 here)
        // arrives there as 1.
        deliver(id, loc, phase - 1);
        return;
    }
    // A second began for a finger that is still down first cancels the old touch, at the new
    // location, so its claimers are not left waiting for an end. The cancel erases the entry
    // before the new one is stored.
    if (touches_.count(id)) dispatchTouch(3, id, loc, observed);
    if (observed) ++observedTouches_;
    notifyTouch(0, id, loc, !observed);
    TouchState st;
    st.touch = new Touch();
    st.touch->release(); // RefPtr holds the only reference
    st.touch->setTouchInfo(id, loc);
    RefPtr<Touch> touch = st.touch;
    // Stored before any listener runs, so a callback that cancels or ends this finger finds it.
    // The local reference above keeps the Touch alive if that erases the entry.
    touches_[id] = st;
    auto ls = sortedTouchListeners();
    for (auto& l : ls) {
        // Asked again for each listener, since a callback earlier in this loop may have removed,
        // disabled or hidden it.
        if (!eligible(l.get()) || !l->onTouchBegan) continue;
        Event ev;
        ev.setCurrentTarget(l->getAssociatedNode());
        // Keeps the node alive through the callback, which may remove it from the scene.
        RefPtr<Node> keep(l->getAssociatedNode());
        bool claimed = l->onTouchBegan(touch.get(), &ev);
        // Looked up afresh because the callback may have erased the entry. If the touch is gone,
        // the claim is not recorded and the listeners below are not asked.
        auto it = touches_.find(id);
        if (it == touches_.end()) return;
        if (claimed) {
            it->second.claimed.push_back(l);
            // Swallowing counts only together with a claim; a swallowing listener that declines
            // lets the touch go on to the next one.
            if (l->isSwallowTouches()) break;
        }
        if (ev.isStopped()) break;
    }
}

// Follows the walk of a began touch, but asks claimsAt in place of the callback. If the top
// listener declines, the second claims and the third claims and swallows, the result holds the
// second and third nodes. A node with two claiming listeners appears twice, and the pointers are
// not retained.
std::vector<Node*> EventDispatcher::touchReceiversAt(const Vec2& loc) const {
    std::vector<Node*> out;
    for (const auto& l : sortedTouchListeners()) {
        if (!l->onTouchBegan || (l->claimsAt && !l->claimsAt(loc))) continue;
        out.push_back(l->getAssociatedNode());
        if (l->isSwallowTouches()) break;
    }
    return out;
}

void EventDispatcher::deliver(int id, const Vec2& loc, int phase) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    RefPtr<Touch> touch = it->second.touch;
    touch->setTouchInfo(id, loc);
    // A copy, so the loop does not depend on the map entry, which the next line or a callback may
    // erase.
    auto claimed = it->second.claimed;
    // Erased before the callbacks run, so a listener that begins a touch with the same id from its
    // ended handler starts a new one.
    if (phase != 0) touches_.erase(it);
    for (auto& l : claimed) {
        // Pause and visibility are not asked here: they decide who may claim, and a claimer hidden
        // since then still gets the rest of its touch.
        if (!l->registered_ || !l->isEnabled()) continue;
        Event ev;
        ev.setCurrentTarget(l->getAssociatedNode());
        RefPtr<Node> keep(l->getAssociatedNode());
        if (phase == 0 && l->onTouchMoved) l->onTouchMoved(touch.get(), &ev);
        if (phase == 1 && l->onTouchEnded) l->onTouchEnded(touch.get(), &ev);
        if (phase == 2 && l->onTouchCancelled) l->onTouchCancelled(touch.get(), &ev);
        if (ev.isStopped()) break;
    }
}

void EventDispatcher::dispatchTouchMoved(int id, const Vec2& loc) { dispatchTouch(1, id, loc, true); }
void EventDispatcher::dispatchTouchEnded(int id, const Vec2& loc) { dispatchTouch(2, id, loc, true); }
void EventDispatcher::dispatchTouchCancelled(int id, const Vec2& loc) { dispatchTouch(3, id, loc, true); }
void EventDispatcher::dispatchDerivedTouch(int phase, int id, const Vec2& loc) {
    if (phase >= 0 && phase <= 3) dispatchTouch(phase, id, loc, false);
}

void EventDispatcher::dispatchDerivedKey(KeyCode key, bool pressed) { dispatchKey(key, pressed, false); }

// Listeners are called in registration order, whatever was drawn. The event's stopped flag is not
// read here, so stopping it does not keep the key from the others.
void EventDispatcher::dispatchKey(KeyCode key, bool pressed, bool observed) {
    notifyKey(key, pressed, !observed);
    std::vector<RefPtr<EventListenerKeyboard>> ls;
    for (EventListener* l : listeners_)
        if (auto* k = dynamic_cast<EventListenerKeyboard*>(l); k && k->registered_ && k->enabled_ && !k->paused_)
            ls.emplace_back(k);
    for (auto& l : ls) {
        Event ev;
        ev.setCurrentTarget(l->getAssociatedNode());
        auto& fn = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (l->registered_ && fn) fn(key, &ev);
    }
}

void EventDispatcher::dispatchKeyPressed(KeyCode key) { dispatchKey(key, true); }
void EventDispatcher::dispatchKeyReleased(KeyCode key) { dispatchKey(key, false); }

// Finds the entry of a key or appends an empty one. The pointer is valid only until observers_
// next grows or shrinks, so callers fill the entry first and call dropIdleObservers last.
EventDispatcher::Observer* EventDispatcher::observer(const std::string& key) {
    for (auto& o : observers_)
        if (o.key == key) return &o;
    observers_.push_back(Observer{key, nullptr, nullptr, nullptr, false});
    return &observers_.back();
}

// Removes entries with no callback left; this is how passing null for all three unregisters a key.
void EventDispatcher::dropIdleObservers() {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [](const Observer& o) { return !o.touches && !o.keys && !o.pads; }),
                     observers_.end());
}

void EventDispatcher::addObserver(const std::string& key, TouchObserver touches, KeyObserver keys, PadObserver pads,
                                  bool derived) {
    // A key already in use is overwritten in place and keeps its position in the calling order.
    Observer* o = observer(key);
    o->touches = std::move(touches);
    o->keys = std::move(keys);
    o->pads = std::move(pads);
    o->derived = derived;
    dropIdleObservers();
}

// Leaves the entry's pad callback and derived flag as they are, as setPadObserver leaves touches
// and keys.
void EventDispatcher::setObservers(TouchObserver touches, KeyObserver keys) {
    Observer* o = observer("");
    o->touches = std::move(touches);
    o->keys = std::move(keys);
    dropIdleObservers();
}

void EventDispatcher::setPadObserver(PadObserver pads) {
    observer("")->pads = std::move(pads);
    dropIdleObservers();
}

void EventDispatcher::notifyTouch(int phase, int id, const Vec2& loc, bool derived) {
    auto observers = observers_; // an observer may remove itself
    for (auto& o : observers)
        if (o.touches && (!derived || o.derived)) o.touches(phase, id, loc);
}

void EventDispatcher::notifyKey(KeyCode key, bool pressed, bool derived) {
    auto observers = observers_;
    for (auto& o : observers)
        if (o.keys && (!derived || o.derived)) o.keys(key, pressed);
}

// Pad events carry no derived mark, so each observer with a pad callback gets them.
void EventDispatcher::notifyPad(int kind, int pad, int control, float value) {
    auto observers = observers_;
    for (auto& o : observers)
        if (o.pads) o.pads(kind, pad, control, value);
}

template <class Fn> void EventDispatcher::forEachController(Fn&& fn) {
    // Collected before the first call, so a listener added by a callback waits for the next event,
    // while one removed meanwhile is skipped by the check below.
    std::vector<RefPtr<EventListenerController>> ls;
    for (EventListener* l : listeners_)
        if (auto* c = dynamic_cast<EventListenerController*>(l); c && c->registered_ && c->enabled_ && !c->paused_)
            ls.emplace_back(c);
    for (auto& l : ls)
        if (l->registered_) fn(*l);
}

void EventDispatcher::dispatchPadConnection(int pad, bool connected) {
    notifyPad(0, pad, 0, connected ? 1.0f : 0.0f);
    forEachController([&](EventListenerController& l) {
        if (l.onConnection) l.onConnection(pad, connected);
    });
}

void EventDispatcher::dispatchPadButton(int pad, PadButton button, bool pressed) {
    notifyPad(1, pad, int(button), pressed ? 1.0f : 0.0f);
    forEachController([&](EventListenerController& l) {
        if (l.onButton) l.onButton(pad, button, pressed);
    });
}

void EventDispatcher::dispatchPadAxis(int pad, PadAxis axis, float value) {
    notifyPad(2, pad, int(axis), value);
    forEachController([&](EventListenerController& l) {
        if (l.onAxis) l.onAxis(pad, axis, value);
    });
}

} // namespace eng
