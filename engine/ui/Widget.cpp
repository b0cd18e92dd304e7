/*
 * Follows at most one finger per widget and turns it into callback events. touchId_ names the
 * touch being followed and ownEventsActive_ says whether the widget still reports it; after a
 * scrolling ancestor calls cancelTouch the first stays set and the second is cleared, so the rest
 * of the touch goes to the ancestor alone. Each touch method therefore calls propagateTouch first
 * and tests ownEventsActive_ afterwards. The other functions cut drawn children to the content box
 * by way of a render target, and find nodes by name.
 */
#include "engine/ui/Widget.h"

#include <sstream>

#include "engine/core/Director.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/ScrollView.h"

namespace eng::ui {

Widget* Widget::create() { return createAndInit<Widget>(); }

Widget::Widget() {
    anchor_ = Vec2::ANCHOR_MIDDLE;
    cascadeOpacity_ = true;
    cascadeColor_ = true;
}

Widget::~Widget() {
    // The listener's callbacks hold this as a bare pointer, so it has to leave the dispatcher
    // before the widget is gone.
    if (listener_) Director::getInstance()->getEventDispatcher()->removeEventListener(listener_.get());
}

bool Widget::init() { return true; }

void Widget::registerListener() {
    if (!listener_) {
        listener_ = EventListenerTouchOneByOne::create();
        listener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
        listener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
        listener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
        listener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        listener_->claimsAt = [this](const Vec2& p) { return wouldTakeTouchAt(p); };
    }
    // Set on every call, since setSwallowTouches only stores the flag while there is no listener.
    listener_->setSwallowTouches(swallow_);
    // A clean-up (removal with clean-up) drops the node's listeners; re-adding re-registers.
    if (!listener_->getAssociatedNode())
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
}

void Widget::setTouchEnabled(bool enabled) {
    if (enabled == touchEnabled_) return;
    touchEnabled_ = enabled;
    if (enabled) {
        registerListener();
    } else if (listener_) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(listener_.get());
        touchId_ = -1;
        ownEventsActive_ = false;
        setHighlighted(false);
    }
}

void Widget::onEnter() {
    if (touchEnabled_) registerListener();
    Node::onEnter();
}

void Widget::onExit() {
    touchId_ = -1;
    ownEventsActive_ = false;
    highlighted_ = false;
    Node::onExit();
}

void Widget::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled) highlighted_ = false;
    onStateChanged();
}

void Widget::setSwallowTouches(bool swallow) {
    swallow_ = swallow;
    if (listener_) listener_->setSwallowTouches(swallow);
}

void Widget::setHighlighted(bool h) {
    if (highlighted_ == h) return;
    highlighted_ = h;
    onStateChanged();
}

// Works in the widget's own space, so rotation and scale are taken into account. The borders count
// as inside: in a 100 x 40 box the local point (100, 40) hits and (101, 40) does not.
bool Widget::hitTest(const Vec2& worldPoint) const {
    Vec2 p = convertToNodeSpace(worldPoint);
    const Size& s = getContentSize();
    return p.x >= 0 && p.y >= 0 && p.x <= s.width && p.y <= s.height;
}

bool Widget::wouldTakeTouchAt(const Vec2& p) const {
    return touchEnabled_ && enabled_ && touchId_ == -1 && isVisibleInTree() && hitTest(p) && !isClippedOut(p);
}

bool Widget::isClippedOut(const Vec2& worldPoint) const {
    for (Node* p = parent_; p; p = p->getParent()) {
        auto* w = dynamic_cast<Widget*>(p);
        // The qualified call skips overrides of hitTest: a subclass with a larger touch area still
        // clips to its plain content box.
        if (w && w->isClippingEnabled() && !w->Widget::hitTest(worldPoint)) return true;
    }
    return false;
}

bool Widget::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

ScrollView* Widget::getEnclosingScrollView() const {
    for (Node* p = parent_; p; p = p->getParent())
        if (auto* s = dynamic_cast<ScrollView*>(p)) return s;
    return nullptr;
}

void Widget::fireTouchEvent(TouchEventType type) {
    // A handler may release the last reference to the widget; this one keeps it alive until both
    // callbacks are done.
    RefPtr<Widget> keep(this);
    if (touchCallback_) {
        auto cb = touchCallback_; // the handler may replace itself
        cb(this, type);
    }
    if (type == TouchEventType::ENDED && clickCallback_) {
        auto cb = clickCallback_;
        cb(this);
    }
}

void Widget::propagateTouch(TouchEventType type, Touch* touch) {
    if (!propagate_) return;
    if (ScrollView* s = getEnclosingScrollView()) s->interceptTouchEvent(type, this, touch);
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    if (!touchEnabled_ || !enabled_ || touchId_ != -1) return false;
    Vec2 p = touch->getLocation();
    if (!isVisibleInTree() || !hitTest(p) || isClippedOut(p)) return false;
    RefPtr<Widget> keep(this);
    touchId_ = touch->getId();
    ownEventsActive_ = true;
    touchBegan_ = touchMoved_ = p;
    setHighlighted(true);
    // The enclosing list sees the touch before our own handler runs, so a handler reading the
    // list's selection sees it up to date.
    propagateTouch(TouchEventType::BEGAN, touch);
    // The ancestor may have called cancelTouch in the line above. BEGAN is then left out, but the
    // touch is still claimed so that its later events reach the ancestor.
    if (ownEventsActive_) fireTouchEvent(TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    if (touch->getId() != touchId_) return;
    RefPtr<Widget> keep(this);
    touchMoved_ = touch->getLocation();
    propagateTouch(TouchEventType::MOVED, touch);
    if (!ownEventsActive_) return;
    setHighlighted(hitTest(touchMoved_));
    fireTouchEvent(TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    if (touch->getId() != touchId_) return;
    RefPtr<Widget> keep(this);
    // Freed before any handler runs. ownEventsActive_ stays set until the ancestor has seen the
    // event, so it can still cancel here, and the handler then gets CANCELED once and no ENDED.
    touchId_ = -1;
    touchEnded_ = touch->getLocation();
    propagateTouch(TouchEventType::ENDED, touch);
    if (!ownEventsActive_) return;
    ownEventsActive_ = false;
    // Checked again at release: a widget disabled during the press reports CANCELED, even with the
    // finger inside.
    bool inside = enabled_ && hitTest(touchEnded_);
    setHighlighted(false);
    if (inside) {
        // Runs before ENDED is sent, so the handler sees any state an override has changed.
        onReleasedInside();
        fireTouchEvent(TouchEventType::ENDED);
    } else {
        fireTouchEvent(TouchEventType::CANCELED);
    }
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    if (touch->getId() != touchId_) return;
    RefPtr<Widget> keep(this);
    touchId_ = -1;
    propagateTouch(TouchEventType::CANCELED, touch);
    if (!ownEventsActive_) return;
    ownEventsActive_ = false;
    setHighlighted(false);
    fireTouchEvent(TouchEventType::CANCELED);
}

// touchId_ is left alone, so moves and the end still pass through to the ancestor. Clearing the
// flag before the callback makes a repeated or nested call do nothing.
void Widget::cancelTouch() {
    if (!ownEventsActive_) return;
    RefPtr<Widget> keep(this);
    ownEventsActive_ = false;
    setHighlighted(false);
    fireTouchEvent(TouchEventType::CANCELED);
}

void Widget::visit(DrawContext& parentCtx) {
    if (!clipping_ || !parentCtx.renderer || !visible_) {
        Node::visit(parentCtx);
        return;
    }
    visitClipped(parentCtx);
}

void Widget::visitClipped(DrawContext& parentCtx) {
    Renderer* r = parentCtx.renderer;
    Texture* target = r->pushTarget();
    if (!target) {
        Node::visit(parentCtx);
        return;
    }
    // The quad below still reads the texture after popTarget, so a reference is held.
    RefPtr<Texture> keepTarget(target);
    Node::visit(parentCtx);
    r->popTarget();
    // Composite only the content box of what was drawn into the target.
    Affine t = getNodeToParentTransform().concat(parentCtx.transform);
    const Size& s = getContentSize();
    const Size& design = r->getDesignSize();
    Vec2 corners[4] = {t.apply({0, 0}), t.apply({s.width, 0}), t.apply({0, s.height}), t.apply({s.width, s.height})};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].pos = corners[i];
        v[i].color = Color4B(255, 255, 255, 255);
        // The target spans the whole design area, so a corner's place in it is also its texture
        // coordinate, with v running downwards. At a design size of 800 x 600 the corner (200,
        // 150) gives u = 0.25 and v = 0.75.
        v[i].u = corners[i].x / design.width;
        v[i].v = 1.0f - corners[i].y / design.height;
    }
    const int idx[6] = {0, 1, 2, 1, 3, 2};
    r->drawTriangles(target, v, 4, idx, 6, BlendMode::Premultiplied);
}

Node* findChildByPath(Node* root, const std::string& path) {
    Node* cur = root;
    std::stringstream ss(path);
    std::string part;
    while (cur && std::getline(ss, part, '/')) {
        // Empty steps are skipped: "/a//b" finds the same node as "a/b", and an empty path gives
        // root itself. A step with no match ends the loop with null.
        if (part.empty()) continue;
        if (auto* sv = dynamic_cast<ScrollView*>(cur)) {
            Node* inner = sv->getChildByName(part);
            cur = inner;
        } else {
            cur = cur->getChildByName(part);
        }
    }
    return cur;
}

Node* findDescendantByName(Node* root, const std::string& name) {
    if (!root) return nullptr;
    if (root->getName() == name) return root;
    for (Node* c : root->getChildren())
        if (Node* n = findDescendantByName(c, name)) return n;
    return nullptr;
}

} // namespace eng::ui
