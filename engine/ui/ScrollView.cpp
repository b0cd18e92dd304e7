/*
 * Moves a clipped inner container under a view by finger, inertia or timed animation, and builds
 * item lists and page strips on top of that. Touches come from the view itself or through
 * interceptTouchEvent from a child; both paths meet in handleBegan, handleMoved and handleEnded,
 * which follow one touch id at a time. A release leaves a velocity or an animation target, which
 * tick turns into container positions. The list and page classes join in through the hooks
 * onTouchDown, onTap, onDragReleased and onAutoScrollEnded. Offsets have y growing upwards, so the
 * scrollable range runs from a negative minimum up to zero.
 */
#include "engine/ui/ScrollView.h"

#include <cmath>

#include "engine/core/Director.h"

namespace eng::ui {

namespace {
constexpr const char* kTickKey = "ui.scrollview.tick";
// Drag samples carry frame numbers instead of times; this converts a count of frames to seconds on
// the basis of 60 frames a second.
constexpr float kStep = 1.0f / 60.0f;
// Age in frames after which a move stops counting towards the release speed.
constexpr int kVelocityFrames = 5;
constexpr float kBounceBackSeconds = 0.25f;

uint64_t nowFrame() { return Director::getInstance()->getTotalFrames(); }
} // namespace

// ---------------------------------------------------------------------------------------------
// ScrollView

ScrollView* ScrollView::create() { return createAndInit<ScrollView>(); }

bool ScrollView::init() {
    Layout::init();
    setTouchEnabled(true);
    clipping_ = true;
    inner_ = Layout::create();
    // The base class version is called on purpose: this class's own addChild forwards to inner_,
    // so it would try to put the container into itself.
    Node::addChild(inner_, 0);
    schedule([this](float dt) { tick(dt); }, 0.0f, kTickKey);
    return true;
}

void ScrollView::onEnter() {
    // A clean-up drops the schedule; a view put back into the tree gets it again.
    if (!isScheduled(kTickKey)) schedule([this](float dt) { tick(dt); }, 0.0f, kTickKey);
    Layout::onEnter();
}

void ScrollView::onExit() {
    // New touches are refused while trackId_ is set, so the touch is forgotten here to let the
    // view accept one after it enters the tree again.
    trackId_ = -1;
    sender_.reset();
    dragging_ = false;
    Layout::onExit();
}

void ScrollView::setDirection(Direction d) { direction_ = d; }

const Size& ScrollView::getInnerContainerSize() const { return inner_->getContentSize(); }

void ScrollView::setInnerContainerSize(const Size& s) {
    const Size& view = getContentSize();
    Size old = inner_->getContentSize();
    Vec2 pos = inner_->getPosition();
    // Distance already scrolled down from the top. With a view 400 high, content 1000 high and y =
    // -450 this is -450 - (400 - 1000) = 150. An over-scroll above the top would give a negative
    // value and counts as 0.
    float fromTop = std::max(0.0f, pos.y - (view.height - old.height));
    placeInner(s, fromTop);
}

void ScrollView::placeInner(const Size& s, float fromTop) {
    const Size& view = getContentSize();
    // Growing the container to at least the view's size means there is no empty range to scroll
    // when the content is small.
    Size ns(std::max(s.width, view.width), std::max(s.height, view.height));
    inner_->setContentSize(ns);
    // The top of the content is at view.height - ns.height, and fromTop is added to that.
    // Continuing the example, growing the content from 1000 to 1200 gives -800 + 150 = -650, so
    // the same rows stay in sight.
    Vec2 np(inner_->getPosition().x, (view.height - ns.height) + fromTop);
    inner_->setPosition(clampPosition(np));
}

void ScrollView::setInnerContainerPosition(const Vec2& p) { inner_->setPosition(p); }
Vec2 ScrollView::getInnerContainerPosition() const { return inner_->getPosition(); }

void ScrollView::setContentSize(const Size& s) {
    // Without a container there is no scroll offset to preserve, so just the view's own size
    // changes.
    if (!inner_) {
        Layout::setContentSize(s);
        return;
    }
    // Keep what was scrolled from the top while the view changes size.
    float fromTop = std::max(0.0f, inner_->getPositionY() - (getContentSize().height - inner_->getContentSize().height));
    Layout::setContentSize(s);
    placeInner(inner_->getContentSize(), fromTop);
}

// Lowest offset on each axis, reached when the right or top edge of the content meets the same
// edge of the view. The cap at 0 keeps the lower bound from passing the upper one, which
// std::clamp in clampPosition requires.
Vec2 ScrollView::minPosition() const {
    const Size& view = getContentSize();
    const Size& in = inner_->getContentSize();
    return Vec2(std::min(0.0f, view.width - in.width), std::min(0.0f, view.height - in.height));
}

Vec2 ScrollView::clampPosition(const Vec2& p) const {
    Vec2 lo = minPosition();
    return Vec2(std::clamp(p.x, lo.x, 0.0f), std::clamp(p.y, lo.y, 0.0f));
}

bool ScrollView::isOutOfBounds() const {
    Vec2 p = inner_->getPosition();
    Vec2 c = clampPosition(p);
    // The small tolerance keeps float rounding from counting as over-scroll, which would make tick
    // start a new spring-back for a view that is at rest.
    return std::fabs(p.x - c.x) > 0.01f || std::fabs(p.y - c.y) > 0.01f;
}

void ScrollView::jumpToTop() { jumpToPercentVertical(0); }
void ScrollView::jumpToBottom() { jumpToPercentVertical(100); }
void ScrollView::jumpToLeft() { jumpToPercentHorizontal(0); }
void ScrollView::jumpToRight() { jumpToPercentHorizontal(100); }

void ScrollView::jumpToPercentVertical(float percent) {
    percent = std::clamp(percent, 0.0f, 100.0f);
    // A running animation or leftover inertia would overwrite the new position on the next tick,
    // so both are stopped first.
    autoScroll_ = false;
    velocity_ = Vec2::ZERO;
    Vec2 p = inner_->getPosition();
    // Percent counts from the top while y counts from the bottom, hence the inversion. With a
    // minimum of -600, 0 percent gives -600 (top), 25 gives -450 and 100 gives 0 (bottom).
    p.y = minPosition().y * (1.0f - percent / 100.0f);
    inner_->setPosition(p);
}

void ScrollView::jumpToPercentHorizontal(float percent) {
    percent = std::clamp(percent, 0.0f, 100.0f);
    autoScroll_ = false;
    velocity_ = Vec2::ZERO;
    Vec2 p = inner_->getPosition();
    // No inversion here, since x = 0 already shows the left edge. With a minimum of -600, 25
    // percent gives -150.
    p.x = minPosition().x * (percent / 100.0f);
    inner_->setPosition(p);
}

void ScrollView::scrollToPercentVertical(float percent, float seconds, bool attenuated) {
    percent = std::clamp(percent, 0.0f, 100.0f);
    Vec2 p = inner_->getPosition();
    // The other axis keeps its present value in the target, so the animation moves the content
    // along one axis.
    p.y = minPosition().y * (1.0f - percent / 100.0f);
    startAutoScroll(p, seconds, attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float seconds, bool attenuated) {
    percent = std::clamp(percent, 0.0f, 100.0f);
    Vec2 p = inner_->getPosition();
    p.x = minPosition().x * (percent / 100.0f);
    startAutoScroll(p, seconds, attenuated);
}

void ScrollView::scrollToTop(float s, bool a) { scrollToPercentVertical(0, s, a); }
void ScrollView::scrollToBottom(float s, bool a) { scrollToPercentVertical(100, s, a); }
void ScrollView::scrollToLeft(float s, bool a) { scrollToPercentHorizontal(0, s, a); }
void ScrollView::scrollToRight(float s, bool a) { scrollToPercentHorizontal(100, s, a); }

void ScrollView::startAutoScroll(const Vec2& target, float seconds, bool attenuated) {
    velocity_ = Vec2::ZERO;
    // A zero or negative duration lands at once but still runs the end hook, so a page view
    // reports the turn just as it does after an animation.
    if (seconds <= 0) {
        autoScroll_ = false;
        inner_->setPosition(target);
        onAutoScrollEnded();
        return;
    }
    autoScroll_ = true;
    // Start and end are both fixed here; tick interpolates between them from the elapsed time
    // instead of adding up steps, so rounding errors do not build up.
    autoFrom_ = inner_->getPosition();
    autoTo_ = target;
    autoTime_ = seconds;
    autoElapsed_ = 0;
    autoAttenuated_ = attenuated;
}

void ScrollView::moveInner(const Vec2& delta) {
    Vec2 d = delta;
    if (direction_ == Direction::VERTICAL) d.x = 0;
    if (direction_ == Direction::HORIZONTAL) d.y = 0;
    Vec2 p = inner_->getPosition();
    Vec2 np = p + d;
    if (!bounce_) {
        np = clampPosition(np);
    } else {
        // Past the edge the content follows the finger at half speed.
        Vec2 c = clampPosition(np);
        // The test is made per axis with the full step, and the half step is then taken from the
        // old position. Dragging 10 points further when already past the edge moves the content by
        // 5.
        if (np.x != c.x) np.x = p.x + d.x * 0.5f;
        if (np.y != c.y) np.y = p.y + d.y * 0.5f;
    }
    inner_->setPosition(np);
}

// Runs at most one kind of motion per call, in this order: a drag blocks everything, then an
// animation, then inertia, and finally the return from outside the bounds. Inertia therefore has
// to die down before the spring-back starts.
void ScrollView::tick(float dt) {
    if (dragging_) return;
    if (autoScroll_) {
        autoElapsed_ += dt;
        float t = autoTime_ > 0 ? std::min(1.0f, autoElapsed_ / autoTime_) : 1.0f;
        // Cubic ease-out: half of the time covers 1 - 0.5 * 0.5 * 0.5 = 0.875 of the way, so the
        // movement starts fast and slows down towards the target.
        float e = autoAttenuated_ ? 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t) : t;
        inner_->setPosition(autoFrom_ + (autoTo_ - autoFrom_) * e);
        if (t >= 1.0f) {
            // Cleared before the hook runs, so that a new scroll started from inside the hook is
            // not switched off afterwards. The reference keeps the view alive if a listener lets
            // go of it.
            autoScroll_ = false;
            RefPtr<ScrollView> keep(this);
            onAutoScrollEnded();
        }
        return;
    }
    if (velocity_ != Vec2::ZERO) {
        Vec2 p = inner_->getPosition() + velocity_ * dt;
        Vec2 c = clampPosition(p);
        bool out = std::fabs(p.x - c.x) > 0.01f || std::fabs(p.y - c.y) > 0.01f;
        if (out && !bounce_) {
            p = c;
            velocity_ = Vec2::ZERO;
        } else {
            // Inside the bounds the speed falls to 5 percent per second whatever the frame rate,
            // which is a factor of about 0.951 for a tick of 1/60 second. Past the edge it loses
            // 40 percent on each tick, so the over-scroll stays short.
            velocity_ *= out ? 0.6f : std::pow(0.05f, dt);
            // Decay by a factor alone would not reach zero in any useful time, and the spring-back
            // below waits for a zero velocity.
            if (velocity_.length() < 5.0f) velocity_ = Vec2::ZERO;
        }
        inner_->setPosition(p);
        return;
    }
    if (isOutOfBounds()) {
        // The spring-back is an ordinary animated scroll, so it ends in onAutoScrollEnded as well;
        // subclasses must be able to tell it from their own scrolls.
        if (bounce_) startAutoScroll(clampPosition(inner_->getPosition()), kBounceBackSeconds, true);
        else inner_->setPosition(clampPosition(inner_->getPosition()));
    }
}

// ---- touches ----

void ScrollView::dropStaleTouch() {
    // A child that passed a touch on and left the tree will never pass its end.
    if (trackId_ != -1 && sender_ && sender_.get() != this && !sender_->isRunning()) {
        trackId_ = -1;
        sender_.reset();
        dragging_ = false;
    }
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event) {
    dropStaleTouch();
    if (trackId_ != -1) return false; // already following it (passed on by a child)
    if (!Widget::onTouchBegan(touch, event)) return false;
    handleBegan(this, touch);
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event) {
    Widget::onTouchMoved(touch, event);
    handleMoved(touch);
}

void ScrollView::onTouchEnded(Touch* touch, Event* event) {
    Widget::onTouchEnded(touch, event);
    handleEnded(touch, false);
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event) {
    Widget::onTouchCancelled(touch, event);
    handleEnded(touch, true);
}

void ScrollView::interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) {
    switch (type) {
    case TouchEventType::BEGAN: handleBegan(sender, touch); break;
    case TouchEventType::MOVED: handleMoved(touch); break;
    case TouchEventType::ENDED: handleEnded(touch, false); break;
    case TouchEventType::CANCELED: handleEnded(touch, true); break;
    }
}

void ScrollView::handleBegan(Widget* sender, Touch* touch) {
    dropStaleTouch();
    if (trackId_ != -1) return;
    // From here on, moves and ends with another id are ignored until this touch ends or is
    // dropped, so a second finger cannot disturb the drag.
    trackId_ = touch->getId();
    sender_ = sender;
    start_ = last_ = touch->getLocation();
    dragging_ = false;
    samples_.clear();
    if (canScroll()) {
        // A finger on the content stops inertia and animated scrolls.
        autoScroll_ = false;
        velocity_ = Vec2::ZERO;
    }
    // The hook may call a listener that releases the view.
    RefPtr<ScrollView> keep(this);
    onTouchDown(sender, start_);
}

void ScrollView::handleMoved(Touch* touch) {
    if (touch->getId() != trackId_) return;
    Vec2 loc = touch->getLocation();
    if (!dragging_ && canScroll()) {
        Vec2 d = loc - start_;
        // On a single-axis view just the movement along that axis counts, so a sideways swipe on a
        // vertical view does not start a drag. Other directions use the straight distance.
        float dist = direction_ == Direction::VERTICAL     ? std::fabs(d.y)
                     : direction_ == Direction::HORIZONTAL ? std::fabs(d.x)
                                                           : d.length();
        if (dist > kDragThreshold) {
            dragging_ = true;
            last_ = loc; // the content starts following from here, without a jump
            if (sender_ && sender_.get() != this) {
                // The local reference holds the child for the whole call, even if sender_ is reset
                // while the child handles the cancellation.
                RefPtr<Widget> s = sender_;
                s->cancelTouch();
            }
        }
    }
    if (dragging_) {
        // Both points are converted before subtracting, so the delta is in the view's own units
        // even when the view is scaled or rotated.
        Vec2 delta = convertToNodeSpace(loc) - convertToNodeSpace(last_);
        moveInner(delta);
        uint64_t f = nowFrame();
        // Old samples are dropped from the front as new ones arrive: one from frame 100 still
        // counts at frame 105 and goes at 106. The list stays short and describes the latest part
        // of the drag.
        samples_.emplace_back(f, delta);
        while (!samples_.empty() && samples_.front().first + kVelocityFrames < f) samples_.erase(samples_.begin());
    }
    last_ = loc;
}

void ScrollView::handleEnded(Touch* touch, bool cancelled) {
    if (touch->getId() != trackId_) return;
    RefPtr<ScrollView> keep(this);
    // The tracking state is cleared before any hook runs, so a listener called from onTap or
    // onDragReleased sees a view that is free to take the next touch.
    trackId_ = -1;
    RefPtr<Widget> sender = sender_;
    sender_.reset();
    if (dragging_) {
        dragging_ = false;
        Vec2 v;
        uint64_t f = nowFrame();
        // If the last move is too old, the finger had come to rest and v stays unset. A last move
        // at frame 100 still counts for a release at 105, but not at 106.
        if (!samples_.empty() && samples_.back().first + kVelocityFrames >= f) {
            Vec2 sum;
            for (auto& s : samples_) sum += s.second;
            // The span includes both end frames, so it cannot be zero. Three moves of 10 points in
            // frames 100 to 102 and a release in 102 give 30 / (3 / 60) = 600 points per second.
            float span = float(std::max<uint64_t>(1, f - samples_.front().first + 1)) * kStep;
            v = sum / span;
        }
        if (direction_ == Direction::VERTICAL) v.x = 0;
        if (direction_ == Direction::HORIZONTAL) v.y = 0;
        samples_.clear();
        // The subclass is asked first; inertia starts when it did not handle the release itself.
        if (!onDragReleased(v) && inertia_) velocity_ = v;
        return;
    }
    if (!cancelled) onTap(sender.get(), touch->getLocation());
}

// ---- children go into the inner container ----

void ScrollView::addChild(Node* child) { inner_->addChild(child); }
void ScrollView::addChild(Node* child, int z) { inner_->addChild(child, z); }
void ScrollView::addChild(Node* child, int z, int tag) { inner_->addChild(child, z, tag); }
void ScrollView::addChild(Node* child, int z, const std::string& name) { inner_->addChild(child, z, name); }

void ScrollView::removeChild(Node* child, bool cleanup) {
    // The container is a direct child of the view, so its removal must go through the base class.
    // Clearing the pointer makes later removals and relayouts do nothing.
    if (child == inner_) {
        Node::removeChild(child, cleanup);
        inner_ = nullptr; // only during destruction of the view's tree
        return;
    }
    if (inner_) inner_->removeChild(child, cleanup);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup) {
    if (inner_) inner_->removeAllChildrenWithCleanup(cleanup);
}

Node* ScrollView::getChildByName(const std::string& name) const { return inner_->getChildByName(name); }
Node* ScrollView::getChildByTag(int tag) const { return inner_->getChildByTag(tag); }
const std::vector<Node*>& ScrollView::getChildren() const { return inner_->getChildren(); }

// ---------------------------------------------------------------------------------------------
// ListView

ListView* ListView::create() { return createAndInit<ListView>(); }

bool ListView::init() {
    ScrollView::init();
    return true;
}

void ListView::setDirection(Direction d) {
    // A list runs along one axis, so NONE and BOTH become VERTICAL. The default gravity centres
    // items across that axis until setGravity has chosen one.
    ScrollView::setDirection(d == Direction::HORIZONTAL ? Direction::HORIZONTAL : Direction::VERTICAL);
    if (!gravitySet_)
        gravity_ = direction_ == Direction::HORIZONTAL ? Gravity::CENTER_VERTICAL : Gravity::CENTER_HORIZONTAL;
    refreshView();
}

void ListView::setContentSize(const Size& s) {
    ScrollView::setContentSize(s);
    refreshView();
}

void ListView::setItemsMargin(float margin) {
    margin_ = margin;
    refreshView();
}

void ListView::setGravity(Gravity g) {
    gravity_ = g;
    gravitySet_ = true;
    refreshView();
}

void ListView::pushBackCustomItem(Node* item) {
    if (!item) return;
    items_.pushBack(item);
    addChild(item);
    refreshView();
}

void ListView::insertCustomItem(Node* item, long index) {
    if (!item) return;
    if (index < 0) index = 0;
    if (size_t(index) >= items_.size()) {
        pushBackCustomItem(item);
        return;
    }
    // The item's order in items_ decides its place on screen; the order among the container's
    // children does not matter, so addChild below can simply append.
    RefVector<Node> next;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (long(i) == index) next.pushBack(item);
        next.pushBack(items_[i]);
    }
    items_ = next;
    addChild(item);
    // Keeps the selection on the same item: with item 2 selected, an insertion at 1 moves the
    // selection to 3. An unset selection of -1 is below any valid index and stays as it is.
    if (selected_ >= index) ++selected_;
    refreshView();
}

void ListView::removeItem(long index) {
    if (index < 0 || size_t(index) >= items_.size()) return;
    // Holds the item after items_ has dropped its reference, so that it is still valid for
    // removeChild.
    RefPtr<Node> item(items_[size_t(index)]);
    items_.erase(size_t(index));
    removeChild(item.get(), true);
    if (selected_ == index) selected_ = -1;
    else if (selected_ > index) --selected_;
    touched_ = -1;
    refreshView();
}

void ListView::removeLastItem() {
    if (!items_.empty()) removeItem(long(items_.size()) - 1);
}

void ListView::removeAllItems() {
    // The copy keeps the items alive and gives the loop a list that does not change while they are
    // taken out.
    RefVector<Node> old = items_;
    items_.clear();
    for (Node* n : old) removeChild(n, true);
    selected_ = touched_ = -1;
    refreshView();
}

Node* ListView::getItem(long index) const {
    if (index < 0 || size_t(index) >= items_.size()) return nullptr;
    return items_[size_t(index)];
}

long ListView::getIndex(Node* item) const { return item ? items_.getIndex(item) : -1; }

// A cheap number that visit compares to notice items resized or scaled from outside. Height weighs
// three times as much as width so that swapping the two changes the sum: 10 by 20 gives 70, 20 by
// 10 gives 50.
float ListView::extentSignature() const {
    float s = margin_ + float(items_.size());
    for (Node* n : items_) {
        const Size& c = n->getContentSize();
        s += c.width * std::fabs(n->getScaleX()) + c.height * std::fabs(n->getScaleY()) * 3.0f;
    }
    return s;
}

void ListView::refreshView() {
    if (!inner_) return;
    lastSignature_ = extentSignature();
    const Size view = getContentSize();
    bool horizontal = direction_ == Direction::HORIZONTAL;
    float total = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        Node* n = items_[i];
        const Size& c = n->getContentSize();
        total += horizontal ? c.width * std::fabs(n->getScaleX()) : c.height * std::fabs(n->getScaleY());
        // The margin goes between items, not after the last one.
        if (i + 1 < items_.size()) total += margin_;
    }
    Size innerSize = horizontal ? Size(total, view.height) : Size(view.width, total);
    setInnerContainerSize(innerSize);
    // Read back after the call, because the container may have been grown to the view's size and
    // the items are aligned to that final size.
    const Size& in = inner_->getContentSize();
    // Vertical lists fill from the top downwards. In a container 400 high with margin 10, items of
    // 100 and 60 get their bottom edges at 300 and 230.
    float cursor = horizontal ? 0.0f : in.height;
    for (Node* n : items_) {
        const Size& c = n->getContentSize();
        float w = c.width * std::fabs(n->getScaleX()), h = c.height * std::fabs(n->getScaleY());
        Vec2 a = n->getAnchorPoint();
        if (n->isIgnoreAnchorPointForPosition()) a = Vec2::ZERO;
        float x, y;
        if (!horizontal) {
            float bottom = cursor - h;
            switch (gravity_) {
            case Gravity::LEFT: x = 0; break;
            case Gravity::RIGHT: x = in.width - w; break;
            default: x = (in.width - w) * 0.5f; break;
            }
            y = bottom;
            cursor = bottom - margin_;
        } else {
            x = cursor;
            switch (gravity_) {
            case Gravity::TOP: y = in.height - h; break;
            case Gravity::BOTTOM: y = 0; break;
            default: y = (in.height - h) * 0.5f; break;
            }
            cursor += w + margin_;
        }
        // A position refers to the anchor point, so the anchor's share of the scaled size is added
        // to the lower left corner; nodes that ignore their anchor add nothing.
        n->setPosition(Vec2(x + a.x * w, y + a.y * h));
    }
}

void ListView::visit(DrawContext& parentCtx) {
    // The check comes before drawing, so changed item sizes are laid out in the same frame.
    if (extentSignature() != lastSignature_) refreshView();
    ScrollView::visit(parentCtx);
}

long ListView::itemAt(Widget* sender, const Vec2& worldPoint) const {
    // Items are children of the container, so the point is compared in the container's
    // coordinates, which already include the scroll offset.
    Vec2 p = inner_->convertToNodeSpace(worldPoint);
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->getBoundingBox().containsPoint(p)) return long(i);
    // Fall back to the item that holds the sender.
    for (Node* n = sender; n && n != this; n = n->getParent())
        if (n->getParent() == inner_) return items_.getIndex(n);
    return -1;
}

void ListView::send(EventType t) {
    if (!eventCallback_) return;
    // Calling a copy lets the listener replace itself through addEventListener without destroying
    // the function that is running.
    auto cb = eventCallback_;
    cb(this, t);
}

void ListView::onTouchDown(Widget* sender, const Vec2& worldPoint) {
    touched_ = itemAt(sender, worldPoint);
    if (touched_ >= 0) send(EventType::ON_SELECTED_ITEM_START);
}

void ListView::onTap(Widget* sender, const Vec2& worldPoint) {
    // The item is looked up again at the release point, so it can differ from touched_ when the
    // finger moved less than the drag threshold.
    long i = itemAt(sender, worldPoint);
    if (i < 0) return;
    selected_ = i;
    send(EventType::ON_SELECTED_ITEM_END);
}

// ---------------------------------------------------------------------------------------------
// PageView

PageView* PageView::create() { return createAndInit<PageView>(); }

bool PageView::init() {
    ScrollView::init();
    direction_ = Direction::HORIZONTAL;
    bounce_ = true;
    inertia_ = false;
    return true;
}

void PageView::setContentSize(const Size& s) {
    ScrollView::setContentSize(s);
    layoutPages();
}

void PageView::layoutPages() {
    if (!inner_) return;
    const Size view = getContentSize();
    for (size_t i = 0; i < pages_.size(); ++i) {
        Layout* p = pages_[i];
        p->setContentSize(view);
        p->setAnchorPoint(Vec2::ZERO);
        p->setPosition(Vec2(float(i) * view.width, 0));
    }
    // An empty view still gets a container one page wide.
    setInnerContainerSize(Size(view.width * float(std::max<size_t>(1, pages_.size())), view.height));
    if (current_ >= long(pages_.size())) current_ = pages_.empty() ? 0 : long(pages_.size()) - 1;
    // A running animation is left alone, since tick sets the position from its own start and
    // target; otherwise the view snaps to its current page.
    if (!autoScroll_) inner_->setPosition(Vec2(-float(current_) * view.width, 0));
}

void PageView::addPage(Layout* page) {
    if (!page || pages_.contains(page)) return;
    pages_.pushBack(page);
    addChild(page);
    layoutPages();
}

void PageView::insertPage(Layout* page, long index) {
    if (!page || pages_.contains(page)) return;
    if (index < 0 || size_t(index) >= pages_.size()) {
        addPage(page);
        return;
    }
    RefVector<Layout> next;
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (long(i) == index) next.pushBack(page);
        next.pushBack(pages_[i]);
    }
    pages_ = next;
    addChild(page);
    if (current_ >= index && pages_.size() > 1) ++current_;
    landedPage_ = current_;
    layoutPages();
}

void PageView::removePage(Layout* page) {
    long i = pages_.getIndex(page);
    if (i >= 0) removePageAtIndex(i);
}

void PageView::removePageAtIndex(long index) {
    if (index < 0 || size_t(index) >= pages_.size()) return;
    RefPtr<Layout> page(pages_[size_t(index)]);
    pages_.erase(size_t(index));
    removeChild(page.get(), true);
    // Removing a page in front shifts the current one down, for example from 2 to 1. When the
    // current page itself goes, the next page moves into its index, and layoutPages pulls the
    // index back if there is none.
    if (current_ > index) --current_;
    landedPage_ = current_;
    layoutPages();
}

void PageView::removeAllPages() {
    RefVector<Layout> old = pages_;
    pages_.clear();
    for (Layout* p : old) removeChild(p, true);
    current_ = landedPage_ = 0;
    autoScroll_ = false;
    layoutPages();
}

Layout* PageView::getPage(long index) const {
    if (index < 0 || size_t(index) >= pages_.size()) return nullptr;
    return pages_[size_t(index)];
}

void PageView::setCurrentPageIndex(long index) {
    if (pages_.empty()) return;
    current_ = std::clamp<long>(index, 0, long(pages_.size()) - 1);
    // Moving both indices together and clearing turnPending_ is what makes this jump silent.
    landedPage_ = current_;
    turnPending_ = false;
    autoScroll_ = false;
    velocity_ = Vec2::ZERO;
    inner_->setPosition(Vec2(-float(current_) * getContentSize().width, 0));
}

void PageView::scrollToPage(long index) {
    if (pages_.empty()) return;
    current_ = std::clamp<long>(index, 0, long(pages_.size()) - 1);
    turnPending_ = true;
    startAutoScroll(Vec2(-float(current_) * getContentSize().width, 0), 0.3f, true);
}

// Picks the page to settle on and returns true in every case, which keeps inertia off for page
// views.
bool PageView::onDragReleased(const Vec2& velocity) {
    float w = getContentSize().width;
    if (pages_.empty() || w <= 0) return true;
    // With pages 300 wide, current page 1 and the container at x = -470, the offset is 470 - 300 =
    // 170. That is more than half a page (150), so the view goes on to page 2.
    float offset = -inner_->getPosition().x - float(current_) * w; // > 0: towards the next page
    float th = useThreshold_ ? threshold_ : w * 0.5f;
    bool fling = !useThreshold_ && std::fabs(velocity.x) > 600.0f;
    long target = current_;
    // Moving to the next page pushes the container left, so its velocity is negative. A fling
    // counts when it points the same way as the offset; a flick back towards the current page does
    // not turn it.
    if (offset > th || (fling && velocity.x < 0 && offset > 0)) target = current_ + 1;
    else if (offset < -th || (fling && velocity.x > 0 && offset < 0)) target = current_ - 1;
    // Called even when the target is the current page, to bring the strip back into line. Targets
    // before the first or after the last page are clamped there.
    scrollToPage(target);
    return true;
}

void PageView::onAutoScrollEnded() {
    // Spring-backs started by tick also end here; the flag lets through just the scrolls started
    // by scrollToPage.
    if (!turnPending_) return;
    turnPending_ = false;
    // A drag that fell back to the same page is not a turn and sends no event.
    if (current_ == landedPage_) return;
    landedPage_ = current_;
    if (eventCallback_) {
        auto cb = eventCallback_;
        cb(this, EventType::TURNING);
    }
}

} // namespace eng::ui
