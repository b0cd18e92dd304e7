// Scene-graph core: tree operations, transforms, schedules, pause, deferred removal, touch order.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/actions/Action.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/resources/TextureCache.h"
#include "tests/support/HeadlessHost.h"

using namespace eng;

namespace {

using SceneFixture = vktest::SceneTest;

// Counts its own updates; used to check pause and schedule semantics.
class Counter : public Node {
public:
    // Nodes made here are handed to addChild at once, so the tree holds them for the rest of a
    // test.
    static Counter* create() { return createAndInit<Counter>(); }
    int updates = 0;
    void update(float) override { ++updates; }
};

} // namespace

// The tag is the third argument of addChild in one overload and the name in the other, so a starts
// with tag 7 and is named only later by setName. The name lookup therefore has to read the current
// name, not the one given on adding.
TEST_F(SceneFixture, LookupsByTagAndNameAreDirectChildrenOnly) {
    Node* a = Node::create();
    Node* b = Node::create();
    scene->addChild(a, 0, 7);
    a->addChild(b, 0, "inner");
    a->setName("outer");
    EXPECT_EQ(scene->getChildByTag(7), a);
    EXPECT_EQ(scene->getChildByName("outer"), a);
    EXPECT_EQ(scene->getChildByName("inner"), nullptr);
    EXPECT_EQ(a->getChildByName("inner"), b);
    // Nothing in the test holds its own reference to a or b, so after this removal only the scene
    // is asked.
    scene->removeChildByTag(7);
    EXPECT_EQ(scene->getChildByTag(7), nullptr);
}

TEST_F(SceneFixture, TransformHonoursAnchorScaleAndClockwiseRotation) {
    Node* n = Node::create();
    n->setContentSize(Size(100, 50));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setPosition(200, 300);
    scene->addChild(n);
    // With a 100 x 50 size and an anchor of one half, the anchor lies at (50, 25) in node space.
    // That is the point placed at the node's position, so it maps to (200, 300).
    Vec2 centre = n->convertToWorldSpace(Vec2(50, 25));
    EXPECT_NEAR(centre.x, 200, 1e-4);
    EXPECT_NEAR(centre.y, 300, 1e-4);
    n->setRotation(90); // clockwise: the node's +y (top) now points to +x
    // (50, 35) is 10 above the anchor. A clockwise quarter turn sends the offset (0, 10) to (10,
    // 0), which gives (210, 300) in the world.
    Vec2 top = n->convertToWorldSpace(Vec2(50, 35));
    EXPECT_NEAR(top.x, 210, 1e-3);
    EXPECT_NEAR(top.y, 300, 1e-3);
    n->setRotation(0);
    n->setScale(2);
    // Scaling happens about the anchor: the width becomes 100 * 2 = 200 while the middle stays at
    // x = 200.
    Rect bb = n->getBoundingBox();
    EXPECT_NEAR(bb.size.width, 200, 1e-3);
    EXPECT_NEAR(bb.getMidX(), 200, 1e-3);
    // The anchor is the fixed point of the scale, so the way back from (200, 300) still gives x =
    // 50 and not 100.
    Vec2 back = n->convertToNodeSpace(Vec2(200, 300));
    EXPECT_NEAR(back.x, 50, 1e-3);
}

TEST_F(SceneFixture, IntervalScheduleFiresOneIntervalAfterAndReplacesOnReschedule) {
    Node* n = Node::create();
    scene->addChild(n);
    int a = 0, b = 0;
    n->schedule([&](float) { ++a; }, 0.5f, "tick");
    // A step is 1/60 s: 29 steps make about 0.483 s, just short of the interval, and the 30th
    // completes 0.5 s.
    vktest::stepFrames(29, false);
    EXPECT_EQ(a, 0);
    vktest::stepFrames(1, false);
    EXPECT_EQ(a, 1);
    n->schedule([&](float) { ++b; }, 0.5f, "tick"); // same key: replaces, restarts
    vktest::stepFrames(30, false);
    // a staying at 1 shows that the first callback was dropped. b reaching 1 after 30 more steps
    // shows that the new one waited a full interval of its own.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // Shorter than a step: at most once per step.
    int fast = 0;
    n->schedule([&](float) { ++fast; }, 0.01f, "fast");
    vktest::stepFrames(10, false);
    // Ten steps last about 0.167 s, room for 16 intervals of 0.01 s. The count is 10 because
    // missed intervals are not made up within a step.
    EXPECT_EQ(fast, 10);
    n->unschedule("fast");
    n->unschedule("never-scheduled"); // harmless
    int once = 0;
    n->scheduleOnce([&](float) { ++once; }, 0.1f, "once");
    // 0.1 s is six steps, so 20 steps would leave room for three firings if the callback repeated.
    vktest::stepFrames(20, false);
    EXPECT_EQ(once, 1);
    // The key has to be given up after the single firing, not merely silenced.
    EXPECT_FALSE(n->isScheduled("once"));
}

TEST_F(SceneFixture, PauseStopsOnlyTheNodeItself) {
    Counter* parent = Counter::create();
    Counter* child = Counter::create();
    scene->addChild(parent);
    parent->addChild(child);
    parent->scheduleUpdate();
    child->scheduleUpdate();
    vktest::stepFrames(3, false);
    parent->pause();
    vktest::stepFrames(3, false);
    // The parent counted only the three steps before the pause, while its child counted all six:
    // pausing does not pass down the tree.
    EXPECT_EQ(parent->updates, 3);
    EXPECT_EQ(child->updates, 6);
    parent->resume();
    vktest::stepFrames(1, false);
    // Resuming goes on from 3 to 4; the three steps missed during the pause are not replayed.
    EXPECT_EQ(parent->updates, 4);
}

namespace {
// Records the order in which its children were drawn, by tag.
std::vector<int> drawnTags(Node* parent) {
    // The step has to come first, since the draw orders read below are brought up to date by the
    // frame's walk of the tree. Without it, recent adds, removals and z changes would not show.
    vktest::stepFrames(1, false);
    // A copy is sorted, so that the parent's own child list stays as it was.
    std::vector<const Node*> kids(parent->getChildren().begin(), parent->getChildren().end());
    std::sort(kids.begin(), kids.end(), [](const Node* a, const Node* b) { return a->getDrawOrder() < b->getDrawOrder(); });
    std::vector<int> tags;
    for (const Node* k : kids) tags.push_back(k->getTag());
    return tags;
}
} // namespace

TEST_F(SceneFixture, RemovalsKeepTheDrawOrderOfTheOthers) {
    Node* parent = Node::create();
    scene->addChild(parent);
    // z order, then order of arrival: tags 0..11 with z of 1, 0, -1 in turn.
    for (int i = 0; i < 12; ++i) parent->addChild(Node::create(), 1 - i % 3, i);
    // Tags 2, 5, 8 and 11 have z -1 and come first, then 1, 4, 7 and 10 with z 0, then 0, 3, 6 and
    // 9 with z 1.
    std::vector<int> expected = {2, 5, 8, 11, 1, 4, 7, 10, 0, 3, 6, 9};
    EXPECT_EQ(drawnTags(parent), expected);

    // Removed from the middle, the ends, and again after a reorder: the rest keep their order.
    for (int tag : {4, 9, 2, 11}) parent->removeChildByTag(tag);
    EXPECT_EQ(parent->getChildrenCount(), 8u);
    expected = {5, 8, 1, 7, 10, 0, 3, 6};
    EXPECT_EQ(drawnTags(parent), expected);
    // Three kinds of change fall between two frames: tag 5 goes from z -1 to 2 and so moves to the
    // end, 7 leaves the z 0 group, and 20 joins that group after 10.
    parent->getChildByTag(5)->setLocalZOrder(2);
    parent->removeChildByTag(7);
    parent->addChild(Node::create(), 0, 20);
    expected = {8, 1, 10, 20, 0, 3, 6, 5};
    EXPECT_EQ(drawnTags(parent), expected);
    // Removal must leave no empty slot visible to a loop over the children, and the list's size
    // must agree with the count.
    for (Node* c : parent->getChildren()) EXPECT_NE(c, nullptr);
    EXPECT_EQ(parent->getChildren().size(), parent->getChildrenCount());

    // A child removed by another's draw-time walk (a list view's refresh) is skipped, not drawn.
    RefPtr<Node> doomed(parent->getChildByTag(3)); // read after its removal
    class Remover : public Node {
    public:
        Node* victim = nullptr;
        void draw(Renderer&, const Affine&) override {
            // Clearing the pointer afterwards makes the removal happen in one draw only; later
            // draws of this node do nothing.
            if (victim) victim->removeFromParent();
            victim = nullptr;
        }
    };
    auto* remover = new Remover();
    // The reference from new goes to the pool, which leaves the parent's as the lasting one once
    // the node is added.
    remover->autorelease();
    remover->victim = doomed.get();
    // With z 0 the remover is drawn after tag 20 but before tag 3, which has z 1. So the victim is
    // removed while its own turn in the same walk is still to come.
    parent->addChild(remover, 0, 21);
    // This frame is drawn, as the removal sits in draw(); the steps inside drawnTags pass false.
    vktest::stepFrames(1, true);
    EXPECT_EQ(doomed->getParent(), nullptr);
    expected = {8, 1, 10, 20, 21, 0, 6, 5};
    EXPECT_EQ(drawnTags(parent), expected);
}

TEST_F(SceneFixture, ResetDropsPendingPictureLoadsAndWhatTheirCallbacksHold) {
    RefPtr<Node> page(new Node());
    page->release(); // the RefPtr holds the only reference
    bool called = false;
    // The same pointer is used again after reset(), so the cache object has to outlive the reset.
    auto* cache = Director::getInstance()->getTextureCache();
    for (int i = 0; i < 3; ++i)
        cache->addImageAsync("no/such/picture" + std::to_string(i) + ".png", [keep = page, &called](Texture*) {
            called = true;
        });
    // One reference from page itself and one from the copy captured by each of the three
    // callbacks: 1 + 3 = 4.
    EXPECT_EQ(page->getReferenceCount(), 4);
    Director::getInstance()->reset();
    EXPECT_EQ(page->getReferenceCount(), 1) << "the loads' callbacks let go of what they held";
    // Waiting for the loads and then stepping a frame gives a late callback its chance to run.
    // Without both, called could be false merely because it was too early.
    cache->waitForAsync(2000);
    vktest::stepFrames(1, false);
    EXPECT_FALSE(called);
    EXPECT_FALSE(cache->hasPendingAsync());
}

TEST_F(SceneFixture, RemovingItselfInsideItsOwnScheduleIsSafe) {
    Node* n = Node::create();
    scene->addChild(n);
    int calls = 0;
    // An interval of 0 fires in every step, so a second call would show at once if removal did not
    // cancel the schedule too.
    n->schedule(
        [&, n](float) {
            ++calls;
            n->removeFromParent();
            // Still alive until the end of the frame.
            EXPECT_EQ(n->getParent(), nullptr);
            EXPECT_GE(n->getReferenceCount(), 1);
        },
        0.0f, "suicide");
    // n is not touched after these steps, because its last reference may be gone by then; only the
    // counter and the scene are checked.
    vktest::stepFrames(3, false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(SceneFixture, SchedulesRegisteredOffSceneStartOnEnter) {
    // The node is outside the tree while frames are stepped, so this reference is what keeps it
    // alive, both here and after the later removal.
    RefPtr<Node> keep(Node::create());
    Node* n = keep.get();
    int calls = 0;
    n->schedule([&](float) { ++calls; }, 0.0f, "t");
    scene->addChild(Node::create()); // unrelated
    vktest::stepFrames(2, false);
    // Two steps went by without a call: a schedule on a node outside the running scene is held,
    // not lost.
    EXPECT_EQ(calls, 0);
    scene->addChild(n);
    vktest::stepFrames(2, false);
    EXPECT_EQ(calls, 2);
    n->removeFromParentAndCleanup(false); // kept: leaving pauses, re-adding resumes
    vktest::stepFrames(2, false);
    EXPECT_EQ(calls, 2);
    scene->addChild(n);
    vktest::stepFrames(1, false);
    EXPECT_EQ(calls, 3);
}

// Touch order comes from the last draw, or from the walk that replaces it when frames are not
// rasterised: both must give the same order.
class TouchOrder : public vktest::SceneTest, public ::testing::WithParamInterface<bool> {
protected:
    void stepOnce() { vktest::stepFrames(1, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(DrawnOrWalked, TouchOrder, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Drawn" : "Walked"; });

TEST_P(TouchOrder, TouchGoesToTopmostSwallowingListenerFirst) {
    std::vector<std::string> got;
    auto listen = [&](Node* node, const std::string& name, bool claim, bool swallow) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallow);
        // name and claim are captured by value because the listener outlives this call of listen;
        // got belongs to the test body and can be captured by reference.
        l->onTouchBegan = [&, name, claim](Touch*, Event*) {
            got.push_back(name + ":began");
            return claim;
        };
        l->onTouchEnded = [&, name](Touch*, Event*) { got.push_back(name + ":ended"); };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    };
    Node* below = Node::create();
    Node* above = Node::create();
    Node* hidden = Node::create();
    scene->addChild(below, 0);
    scene->addChild(above, 5);
    scene->addChild(hidden, 10);
    hidden->setVisible(false);
    listen(below, "below", true, false);
    listen(above, "above", false, true); // does not claim: the touch goes on down
    listen(hidden, "hidden", true, true);
    stepOnce();
    auto* ed = Director::getInstance()->getEventDispatcher();
    ed->dispatchTouchBegan(1, Vec2(10, 10));
    ed->dispatchTouchEnded(1, Vec2(10, 10));
    // Swallowing counts only for a claimed touch, so "above" does not stop it from reaching
    // "below". The end goes to the claimer alone, and the hidden node hears nothing despite the
    // highest z.
    EXPECT_EQ(got, (std::vector<std::string>{"above:began", "below:began", "below:ended"}));
    got.clear();
    // A second listener on the same node comes after the first. It claims and swallows, so "below"
    // gets neither the beginning nor the end.
    listen(above, "above2", true, true);
    ed->dispatchTouchBegan(2, Vec2(10, 10));
    ed->dispatchTouchEnded(2, Vec2(10, 10));
    EXPECT_EQ(got, (std::vector<std::string>{"above:began", "above2:began", "above2:ended"}));
}

TEST_P(TouchOrder, AnOverlayAddedThisStepBlocksTouchesBeforeItIsDrawn) {
    std::vector<std::string> got;
    auto listen = [&](Node* node, const std::string& name) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(true);
        l->onTouchBegan = [&, name](Touch*, Event*) {
            got.push_back(name);
            return true;
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    };
    Node* page = Node::create();
    scene->addChild(page, 100);
    listen(page, "page");
    // This step gives the page its place in the touch order; the overlay added next has none yet.
    stepOnce();
    Node* overlay = Node::create();
    scene->addChild(overlay, 0); // lower z, but shown after the last draw: it is on top until drawn
    listen(overlay, "overlay");
    Director::getInstance()->getEventDispatcher()->dispatchTouchBegan(3, Vec2(5, 5));
    EXPECT_EQ(got, std::vector<std::string>{"overlay"});
    Node* hidden = Node::create();
    hidden->setVisible(false);
    // This node is also newer than the last step and would be on top if that alone decided, but an
    // invisible node must not take the touch from the overlay.
    scene->addChild(hidden);
    listen(hidden, "hidden");
    got.clear();
    // A new touch id is used because touch 3 was never ended.
    Director::getInstance()->getEventDispatcher()->dispatchTouchBegan(4, Vec2(5, 5));
    EXPECT_EQ(got, std::vector<std::string>{"overlay"});
}
