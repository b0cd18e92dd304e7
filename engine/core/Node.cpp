/*
 * Keeps a tree of nodes, passes entering, leaving and cleanup down it, and draws it in z order.
 * Actions, schedules and listeners live in the director's managers; a node only forwards to them
 * and uses its registration marks to skip managers that never took it. Each child is retained by
 * its parent and knows its slot, so removal just empties the slot, and compactChildren closes the
 * gaps later. Callbacks may change the tree at almost any point, which is why flags are set before
 * callbacks run, lists are copied or swapped out, and drawing counts its walks in walking_.
 */
#include "engine/core/Node.h"

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/core/ActionManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scheduler.h"

namespace eng {

namespace detail {
// Set by the timeline module: told when a node's actions are all stopped and when it dies, so the
// node's timeline stops with stopAllActions and never outlives its node.
void (*g_nodeActionsStoppedHook)(Node*, bool destroyed) = nullptr;
} // namespace detail

namespace {
// One counter for all parents. It only grows, so a later insertion or reorder gets a larger number
// than any earlier one.
uint64_t g_arrival = 0;
// Not reset between frames, so draw orders of different frames compare correctly too.
uint64_t g_drawCounter = 0;
} // namespace

Node* Node::create() { return createAndInit<Node>(); }

namespace {
uint64_t g_nodeSerials = 0;
}

Node::Node() : serial_(++g_nodeSerials) {}

Node::~Node() {
    if (mayBeRegistered(kInTimelines) && detail::g_nodeActionsStoppedHook) detail::g_nodeActionsStoppedHook(this, true);
    // Timelines are left out of the mask because they are told through the hook above. A node no
    // manager ever took doesn't touch the director at all.
    if (registered_ & (kInActions | kInScheduler | kInListeners)) {
        Director* d = Director::getInstance();
        if (mayBeRegistered(kInActions)) d->getActionManager()->targetDestroyed(this);
        if (mayBeRegistered(kInScheduler)) d->getScheduler()->unscheduleAllForTarget(this);
        if (mayBeRegistered(kInListeners)) d->getEventDispatcher()->removeEventListenersForTarget(this);
    }
    for (Node* c : children_) {
        if (!c) continue;
        // Somebody else may still hold the child, so its parent pointer is cleared before the
        // release; otherwise it would point at a dead node.
        c->parent_ = nullptr;
        c->release();
    }
    children_.clear();
    if (userObject_) userObject_->release();
}

bool Node::init() { return true; }

void Node::setUserObject(Ref* r) {
    // Retaining first keeps the object alive when the same one is set again and this node holds
    // its last reference.
    if (r) r->retain();
    if (userObject_) userObject_->release();
    userObject_ = r;
}

// ---- tree ----

void Node::addChild(Node* child) { addChild(child, child ? child->localZ_ : 0); }

void Node::addChild(Node* child, int z) { insertChild(child, z); }

void Node::addChild(Node* child, int z, int tag) {
    if (!child) return;
    // Set before the insertion, because on a running parent insertChild calls the child's onEnter,
    // which may read the tag.
    child->tag_ = tag;
    insertChild(child, z);
}

void Node::addChild(Node* child, int z, const std::string& name) {
    if (!child) return;
    child->name_ = name;
    insertChild(child, z);
}

// The common end of the addChild overloads. Null and the node itself are ignored. Parent, z and
// slot are all in place before onEnter runs, so the callback sees a finished link.
void Node::insertChild(Node* child, int z) {
    if (!child || child == this) return;
    if (child->parent_) {
        // A node has one parent: adding it elsewhere moves it without cleaning it up.
        child->retain();
        // The removal gives up the old parent's reference; the retain and autorelease around it
        // keep the child alive meanwhile. With cleanup off, its actions and schedules are paused
        // on leaving and resume when it enters here.
        child->parent_->removeChild(child, false);
        child->autorelease();
    }
    child->retain();
    child->localZ_ = z;
    child->orderOfArrival_ = ++g_arrival;
    child->parent_ = this;
    // Without readers the holes would pile up behind the new children.
    if (holes_ > children_.size() / 2) compactChildren();
    // Taken after the compaction, which may have shortened the list. The new child goes last and
    // the next sort puts it in its place by z.
    child->indexInParent_ = children_.size();
    children_.push_back(child);
    reorderDirty_ = true;
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

Node* Node::getChildByTag(int tag) const {
    // Searches direct children only and returns the first match in list order. Removed children
    // are still null slots here, so each is tested. INVALID_TAG is the default, so asking for it
    // finds the first untagged child.
    for (Node* c : children_)
        if (c && c->tag_ == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    // Unnamed nodes have an empty name, so without this an empty request would match the first of
    // them.
    if (name.empty()) return nullptr;
    for (Node* c : children_)
        if (c && c->name_ == name) return c;
    return nullptr;
}

void Node::compactChildren() const {
    // While the children are walked by index, moving them would make the walk skip or repeat some,
    // so the holes stay until a later call.
    if (holes_ == 0 || walking_ > 0) return;
    size_t out = 0;
    for (Node* c : children_) {
        if (!c) continue;
        c->indexInParent_ = out;
        // Writing never overtakes reading, so the list is closed in place: A, null, B, null, C
        // becomes A, B, C with slots 0, 1, 2, and the two left over are cut off.
        children_[out++] = c;
    }
    children_.resize(out);
    holes_ = 0;
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::detachChild(Node* child, bool doCleanup) {
    // Both callbacks run while the child is still linked, so they can reach the parent through
    // getParent.
    if (running_) child->onExit();
    if (doCleanup) child->cleanup();
    // Its exit or cleanup may have moved it already.
    if (child->parent_ != this) return;
    // Read only now: a compaction or sort during the callbacks may have given the child another
    // slot.
    const size_t i = child->indexInParent_;
    if (i >= children_.size() || children_[i] != child) return;
    child->parent_ = nullptr;
    children_[i] = nullptr;
    ++holes_;
    // Deferred: a node removed inside its own callback stays alive until the frame ends.
    child->autorelease();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    const size_t i = child->indexInParent_;
    // The parent can still be set when the slot is already gone: removeAllChildrenWithCleanup
    // empties the list first, so a child that removes itself in its onExit is turned away here and
    // isn't released twice.
    if (i >= children_.size() || children_[i] != child) return;
    detachChild(child, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    std::vector<Node*> old;
    // The list is swapped out before any callback, so a child added by an onExit lands in the new
    // list and survives. The hole count belongs to the old list and is reset with it.
    old.swap(children_);
    holes_ = 0;
    for (Node* c : old) {
        if (!c) continue;
        if (running_) c->onExit();
        if (cleanup) c->cleanup();
        c->parent_ = nullptr;
        c->autorelease();
    }
}

void Node::reorderChild(Node* child, int z) {
    if (!child || child->parent_ != this) return;
    child->localZ_ = z;
    // A fresh arrival number puts the child last among equals: with A, B, C all at z 0, reordering
    // A to 0 gives B, C, A.
    child->orderOfArrival_ = ++g_arrival;
    reorderDirty_ = true;
}

void Node::setLocalZOrder(int z) {
    // With a parent the change must go through it, so that the list is marked for sorting. Without
    // one the value just waits for addChild(child), which uses it.
    if (parent_) parent_->reorderChild(this, z);
    else localZ_ = z;
}

void Node::sortAllChildren() {
    compactChildren();
    // During a walk the list may still hold nulls, which the comparison would dereference, and the
    // walk relies on the slots. The dirty flag stays set, so a later call sorts.
    if (!reorderDirty_ || walking_ > 0) return;
    std::stable_sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        if (a->localZ_ != b->localZ_) return a->localZ_ < b->localZ_;
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    // Sorting moved the children, and removal finds them by slot, so the slots are numbered again.
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->indexInParent_ = i;
    reorderDirty_ = false;
}

// ---- properties ----

void Node::setPosition(const Vec2& p) { *positionAt_ = p; }

void Node::setAnchorPoint(const Vec2& a) {
    anchor_ = a;
    dirty_ = true;
}

Vec2 Node::getAnchorPointInPoints() const {
    // Goes through the virtual accessor, and the transform caches the result: an override whose
    // size changes must set dirty_ itself.
    const Size& s = getContentSize();
    return {anchor_.x * s.width, anchor_.y * s.height};
}

void Node::setContentSize(const Size& s) {
    contentSize_ = s;
    dirty_ = true;
}

// ---- transforms ----

Affine Node::getNodeToParentTransform() const {
    // p' = position + R * S * (p - anchor) (+ anchor when the anchor is ignored for position).
    if (dirty_) {
        float rad = -degToRad(rotation_); // clockwise-positive in a y-up space
        float cs = std::cos(rad), sn = std::sin(rad);
        Vec2 ap = getAnchorPointInPoints();
        Affine& t = cachedTransform_;
        t.a = cs * scaleX_;
        t.b = sn * scaleX_;
        t.c = -sn * scaleY_;
        t.d = cs * scaleY_;
        // What the anchor point becomes after scaling and rotation, subtracted from the position
        // below. With size 100 x 50, anchor (0.5, 0.5), scale 2 and no rotation it is (100, 50);
        // at position (300, 200) the translation becomes (200, 150), which puts the anchor point
        // (50, 25) exactly on (300, 200).
        t.tx = t.a * ap.x + t.c * ap.y;
        t.ty = t.b * ap.x + t.d * ap.y;
        cachedAnchorShift_ = ignoreAnchor_ ? ap : Vec2::ZERO;
        dirty_ = false;
    }
    // The node's own position, not the virtual accessor: subclasses may redirect get/setPosition
    // (actions and callers reach the override), but drawing must not apply it twice.
    Vec2 pos = *positionAt_;
    // Adding the unscaled anchor back makes the position name the lower-left corner at scale 1
    // without rotation; other scales and rotations still pivot about the anchor.
    if (ignoreAnchor_) pos += cachedAnchorShift_;
    Affine t = cachedTransform_;
    t.tx = pos.x - cachedTransform_.tx;
    t.ty = pos.y - cachedTransform_.ty;
    return t;
}

Affine Node::getNodeToWorldTransform() const {
    Affine t = getNodeToParentTransform();
    // Applied from the inside out, the node's own transform first and the root's last. No world
    // transform is cached, so the cost grows with depth.
    for (const Node* p = parent_; p; p = p->parent_) t = t.concat(p->getNodeToParentTransform());
    return t;
}

Rect Node::getBoundingBox() const {
    const Size& s = getContentSize();
    return getNodeToParentTransform().applyRect(Rect(0, 0, s.width, s.height));
}

// ---- actions ----

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // On a node that is paused or not in the running scene the action is added as paused; onEnter
    // or resume sets it going. The schedule calls below follow the same rule.
    Director::getInstance()->getActionManager()->addAction(action, this, !running_ || paused_);
    return action;
}

void Node::stopAllActions() {
    if (mayBeRegistered(kInActions)) Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
    if (mayBeRegistered(kInTimelines) && detail::g_nodeActionsStoppedHook) detail::g_nodeActionsStoppedHook(this, false);
}
void Node::stopAction(Action* a) { Director::getInstance()->getActionManager()->removeAction(a); }
void Node::stopActionByTag(int tag) { Director::getInstance()->getActionManager()->removeActionByTag(tag, this); }
void Node::stopAllActionsByTag(int tag) {
    Director::getInstance()->getActionManager()->removeAllActionsByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return Director::getInstance()->getActionManager()->getActionByTag(tag, this);
}
size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// ---- schedules ----

void Node::scheduleUpdate() { Director::getInstance()->getScheduler()->scheduleUpdate(this, !running_ || paused_); }
void Node::unscheduleUpdate() { Director::getInstance()->getScheduler()->unscheduleUpdate(this); }

void Node::schedule(std::function<void(float)> fn, float interval, const std::string& key) {
    schedule(std::move(fn), interval, -1, 0.0f, key);
}

void Node::schedule(std::function<void(float)> fn, float interval, int repeat, float delay, const std::string& key) {
    Director::getInstance()->getScheduler()->schedule(std::move(fn), this, interval, repeat, delay, !running_ || paused_, key);
}

void Node::scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key) {
    // Zero extra runs means one call in all, so only the delay matters and the interval has
    // nothing to space out.
    schedule(std::move(fn), 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) { Director::getInstance()->getScheduler()->unschedule(key, this); }
void Node::unscheduleAllCallbacks() {
    if (mayBeRegistered(kInScheduler)) Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}
bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance()->getScheduler()->isScheduled(key, this);
}

// ---- pause and life cycle ----

void Node::pauseRegistered(bool paused) {
    if (!(registered_ & (kInActions | kInScheduler | kInListeners))) return;
    Director* d = Director::getInstance();
    if (mayBeRegistered(kInActions)) {
        if (paused) d->getActionManager()->pauseTarget(this);
        else d->getActionManager()->resumeTarget(this);
    }
    if (mayBeRegistered(kInScheduler)) {
        if (paused) d->getScheduler()->pauseTarget(this);
        else d->getScheduler()->resumeTarget(this);
    }
    if (mayBeRegistered(kInListeners)) d->getEventDispatcher()->pauseEventListenersForTarget(this, paused);
}

void Node::pause() {
    paused_ = true;
    pauseRegistered(true);
}

void Node::resume() {
    paused_ = false;
    // Outside the running scene only the flag changes; onEnter then finds the node unpaused and
    // resumes what the managers hold.
    if (!running_) return;
    pauseRegistered(false);
}

void Node::onEnter() {
    running_ = true;
    // Entering the running scene resumes what the node had registered, unless it is paused itself.
    if (!paused_) pauseRegistered(false);
    if (getChildrenCount() == 0) return;
    // The list is copied and its nodes retained, because an onEnter may add, remove or release
    // siblings.
    std::vector<Node*> kids = getChildren();
    for (Node* c : kids) c->retain();
    for (Node* c : kids) {
        // Skips a child that an earlier callback moved away, and one added during this pass, which
        // insertChild has already entered because running_ was set first.
        if (c->parent_ == this && !c->running_) c->onEnter();
        c->release();
    }
}

void Node::onExit() {
    // Cleared before the children leave, so an action or schedule started on this node from their
    // callbacks is added as paused.
    running_ = false;
    pauseRegistered(true);
    if (getChildrenCount() == 0) return;
    std::vector<Node*> kids = getChildren();
    for (Node* c : kids) c->retain();
    for (Node* c : kids) {
        if (c->running_) c->onExit();
        c->release();
    }
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    if (mayBeRegistered(kInListeners)) Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(this);
    if (getChildrenCount() == 0) return;
    std::vector<Node*> kids = getChildren();
    for (Node* c : kids) c->cleanup();
}

// ---- drawing ----

void Node::computeDisplayed(const DrawContext& pc) {
    // Integer product, rounded down: opacity 128 under a displayed 128 gives 128 * 128 / 255 = 64.
    // The parent's value is itself a displayed one, so fading carries down through each cascading
    // level.
    displayedOpacity_ = pc.parentCascadeOpacity ? uint8_t(opacity_ * pc.parentOpacity / 255) : opacity_;
    if (pc.parentCascadeColor)
        displayedColor_ = Color3B(uint8_t(color_.r * pc.parentColor.r / 255), uint8_t(color_.g * pc.parentColor.g / 255),
                                  uint8_t(color_.b * pc.parentColor.b / 255));
    else
        displayedColor_ = color_;
}

DrawContext Node::childContext(const DrawContext& mine) const {
    DrawContext c = mine;
    c.parentOpacity = displayedOpacity_;
    c.parentColor = displayedColor_;
    c.parentCascadeOpacity = cascadeOpacity_;
    c.parentCascadeColor = cascadeColor_;
    return c;
}

void Node::visitChildrenAround(DrawContext& ctx, const std::function<void()>& drawSelf) {
    sortAllChildren();
    DrawContext cc = childContext(ctx);
    size_t i = 0;
    // A draw hook may change the tree: removed children leave holes until the walk is over.
    ++walking_;
    // Relies on the sort: negative z comes first, so this stops at the first child with z 0 or
    // more and leaves i there for the second loop. Children at z -1, 0 and 2 draw as -1, the node
    // itself, 0, 2.
    for (; i < children_.size() && (!children_[i] || children_[i]->localZ_ < 0); ++i)
        if (children_[i]) children_[i]->visit(cc);
    drawSelf();
    // The size is read again on each step, so a child added by a draw hook is appended and still
    // drawn in this walk, whatever its z; the next sort places it.
    for (; i < children_.size(); ++i)
        if (children_[i]) children_[i]->visit(cc);
    --walking_;
}

void Node::visit(DrawContext& parentCtx) {
    // Skips the whole subtree and leaves the draw order and frame of its last visit as they were.
    if (!visible_) return;
    computeDisplayed(parentCtx);
    DrawContext ctx = parentCtx;
    ctx.transform = getNodeToParentTransform().concat(parentCtx.transform);
    drawOrder_ = ++g_drawCounter;
    // The + 1 keeps a draw at frame count 0 apart from the initial 0 of a node never visited.
    drawFrame_ = Director::getInstance()->getTotalFrames() + 1;
    visitChildrenAround(ctx, [&] {
        // Without a renderer nothing is drawn, but the walk still updates displayed opacity,
        // colour and draw order.
        if (ctx.renderer) draw(*ctx.renderer, ctx.transform);
    });
}

} // namespace eng
