/*
 * Moves a focus over the running scene and turns key presses into touches. No target list is kept
 * between calls: a tree walk collects pressable nodes, and each is then tested for being visible
 * and within reach of a touch. move() chooses among them by distance, direction or reading order,
 * and setFocus() records the choice. The focused node is tested again before a press and on each
 * update() without a held press, because it can be covered, disabled or removed in between.
 */
#include "engine/ui/FocusWalk.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"
#include "engine/render/DrawNode.h"
#include "engine/ui/Menu.h"
#include "engine/ui/Widget.h"

namespace eng::ui {

namespace {

// Boxes that merely share an edge do not intersect. The corners are worked out before out is
// written, so out may be the same object as a or b, as visibleBox() needs; out is untouched on
// false.
bool intersect(const Rect& a, const Rect& b, Rect& out) {
    const float x0 = std::max(a.getMinX(), b.getMinX()), x1 = std::min(a.getMaxX(), b.getMaxX());
    const float y0 = std::max(a.getMinY(), b.getMinY()), y1 = std::min(a.getMaxY(), b.getMaxY());
    if (x1 <= x0 || y1 <= y0) return false;
    out = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

// The part of the node a person can see: on the canvas, inside every clipping view above it, with
// the node and its ancestors shown and not faded out.
bool visibleBox(const Node* n, Rect& out) {
    if (!n->isRunning() || n->getDisplayedOpacity() == 0) return false;
    const Size canvas = Director::getInstance()->getVisibleSize();
    Rect box = worldBox(n);
    if (!intersect(box, Rect(0, 0, canvas.width, canvas.height), box)) return false;
    // Each clipping ancestor cuts the box further, so nested views leave just their common part.
    // The walk goes up to the root because a hidden ancestor hides the node whatever its own flag
    // says.
    for (const Node* p = n; p; p = p->getParent()) {
        if (!p->isVisible()) return false;
        if (p == n) continue;
        if (auto* w = dynamic_cast<const Widget*>(p); w && w->isClippingEnabled() && !intersect(box, worldBox(p), box))
            return false;
    }
    out = box;
    return true;
}

// Pressing it does something: an enabled widget with an action of its own, or an enabled item
// with a callback in an enabled menu.
bool pressable(const Node* n) {
    if (auto* w = dynamic_cast<const Widget*>(n)) return w->isTouchEnabled() && w->isEnabled() && w->hasPressAction();
    if (auto* item = dynamic_cast<const MenuItem*>(n)) {
        auto* menu = dynamic_cast<const Menu*>(item->getParent());
        return item->isEnabled() && item->hasCallback() && menu && menu->isEnabled();
    }
    return false;
}

// Gathers pressable nodes in draw order: children with negative z, the node itself, then the rest.
// With children at z 0, -1 and 0, the second comes first, then the node, then the other two in
// their existing order, which the stable sort keeps. A hidden node takes its whole subtree with
// it.
void collect(Node* n, std::vector<Node*>& out) {
    if (!n->isVisible()) return;
    std::vector<Node*> kids(n->getChildren().begin(), n->getChildren().end());
    kids.erase(std::remove(kids.begin(), kids.end(), nullptr), kids.end());
    std::stable_sort(kids.begin(), kids.end(),
                     [](const Node* a, const Node* b) { return a->getLocalZOrder() < b->getLocalZOrder(); });
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) collect(kids[i], out);
    if (pressable(n)) out.push_back(n);
    for (; i < kids.size(); ++i) collect(kids[i], out);
}

Vec2 direction(FocusWalk::Move m) {
    switch (m) {
    case FocusWalk::Move::UP: return Vec2(0, 1);
    case FocusWalk::Move::DOWN: return Vec2(0, -1);
    case FocusWalk::Move::LEFT: return Vec2(-1, 0);
    default: return Vec2(1, 0);
    }
}

// Distance between two intervals (0 when they overlap).
float gap(float a0, float a1, float b0, float b1) { return std::max(0.0f, std::max(a0 - b1, b0 - a1)); }

void defaultPainter(DrawNode* mark, const Rect& box, int) {
    const Color4F c(1, 1, 1, 1);
    mark->drawRect(Vec2(box.getMinX() - 3, box.getMinY() - 3), Vec2(box.getMaxX() + 3, box.getMaxY() + 3), c);
}

} // namespace

FocusWalk::FocusWalk() : painter_(defaultPainter) {}

FocusWalk::~FocusWalk() {
    // An overlay that someone else has set since is left in place.
    if (mark_ && Director::getInstance()->getOverlay() == mark_.get()) Director::getInstance()->setOverlay(nullptr);
}

std::vector<FocusWalk::Target> FocusWalk::targets() {
    std::vector<Target> out;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return out;
    std::vector<Node*> nodes;
    collect(scene, nodes);
    for (Node* n : nodes) {
        Target t;
        if (reachable(n, t)) out.push_back(t);
    }
    return out;
}

// Fills out only on success. pressable() looks at the node's own state, so disabled widgets above
// it are looked for here.
bool FocusWalk::reachable(Node* n, Target& out) {
    if (!n || !pressable(n)) return false;
    Rect box;
    if (!visibleBox(n, box)) return false;
    for (const Node* p = n; p; p = p->getParent())
        if (auto* w = dynamic_cast<const Widget*>(p); w && !w->isEnabled()) return false;
    // The centre of the visible part, not of the whole node: a half-clipped button is tested and
    // later pressed at a point that can be seen.
    const Vec2 c(box.getMidX(), box.getMidY());
    const auto receivers = Director::getInstance()->getEventDispatcher()->touchReceiversAt(c);
    bool reached = false;
    if (auto* item = dynamic_cast<MenuItem*>(n)) {
        auto* menu = dynamic_cast<Menu*>(item->getParent());
        // Touches for an item are received by its menu, so the menu is looked up among the
        // receivers and then asked which item lies at the point. menu is not null here, as
        // pressable() has already required one.
        reached = std::find(receivers.begin(), receivers.end(), menu) != receivers.end() && menu->itemAt(c) == item;
    } else {
        reached = std::find(receivers.begin(), receivers.end(), n) != receivers.end();
    }
    if (!reached) return false;
    out.node = n;
    out.box = box;
    return true;
}

// Null for an empty list. On equal distances the earlier target in the list stays.
const FocusWalk::Target* FocusWalk::nearest(const std::vector<Target>& ts, const Vec2& from) {
    const Target* best = nullptr;
    float bestD = 0;
    for (const Target& t : ts) {
        const float d = t.centre().distance(from);
        if (!best || d < bestD) {
            best = &t;
            bestD = d;
        }
    }
    return best;
}

const FocusWalk::Target* FocusWalk::inDirection(const std::vector<Target>& ts, Move m) const {
    const Vec2 d = direction(m);
    const bool vertical = d.x == 0;
    const Vec2 c(box_.getMidX(), box_.getMidY());
    // The focus's far edge in the direction: a target whose centre lies past it is plainly there.
    const float edge = vertical ? (d.y > 0 ? box_.getMaxY() : -box_.getMinY()) : (d.x > 0 ? box_.getMaxX() : -box_.getMinX());
    const Target* best = nullptr;
    // Lower is better. A target 100 ahead, lined up and 20 across scores 100 + 0 + 6 = 106, and
    // beats one 60 ahead with a side gap of 30 and 50 across, at 60 + 75 + 15 = 150.
    float bestScore = 0;
    bool bestPast = false;
    for (const Target& t : ts) {
        if (t.node == focused_.get()) continue;
        const Vec2 p = t.centre();
        const Vec2 v = p - c;
        const float along = v.x * d.x + v.y * d.y;
        const float across = std::fabs(vertical ? v.x : v.y);
        // Drops targets behind the focus or level with it.
        if (along < 1) continue;
        const bool past = p.x * d.x + p.y * d.y >= edge;
        // Not past the edge (boxes that overlap), it must at least lie more ahead than aside.
        if (!past && across > along) continue;
        // Sideways: how far its box lies beside the focus's, 0 when they line up.
        const float side = vertical ? gap(box_.getMinX(), box_.getMaxX(), t.box.getMinX(), t.box.getMaxX())
                                    : gap(box_.getMinY(), box_.getMaxY(), t.box.getMinY(), t.box.getMaxY());
        // For example, 40 ahead allows a side gap of up to 80.
        if (past && side > 2 * along) continue; // far off to the side: another column or row
        // Boxes that line up still prefer the one straight ahead over one far to the side.
        const float score = along + 2.5f * side + 0.3f * across;
        // A target past the edge beats one that is not.
        if (!best || (past && !bestPast) || (past == bestPast && score < bestScore)) {
            best = &t;
            bestScore = score;
            bestPast = past;
        }
    }
    return best;
}

const FocusWalk::Target* FocusWalk::inReadingOrder(const std::vector<Target>& ts, bool forward) const {
    std::vector<const Target*> order;
    for (const Target& t : ts) order.push_back(&t);
    // Rows from the top (y up, so larger y first), then left to right; a row is 8 points tall.
    auto key = [](const Target* t) { return std::make_pair(-std::round(t->box.getMaxY() / 8), t->box.getMinX()); };
    // Rounding puts tops that differ slightly in one row: 401 and 403 both give 50, so x decides
    // between them. Equal keys keep draw order.
    std::stable_sort(order.begin(), order.end(), [&](const Target* a, const Target* b) { return key(a) < key(b); });
    if (order.empty()) return nullptr;
    auto at = std::find_if(order.begin(), order.end(), [&](const Target* t) { return t->node == focused_.get(); });
    if (at == order.end()) return forward ? order.front() : order.back();
    const size_t i = size_t(at - order.begin());
    const size_t n = order.size();
    // Adding n before subtracting keeps the unsigned index from going below zero: with three
    // targets, previous from 0 gives 2.
    return order[forward ? (i + 1) % n : (i + n - 1) % n];
}

void FocusWalk::setFocus(const Target& t) {
    // The frame count restarts only when the node changes, so focusing the same node again, as
    // press() does, leaves a pulse running.
    if (focused_.get() != t.node) frames_ = 0;
    focused_ = t.node;
    box_ = t.box;
    lastCentre_ = t.centre();
    hadFocus_ = true;
    // Taken as the baseline for update(), so touches made before this moment do not drop the new
    // focus.
    touchesSeen_ = Director::getInstance()->getEventDispatcher()->observedTouchCount();
    paint();
}

bool FocusWalk::move(Move m) {
    const std::vector<Target> ts = targets();
    if (ts.empty()) {
        clear();
        return false;
    }
    Target current;
    // A focus that can no longer be pressed counts as none: the direction is ignored and the
    // nearest target to the last centre is taken.
    if (!focused_ || !reachable(focused_.get(), current)) {
        const Size canvas = Director::getInstance()->getVisibleSize();
        const Vec2 from = hadFocus_ ? lastCentre_ : Vec2(canvas.width / 2, canvas.height / 2);
        setFocus(*nearest(ts, from));
        return true;
    }
    // The target may have moved since the last frame, and inDirection() measures from box_.
    box_ = current.box;
    const Target* next = (m == Move::NEXT || m == Move::PREVIOUS) ? inReadingOrder(ts, m == Move::NEXT) : inDirection(ts, m);
    // With nothing further that way the focus stays put, and the result is still true.
    if (next) setFocus(*next);
    return true;
}

bool FocusWalk::focus(Node* node) {
    Target t;
    if (!reachable(node, t)) return false;
    setFocus(t);
    return true;
}

bool FocusWalk::press() {
    // A repeated press while held sends no second down.
    if (pressing_) return true;
    Target t;
    if (!focused_ || !reachable(focused_.get(), t)) {
        move(Move::NEXT); // shows the start target
        return false;
    }
    setFocus(t);
    // The flag and the point are set before dispatching, because listeners may call back into this
    // object. Keeping the point makes the up land where the down did, even if the target moves.
    pressing_ = true;
    pressAt_ = t.centre();
    Director::getInstance()->getEventDispatcher()->dispatchDerivedTouch(0, kTouchId, pressAt_);
    return true;
}

void FocusWalk::release() {
    if (!pressing_) return;
    pressing_ = false;
    Director::getInstance()->getEventDispatcher()->dispatchDerivedTouch(2, kTouchId, pressAt_);
    // The press may have changed the page; the mark follows on the next update.
}

void FocusWalk::clear() {
    if (pressing_) {
        // Cleared first, so a later release() does not end the same touch again.
        pressing_ = false;
        Director::getInstance()->getEventDispatcher()->dispatchDerivedTouch(3, kTouchId, pressAt_);
    }
    // update() may have moved box_ since setFocus(), so the centre is taken anew; the next move()
    // starts from it.
    if (focused_) lastCentre_ = Vec2(box_.getMidX(), box_.getMidY());
    focused_ = nullptr;
    paint();
}

void FocusWalk::update() {
    if (!focused_) return;
    // A person touching the screen takes over from the keys.
    if (Director::getInstance()->getEventDispatcher()->observedTouchCount() != touchesSeen_) {
        clear();
        return;
    }
    Target t;
    // During a press the target is not tested and its box is left alone, so a press that covers or
    // shifts its own target still gets its release.
    if (!pressing_ && !reachable(focused_.get(), t)) {
        clear();
        return;
    }
    if (!pressing_) box_ = t.box;
    ++frames_;
    paint();
}

void FocusWalk::setMarkShown(bool shown) {
    markShown_ = shown;
    paint();
}

void FocusWalk::paint() {
    Director* d = Director::getInstance();
    if (!focused_ || !markShown_) {
        // The mark is emptied but stays the overlay, ready for the next focus.
        if (mark_) mark_->clear();
        return;
    }
    if (!mark_) mark_ = DrawNode::create();
    // Checked on each paint, so the mark takes the overlay back if it was replaced meanwhile.
    if (d->getOverlay() != mark_.get()) d->setOverlay(mark_.get());
    mark_->clear();
    if (painter_) painter_(mark_.get(), box_, frames_);
}

Rect worldBox(const Node* n) {
    const Size& s = n->getContentSize();
    const Affine t = n->getNodeToWorldTransform();
    // All four corners are needed because a rotated node's extremes can be at any of them: a 10 by
    // 10 node turned by 45 degrees has bounds about 14.1 wide.
    const Vec2 c[4] = {t.apply(Vec2(0, 0)), t.apply(Vec2(s.width, 0)), t.apply(Vec2(0, s.height)),
                       t.apply(Vec2(s.width, s.height))};
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vec2& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace eng::ui
