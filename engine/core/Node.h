// The scene-graph node: transform, tree, tags and names, actions and schedules, draw traversal.
//
// Coordinates are design points with the origin at the lower left and y up; rotation is in
// degrees, clockwise. Children are retained by their parent. Pausing a node stops only its own
// actions and schedules, never its children's.
//
// Removing a child takes constant time: each child knows its slot, and a removal leaves a hole
// that the next reader of the list (a draw, getChildren, a sort) closes in one pass, keeping the
// order of the others. A parent losing thousands of bullets a frame pays one pass, not one
// shift of the whole list per bullet.
//
// The transform is cached without the position (rotation, scale and anchor change rarely, the
// position every frame): a move costs nothing until the transform is asked for. A node that never
// had actions, schedules, listeners or a timeline skips the managers' look-ups when it enters,
// leaves, is cleaned up or dies.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Types.h"

namespace eng {

class Action;
class Renderer;
class Scheduler;
class ActionManager;
class EventListener;

// What a node passes to its children while drawing.
struct DrawContext {
    Renderer* renderer = nullptr;
    Affine transform;          // node -> canvas
    uint8_t parentOpacity = 255; // displayed opacity of the parent (applies when it cascades)
    Color3B parentColor;         // displayed colour of the parent (applies when it cascades)
    bool parentCascadeOpacity = false;
    bool parentCascadeColor = false;
};

class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    Node();
    ~Node() override;
    virtual bool init();

    // ---- tree ----
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    Node* getParent() const { return parent_; }
    void setParent(Node* p) { parent_ = p; }
    // The children in the order they were added or last sorted (never holding a removed one).
    const std::vector<Node*>& getChildren() const {
        compactChildren();
        return children_;
    }
    size_t getChildrenCount() const { return children_.size() - holes_; }
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    template <class T> T getChildByTag(int tag) const { return dynamic_cast<T>(getChildByTag(tag)); }
    template <class T> T getChildByName(const std::string& n) const { return dynamic_cast<T>(getChildByName(n)); }
    void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int localZOrder);
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZ_; }
    // Stable order of children as drawn (z, then order of arrival).
    void sortAllChildren();

    // ---- properties ----
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    virtual const Vec2& getPosition() const { return *positionAt_; }
    void setPositionX(float x) { setPosition(Vec2(x, getPosition().y)); }
    void setPositionY(float y) { setPosition(Vec2(getPosition().x, y)); }
    float getPositionX() const { return getPosition().x; }
    float getPositionY() const { return getPosition().y; }
    virtual void setAnchorPoint(const Vec2& a);
    const Vec2& getAnchorPoint() const { return anchor_; }
    Vec2 getAnchorPointInPoints() const;
    virtual void setContentSize(const Size& s);
    virtual const Size& getContentSize() const { return contentSize_; }
    // Layers and scenes: the position names the lower-left corner, scale and rotation still pivot
    // about the anchor.
    void setIgnoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; dirty_ = true; }
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }
    virtual void setScale(float s) { setScaleX(s); setScaleY(s); }
    void setScale(float sx, float sy) { setScaleX(sx); setScaleY(sy); }
    virtual void setScaleX(float s) { scaleX_ = s; dirty_ = true; }
    virtual void setScaleY(float s) { scaleY_ = s; dirty_ = true; }
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    virtual void setRotation(float deg) { rotation_ = deg; dirty_ = true; }
    float getRotation() const { return rotation_; }
    virtual void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    uint8_t getOpacity() const { return opacity_; }
    uint8_t getDisplayedOpacity() const { return displayedOpacity_; }
    virtual void setColor(const Color3B& c) { color_ = c; }
    const Color3B& getColor() const { return color_; }
    const Color3B& getDisplayedColor() const { return displayedColor_; }
    void setCascadeOpacityEnabled(bool e) { cascadeOpacity_ = e; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeColorEnabled(bool e) { cascadeColor_ = e; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    void setTag(int t) { tag_ = t; }
    int getTag() const { return tag_; }
    void setName(const std::string& n) { name_ = n; }
    const std::string& getName() const { return name_; }
    void setUserObject(Ref* r);
    Ref* getUserObject() const { return userObject_; }

    // ---- transforms ----
    Affine getNodeToParentTransform() const;
    Affine getNodeToWorldTransform() const;
    Affine getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToWorldSpace(const Vec2& p) const { return getNodeToWorldTransform().apply(p); }
    Vec2 convertToNodeSpace(const Vec2& p) const { return getWorldToNodeTransform().apply(p); }
    Vec2 convertToWorldSpaceAR(const Vec2& p) const { return convertToWorldSpace(p + getAnchorPointInPoints()); }
    Vec2 convertToNodeSpaceAR(const Vec2& p) const { return convertToNodeSpace(p) - getAnchorPointInPoints(); }
    // Box in the parent's space.
    virtual Rect getBoundingBox() const;

    // ---- actions ----
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    void stopAllActionsByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // ---- schedules (keyed; re-scheduling a key replaces it) ----
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt) {}
    // repeat = number of extra runs after the first (-1 forever), like a repeat count of a timer.
    void schedule(std::function<void(float)> fn, float interval, const std::string& key);
    void schedule(std::function<void(float)> fn, float interval, int repeat, float delay, const std::string& key);
    void scheduleOnce(std::function<void(float)> fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

    // ---- pause and life cycle ----
    virtual void pause();
    virtual void resume();
    bool isPaused() const { return paused_; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish() {}
    virtual void onExit();
    // Stops this node's actions and schedules and those of its whole subtree.
    virtual void cleanup();
    bool isRunning() const { return running_; }

    // ---- drawing ----
    virtual void visit(DrawContext& parentCtx);
    // Draws the node itself with the given node->canvas transform.
    virtual void draw(Renderer& r, const Affine& transform) {}
    // Order in which the node was last drawn in the frame (for touch priority); 0 = not drawn.
    uint64_t getDrawOrder() const { return drawOrder_; }
    // A number no other node of the process had or will have (addresses are reused once a node
    // is freed): for keeping track of nodes across frames.
    uint64_t getSerial() const { return serial_; }
    uint64_t getDrawFrame() const { return drawFrame_; }

    // Visits the children with z < 0, then calls drawSelf, then the rest. For subclasses that wrap
    // drawing (clipping, grids).
    void visitChildrenAround(DrawContext& ctx, const std::function<void()>& drawSelf);

    // What the director's managers may hold for this node. A manager notes it when it first takes
    // the node, and it is never cleared: a node without the mark has nothing there to look up.
    enum Registration : uint8_t { kInActions = 1, kInScheduler = 2, kInListeners = 4, kInTimelines = 8 };
    void noteRegistered(Registration r) const { registered_ |= r; }
    bool mayBeRegistered(Registration r) const { return (registered_ & r) != 0; }

protected:
    // From now on the position is kept at `storage` (inside the node itself: a subclass that packs
    // what its every step touches into one cache line keeps the position there); it moves along.
    void keepPositionIn(Vec2* storage) {
        *storage = *positionAt_;
        positionAt_ = storage;
    }

    void computeDisplayed(const DrawContext& parentCtx);
    DrawContext childContext(const DrawContext& mine) const;
    void insertChild(Node* child, int z);
    void detachChild(Node* child, bool cleanup);
    // Closes the holes removals left (not while the children are being walked by index).
    void compactChildren() const;
    // Pauses or resumes what the managers hold for this node.
    void pauseRegistered(bool paused);

    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_; // may hold nulls where children were removed
    mutable size_t holes_ = 0;
    mutable size_t indexInParent_ = 0; // slot in the parent's children_
    int walking_ = 0;                  // visits in progress over children_ (holes stay put)
    bool reorderDirty_ = false;
    int localZ_ = 0;
    uint64_t orderOfArrival_ = 0;

    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
    bool ignoreAnchor_ = false;
    mutable uint8_t registered_ = 0; // Registration marks
    // Rotation, scale, anchor or size changed since the transform was cached (not the position).
    mutable bool dirty_ = true;
    // The transform without the position: a-d, and in tx/ty what the anchor takes off it.
    mutable Affine cachedTransform_;
    mutable Vec2 cachedAnchorShift_; // added to the position when the anchor is ignored for it

    bool visible_ = true;
    uint8_t opacity_ = 255, displayedOpacity_ = 255;
    Color3B color_, displayedColor_;
    bool cascadeOpacity_ = false, cascadeColor_ = false;
    int tag_ = INVALID_TAG;
    std::string name_;
    Ref* userObject_ = nullptr;

    bool running_ = false;
    bool paused_ = false;
    uint64_t drawOrder_ = 0, drawFrame_ = 0;
    uint64_t serial_;
    friend class Director;

private:
    Vec2 position_;                 // where the position is kept unless a subclass moves it
    Vec2* positionAt_ = &position_; // read and write the position through this
};

} // namespace eng
