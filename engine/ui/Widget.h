// Base of the UI widgets. A widget is a node that can take touches: when touch is enabled it
// registers a one-by-one listener on itself (scene-graph priority, so the topmost widget is asked
// first) and turns the touch into BEGAN / MOVED / ENDED / CANCELED events for its handler.
//
// A touch is taken when the widget and all its ancestors are visible, the widget is enabled, the
// point lies inside its content box (in its own space) and inside the clip rectangle of every
// clipping ancestor (scroll views, list views, clipping panels). CANCELED means the finger was
// lifted outside the box, or a scrolling ancestor took the touch over to scroll.
//
// swallow (default on) hides a taken touch from the listeners below; propagate (default off)
// also hands the touch to the nearest enclosing scroll/list/page view, which then scrolls and
// selects with it.
#pragma once
#include <functional>

#include "engine/base/Ref.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"

namespace eng::ui {

enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };

// Where a picture comes from: a file (through the texture cache) or a sprite-sheet frame.
enum class TextureResType { LOCAL, PLIST };

class ScrollView;

class Widget : public Node {
public:
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;
    using ClickCallback = std::function<void(Ref* sender)>;
    using TextureResType = eng::ui::TextureResType;

    static Widget* create();
    Widget();
    ~Widget() override;
    bool init() override;

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return swallow_; }
    void setPropagateTouchEvents(bool propagate) { propagate_ = propagate; }
    bool isPropagateTouchEvents() const { return propagate_; }
    void setHighlighted(bool h);
    bool isHighlighted() const { return highlighted_; }
    // Bright is the opposite of "greyed"; kept for symmetry with enabled.
    void setBright(bool b) { bright_ = b; onStateChanged(); }
    bool isBright() const { return bright_; }

    void addTouchEventListener(TouchCallback cb) { touchCallback_ = std::move(cb); }
    // Fires once per ENDED (release inside).
    void addClickEventListener(ClickCallback cb) { clickCallback_ = std::move(cb); }

    // World point inside the content box.
    virtual bool hitTest(const Vec2& worldPoint) const;
    // True when a touch beginning at the world point now would be taken (what onTouchBegan checks).
    bool wouldTakeTouchAt(const Vec2& worldPoint) const;
    // True when pressing the widget does something of its own or calls a handler (a button with
    // a listener, a check box); false for a bare panel that only blocks touches, or a scroll view.
    virtual bool hasPressAction() const { return touchCallback_ != nullptr || clickCallback_ != nullptr; }
    // True when a clipping ancestor hides the point.
    bool isClippedOut(const Vec2& worldPoint) const;
    // The widget and every ancestor visible.
    bool isVisibleInTree() const;

    Vec2 getTouchBeganPosition() const { return touchBegan_; }
    Vec2 getTouchMovePosition() const { return touchMoved_; }
    Vec2 getTouchEndPosition() const { return touchEnded_; }

    // A scrolling ancestor took the current touch over: the widget reports CANCELED and ignores the
    // rest of that touch.
    void cancelTouch();

    // Called on a scroll container by a descendant whose touch propagates (sender = that widget).
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {}
    // Nearest enclosing scroll / list / page view, or null.
    ScrollView* getEnclosingScrollView() const;

    // Clipping (used by panels and scroll views): children are cut to the content box.
    virtual void setClippingEnabled(bool enabled) { clipping_ = enabled; }
    bool isClippingEnabled() const { return clipping_; }

    // Cascading and size helpers.
    void setSize(const Size& s) { setContentSize(s); }
    const Size& getSize() const { return getContentSize(); }

    void onEnter() override;
    // Leaving the scene drops a touch in progress (its end may never arrive).
    void onExit() override;
    void visit(DrawContext& parentCtx) override;

protected:
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    // Highlight / enabled / bright changed.
    virtual void onStateChanged() {}
    // A release inside the widget (after ENDED has been sent). CheckBox toggles here.
    virtual void onReleasedInside() {}
    void fireTouchEvent(TouchEventType type);
    void propagateTouch(TouchEventType type, Touch* touch);
    void registerListener();
    // Draws the children cut to the content box (render target + clipped composite).
    void visitClipped(DrawContext& ctx);

    bool touchEnabled_ = false;
    bool enabled_ = true;
    bool bright_ = true;
    bool swallow_ = true;
    bool propagate_ = false;
    bool highlighted_ = false;
    bool clipping_ = false;
    // Touch in progress: tracked (propagation continues) and whether our own events are still sent.
    int touchId_ = -1;
    bool ownEventsActive_ = false;
    Vec2 touchBegan_, touchMoved_, touchEnded_;
    TouchCallback touchCallback_;
    ClickCallback clickCallback_;
    RefPtr<EventListenerTouchOneByOne> listener_;
};

// Finds a descendant by name along a path "a/b/c" (each step a direct child). Scroll views look
// inside their inner container.
Node* findChildByPath(Node* root, const std::string& path);
// The first node named `name` in root's subtree, depth first in child order, root included.
Node* findDescendantByName(Node* root, const std::string& name);

} // namespace eng::ui
