// Scrolling containers: ScrollView ("scr_*"), ListView ("lst_*", "ListView_*") and PageView
// ("pag_*", "png_*").
//
// A scroll view clips an inner container that is at least as large as the view; children added to
// the view go into the container, and the name/tag lookups of the view search the container. A
// drag (a move of more than kDragThreshold points along the scroll axis) scrolls it, with
// inertia after the release and, when bounce is on, an elastic over-scroll that springs back.
// When a drag starts on a touch that a child widget passed on (propagate on), that child gets
// CANCELED and the view takes the touch over. A touch released without a drag is a tap (list
// views select the item under it).
#pragma once
#include <functional>
#include <vector>

#include "engine/ui/Layout.h"

namespace eng::ui {

class ScrollView : public Layout {
public:
    enum class Direction { NONE, VERTICAL, HORIZONTAL, BOTH };
    static constexpr float kDragThreshold = 8.0f;

    static ScrollView* create();
    bool init() override;
    // A view scrolls under a finger; there is nothing in it to press as such.
    bool hasPressAction() const override { return false; }

    virtual void setDirection(Direction d);
    Direction getDirection() const { return direction_; }
    Layout* getInnerContainer() const { return inner_; }
    // Grown to at least the view's size; keeps the distance scrolled from the top.
    void setInnerContainerSize(const Size& s);
    const Size& getInnerContainerSize() const;
    void setInnerContainerPosition(const Vec2& p);
    Vec2 getInnerContainerPosition() const;
    void setBounceEnabled(bool e) { bounce_ = e; }
    bool isBounceEnabled() const { return bounce_; }
    void setInertiaScrollEnabled(bool e) { inertia_ = e; }
    bool isInertiaScrollEnabled() const { return inertia_; }

    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    // 0 = top, 100 = bottom.
    void jumpToPercentVertical(float percent);
    // 0 = left, 100 = right.
    void jumpToPercentHorizontal(float percent);
    void scrollToTop(float seconds, bool attenuated);
    void scrollToBottom(float seconds, bool attenuated);
    void scrollToLeft(float seconds, bool attenuated);
    void scrollToRight(float seconds, bool attenuated);
    void scrollToPercentVertical(float percent, float seconds, bool attenuated);
    void scrollToPercentHorizontal(float percent, float seconds, bool attenuated);
    // A drag, inertia or animated scroll is under way.
    bool isScrolling() const { return dragging_ || autoScroll_ || velocity_ != Vec2::ZERO; }

    // Children go into the inner container.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    Node* getChildByName(const std::string& name) const;
    Node* getChildByTag(int tag) const;
    template <class T> T getChildByName(const std::string& n) const { return dynamic_cast<T>(getChildByName(n)); }
    template <class T> T getChildByTag(int tag) const { return dynamic_cast<T>(getChildByTag(tag)); }
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return getChildren().size(); }

    void setContentSize(const Size& s) override;
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override;
    void onEnter() override;
    void onExit() override;

protected:
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;

    void handleBegan(Widget* sender, Touch* touch);
    void dropStaleTouch();
    void handleMoved(Touch* touch);
    void handleEnded(Touch* touch, bool cancelled);
    // Hooks for list and page views.
    virtual void onTouchDown(Widget* sender, const Vec2& worldPoint) {}
    virtual void onTap(Widget* sender, const Vec2& worldPoint) {}
    // Return true when the release was handled (no inertia).
    virtual bool onDragReleased(const Vec2& velocity) { return false; }
    virtual void onAutoScrollEnded() {}

    bool canScroll() const { return touchEnabled_ && direction_ != Direction::NONE; }
    Vec2 minPosition() const;
    Vec2 clampPosition(const Vec2& p) const;
    bool isOutOfBounds() const;
    void moveInner(const Vec2& delta);
    void placeInner(const Size& innerSize, float fromTop);
    void startAutoScroll(const Vec2& target, float seconds, bool attenuated);
    void tick(float dt);

    Layout* inner_ = nullptr; // child
    Direction direction_ = Direction::VERTICAL;
    bool bounce_ = false;
    bool inertia_ = true;
    // Tracked touch (own or passed on by a child).
    int trackId_ = -1;
    RefPtr<Widget> sender_;
    Vec2 start_, last_;
    bool dragging_ = false;
    std::vector<std::pair<uint64_t, Vec2>> samples_; // (frame, delta) of recent moves
    Vec2 velocity_;
    bool autoScroll_ = false;
    Vec2 autoFrom_, autoTo_;
    float autoTime_ = 0, autoElapsed_ = 0;
    bool autoAttenuated_ = true;
};

class ListView : public ScrollView {
public:
    enum class Gravity { LEFT, RIGHT, CENTER_HORIZONTAL, TOP, BOTTOM, CENTER_VERTICAL };
    // START: a touch went down on an item (getTouchedIndex); END: a tap without scrolling chose
    // the item, which is now getCurSelectedIndex.
    enum class EventType { ON_SELECTED_ITEM_START, ON_SELECTED_ITEM_END };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static ListView* create();
    bool init() override;

    void pushBackCustomItem(Node* item);
    // index 0 puts it first; an index past the end appends.
    void insertCustomItem(Node* item, long index);
    void removeItem(long index);
    void removeLastItem();
    void removeAllItems();
    Node* getItem(long index) const;
    const RefVector<Node>& getItems() const { return items_; }
    long getIndex(Node* item) const;
    size_t getItemCount() const { return items_.size(); }

    void setItemsMargin(float margin);
    float getItemsMargin() const { return margin_; }
    void setGravity(Gravity g);
    void setDirection(Direction d) override;
    void setContentSize(const Size& s) override;

    long getCurSelectedIndex() const { return selected_; }
    void setCurSelectedIndex(long i) { selected_ = i; }
    long getTouchedIndex() const { return touched_; }
    void addEventListener(EventCallback cb) { eventCallback_ = std::move(cb); }

    // Lays the items out again (done after every change; also when item sizes changed).
    void refreshView();
    void visit(DrawContext& parentCtx) override;

protected:
    void onTouchDown(Widget* sender, const Vec2& worldPoint) override;
    void onTap(Widget* sender, const Vec2& worldPoint) override;

private:
    long itemAt(Widget* sender, const Vec2& worldPoint) const;
    void send(EventType t);
    float extentSignature() const;
    RefVector<Node> items_;
    float margin_ = 0;
    Gravity gravity_ = Gravity::CENTER_HORIZONTAL;
    bool gravitySet_ = false;
    long selected_ = -1, touched_ = -1;
    float lastSignature_ = -1;
    EventCallback eventCallback_;
};

class PageView : public ScrollView {
public:
    enum class EventType { TURNING };
    using EventCallback = std::function<void(Ref* sender, EventType type)>;

    static PageView* create();
    bool init() override;

    // Pages take the view's size and sit side by side.
    void addPage(Layout* page);
    void insertPage(Layout* page, long index);
    void removePage(Layout* page);
    void removePageAtIndex(long index);
    void removeAllPages();
    Layout* getPage(long index) const;
    const RefVector<Layout>& getPages() const { return pages_; }

    long getCurrentPageIndex() const { return current_; }
    // Instant, no event.
    void setCurrentPageIndex(long index);
    // Animated; TURNING is sent when it lands on a different page.
    void scrollToPage(long index);
    void scrollToItem(long index) { scrollToPage(index); }
    // A drag longer than the threshold (points along the page axis) turns the page; without a
    // custom threshold half a page, or a quick swipe, does.
    void setCustomScrollThreshold(float points) { threshold_ = points; useThreshold_ = true; }
    float getCustomScrollThreshold() const { return threshold_; }
    void setUsingCustomScrollThreshold(bool use) { useThreshold_ = use; }
    bool isUsingCustomScrollThreshold() const { return useThreshold_; }
    void addEventListener(EventCallback cb) { eventCallback_ = std::move(cb); }

    void setContentSize(const Size& s) override;

protected:
    bool onDragReleased(const Vec2& velocity) override;
    void onAutoScrollEnded() override;

private:
    void layoutPages();
    RefVector<Layout> pages_;
    long current_ = 0;
    long landedPage_ = 0; // page when the last event was sent
    bool turnPending_ = false;
    float threshold_ = 0;
    bool useThreshold_ = false;
    EventCallback eventCallback_;
};

} // namespace eng::ui
