// Actions and easings: curve values, sequence timing and instants, tags, repeats, reverse,
// removal from inside callbacks, node-level pause, easing of a whole sequence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "tests/support/HeadlessHost.h"

using namespace eng;

namespace {

struct ActionFixture : vktest::SceneTest {
    Node* node = nullptr;
    void SetUp() override {
        // The base class goes first: it sets up the scene that the node is added to.
        vktest::SceneTest::SetUp();
        node = Node::create();
        scene->addChild(node);
    }
    // A step is 1/60 s, so 0.1 s in the tests below is 6 steps.
    static void steps(int n) { vktest::stepFrames(n, false); }
    static uint64_t frame() { return Director::getInstance()->getTotalFrames(); }
};

// A fill target like the progress timers.
class Gauge : public Node, public PercentageTarget {
public:
    static Gauge* create() { return createAndInit<Gauge>(); }
    void setPercentage(float p) override { percent = p; }
    float getPercentage() const override { return percent; }
    float percent = 0;
};

// A game-style custom action: records what the framework calls on it.
class Probe : public ActionInterval {
public:
    // The log is borrowed and has to outlive the action and its clones. autorelease gives up the
    // reference from new, so an action that nobody runs is freed later by the pool.
    static Probe* create(float d, std::vector<std::string>* log) {
        auto* a = new Probe();
        a->initWithDuration(d);
        a->log_ = log;
        a->autorelease();
        return a;
    }
    // The copy writes to the same log, so a test sees the calls on it as well.
    Probe* clone() const override { return create(duration_, log_); }
    Probe* reverse() const override { return clone(); }
    void startWithTarget(Node* t) override {
        ActionInterval::startWithTarget(t);
        log_->push_back("start");
    }
    void update(float t) override {
        // The comparison is exact on purpose: a round that ended at 0.9999 would leave no "1" in
        // the log. Values in between are not recorded.
        if (t == 0 || t == 1) log_->push_back(t == 0 ? "0" : "1");
    }
    void stop() override {
        log_->push_back("stop");
        ActionInterval::stop();
    }

private:
    std::vector<std::string>* log_ = nullptr;
};

} // namespace

TEST(Tween, CurvesHitKnownValues) {
    struct Case {
        const char* name;
        // A plain function pointer, so the curves that take a parameter are wrapped in lambdas
        // without captures.
        float (*fn)(float);
        float t, expected;
    };
    // Each value can be worked out by hand. Bounce-out at 0.2 is on its first arc, 7.5625 * 0.04 =
    // 0.3025; bounce-in at 0.5 mirrors bounce-out, 1 - 0.765625 = 0.234375; rate 10 in-out at 0.25
    // is half of 0.5 to the power 10; expo-in at 0.9 is 2 to the power -1.
    const Case cases[] = {
        {"elasticOut", [](float t) { return tween::elasticOut(t, 0.3f); }, 0.5f, 1.015625f},
        {"elasticOut p0.6", [](float t) { return tween::elasticOut(t, 0.6f); }, 0.45f,
         float(std::pow(2.0, -4.5) * std::sin((0.45 - 0.15) * 2 * M_PI / 0.6) + 1)},
        {"elasticIn", [](float t) { return tween::elasticIn(t, 0.3f); }, 0.5f, -0.015625f},
        {"backIn", [](float t) { return tween::backIn(t); }, 0.5f, -0.0876975f},
        {"backOut", [](float t) { return tween::backOut(t); }, 0.5f, 1.0876975f},
        {"backInOut", [](float t) { return tween::backInOut(t); }, 0.25f, -0.0996818f},
        {"bounceOut first arc", tween::bounceOut, 0.2f, 0.3025f},
        {"bounceOut second arc", tween::bounceOut, 0.5f, 0.765625f},
        {"bounceIn", tween::bounceIn, 0.5f, 0.234375f},
        {"sineIn", tween::sineIn, 0.5f, 0.2928932f},
        {"sineOut", tween::sineOut, 0.5f, 0.7071068f},
        {"sineInOut", tween::sineInOut, 0.25f, 0.1464466f},
        {"easeInOut rate 10 first half", [](float t) { return tween::easeInOut(t, 10); }, 0.25f, 0.00048828125f},
        {"easeInOut rate 10 second half", [](float t) { return tween::easeInOut(t, 10); }, 0.75f, 0.99951171875f},
        {"easeIn rate 2", [](float t) { return tween::easeIn(t, 2); }, 0.5f, 0.25f},
        {"easeOut rate 2", [](float t) { return tween::easeOut(t, 2); }, 0.25f, 0.5f},
        {"expoIn", tween::expoIn, 0.9f, 0.5f},
        {"expoOut", tween::expoOut, 0.1f, 0.5f},
        {"quadOut", tween::quadOut, 0.5f, 0.75f},
        {"quadInOut", tween::quadInOut, 0.25f, 0.125f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.fn(c.t), c.expected, 2e-6) << c.name;
}

TEST(Tween, EveryCurveStartsAtZeroAndEndsAtOneExactly) {
    // Walks the enum by number, so the kinds have to stay contiguous, with the rate-based ones up
    // to InOut in front and BounceInOut last. A kind added after BounceInOut would go untested.
    for (int k = int(EaseKind::In); k <= int(EaseKind::BounceInOut); ++k) {
        auto kind = EaseKind(k);
        // The rate kinds get an explicit rate of 10; the others use their own default.
        float p = kind <= EaseKind::InOut ? 10.0f : defaultEaseParam(kind);
        // Exact equality, since an eased action must start and land on its end values without a
        // rounding error.
        EXPECT_EQ(easeValue(kind, 0.0f, p), 0.0f) << "kind " << k;
        EXPECT_EQ(easeValue(kind, 1.0f, p), 1.0f) << "kind " << k;
        // The reverse curve walks the same path backwards in time.
        EaseKind r = reverseEaseKind(kind);
        if (kind >= EaseKind::SineIn) {
            // For sine-in, 1 - sineIn(0.7) is 0.454, which is sineOut(0.3). Kinds before SineIn
            // are tested at their end points only.
            EXPECT_NEAR(easeValue(r, 0.3f, p), 1.0f - easeValue(kind, 0.7f, p), 1e-5) << "kind " << k;
        }
    }
}

TEST_F(ActionFixture, BadArgumentsGiveNull) {
    EXPECT_EQ(MoveTo::create(-1, Vec2()), nullptr);
    // NaN needs its own case because a test for a negative duration is false for it.
    EXPECT_EQ(FadeTo::create(NAN, 10), nullptr);
    EXPECT_EQ(Blink::create(1, 0), nullptr);
    EXPECT_EQ(JumpBy::create(1, Vec2(), 5, -1), nullptr);
    EXPECT_EQ(CallFunc::create(nullptr), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(Repeat::create(DelayTime::create(1), -1), nullptr);
    // A null among the arguments makes the whole sequence fail; it is not taken as the end of the
    // list.
    EXPECT_EQ(Sequence::create(DelayTime::create(1), nullptr), nullptr);
    // An endless action has no duration, so a spawn that contained one could never finish.
    EXPECT_EQ(Spawn::create(RepeatForever::create(DelayTime::create(1))), nullptr);
    EXPECT_EQ(EaseSineIn::create(nullptr), nullptr);
    EXPECT_EQ(TargetedAction::create(nullptr, Show::create()), nullptr);
    EXPECT_EQ(node->runAction(nullptr), nullptr);
}

TEST_F(ActionFixture, SequenceFiresInstantsOnceInOrderAtTheirTime) {
    // Each callback records the number of the step (1 = the first after f0) that ran it.
    std::vector<std::pair<std::string, uint64_t>> fired;
    uint64_t f0 = frame();
    auto mark = [&](const char* name) {
        // name is captured by value because the parameter is gone once mark returns, while fired
        // and f0 live for the whole test. The + 1 is needed because the frame count has not yet
        // moved on while a callback runs.
        return CallFunc::create([&, name] { fired.push_back({name, frame() - f0 + 1}); });
    };
    node->runAction(Sequence::create(DelayTime::create(0.1f), mark("a"), MoveBy::create(0.1f, Vec2(12, 0)), mark("b"),
                                     Sequence::create(mark("c"), DelayTime::create(0.05f)), mark("d")));
    steps(20);
    using P = std::pair<std::string, uint64_t>;
    // At 60 steps a second: a after 0.1 s is step 6, b after 0.2 s is step 12, c follows it in the
    // same step because nothing lies between them, and d after 0.25 s is step 15.
    EXPECT_EQ(fired, (std::vector<P>{{"a", 6}, {"b", 12}, {"c", 12}, {"d", 15}}));
    EXPECT_FLOAT_EQ(node->getPositionX(), 12);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    // One step passing over several instants, and a sequence of instants only.
    fired.clear();
    f0 = frame();
    // The three delays last 3 ms together, less than one step of 16.7 ms, so the first step runs
    // past them all and must still fire x before y.
    node->runAction(Sequence::create(DelayTime::create(0.001f), mark("x"), DelayTime::create(0.001f), mark("y"),
                                     DelayTime::create(0.001f)));
    node->runAction(Sequence::create(mark("p"), mark("q")));
    // The spawn starts its children together: s fires at once, while t waits for its own delay of
    // 6 steps.
    node->runAction(Spawn::create(MoveBy::create(0.2f, Vec2(20, 0)), mark("s"),
                                  Sequence::create(DelayTime::create(0.1f), mark("t"))));
    steps(12);
    EXPECT_EQ(fired, (std::vector<P>{{"x", 1}, {"y", 1}, {"p", 1}, {"q", 1}, {"s", 1}, {"t", 6}}));
    // The 12 px from the first part plus 20 from this move.
    EXPECT_FLOAT_EQ(node->getPositionX(), 32);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionFixture, TagsFindAndStopOneAction) {
    Action* blink = Blink::create(1, 4);
    blink->setTag(1110);
    node->runAction(blink);
    node->runAction(MoveBy::create(1, Vec2(60, 0)));
    // The very object that was passed in is found, so runAction runs it and not a copy.
    EXPECT_EQ(node->getActionByTag(1110), blink);
    EXPECT_EQ(node->getActionByTag(2234), nullptr);
    steps(10);
    node->stopActionByTag(1110);
    EXPECT_EQ(node->getActionByTag(1110), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // 10 + 50 steps make up the full second: stopping the tagged blink must not have touched the
    // move.
    steps(50);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionFixture, BlinkGivesBackTheOriginalVisibility) {
    struct Case {
        bool visible;
        int stopAfter; // frames; -1 runs to the end
    };
    for (Case c : {Case{true, -1}, Case{false, -1}, Case{true, 7}, Case{false, 7}}) {
        node->setVisible(c.visible);
        node->runAction(Blink::create(1, 4));
        int seenToggles = 0;
        bool last = c.visible;
        // One step more than the 60 of the full second, so that the blink is certainly over.
        for (int i = 0; i < (c.stopAfter < 0 ? 61 : c.stopAfter); ++i) {
            steps(1);
            if (node->isVisible() != last) ++seenToggles;
            last = node->isVisible();
        }
        // A blink that is cut short has to restore the visibility too, even when it stops in the
        // hidden half.
        if (c.stopAfter >= 0) node->stopAllActions();
        EXPECT_EQ(node->isVisible(), c.visible) << c.visible << " " << c.stopAfter;
        // Four blinks are at least 8 changes of visibility. Without this check a blink that did
        // nothing would pass.
        EXPECT_GE(seenToggles, c.stopAfter < 0 ? 8 : 1);
    }
}

TEST_F(ActionFixture, RepeatCountsRestartsAndZeroTimes) {
    int n = 0;
    auto count = [&] { return CallFunc::create([&] { ++n; }); };
    node->runAction(Repeat::create(Sequence::create(DelayTime::create(0.1f), count()), 3));
    // Each round starts from where the last one ended, so three rounds of 10 px give 30 and not
    // 10.
    node->runAction(Repeat::create(MoveBy::create(0.1f, Vec2(10, 0)), 3));
    // 60 steps are far more than the 18 needed, so a fourth round would show up in the count.
    steps(60);
    EXPECT_EQ(n, 3);
    EXPECT_FLOAT_EQ(node->getPositionX(), 30);

    n = 0;
    // Zero rounds must not run the callback even once: the 4 expected below come from the next
    // line alone.
    node->runAction(Repeat::create(count(), 0));
    node->runAction(Repeat::create(count(), 4)); // instant rounds: all in one step
    steps(1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    n = 0;
    node->setRotation(0);
    node->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.05f), count())));
    node->runAction(RepeatForever::create(RotateBy::create(0.25f, 90)));
    steps(60);
    // A round is 3 steps, so 60 steps give exactly 20; time lost at the round boundaries would
    // lower this. In the same second the rotation does 4 rounds of 90 degrees.
    EXPECT_EQ(n, 20);
    EXPECT_NEAR(node->getRotation(), 360, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
}

TEST_F(ActionFixture, CustomActionRoundsStartAndEndExactlyOnTheBoundaryStep) {
    std::vector<std::string> got;
    node->runAction(Repeat::create(Probe::create(0.1f, &got), 2));
    steps(5);
    // No "0" in the first round, because its first update comes after time has already advanced.
    EXPECT_EQ(got, std::vector<std::string>{"start"});
    steps(1); // 0.1 s: the first round ends and the second starts in the same step
    // No time is left over at the boundary, so the second round is started and updated at exactly
    // 0.
    EXPECT_EQ(got, (std::vector<std::string>{"start", "1", "stop", "start", "0"}));
    steps(10);
    EXPECT_EQ(got, (std::vector<std::string>{"start", "1", "stop", "start", "0", "1", "stop"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    got.clear();
    node->runAction(RepeatForever::create(Probe::create(0.05f, &got)));
    steps(3);
    EXPECT_EQ(got, (std::vector<std::string>{"start", "1", "stop", "start", "0"}));
    // Stopping the repeat must pass the stop on to the action inside it. It also ends the endless
    // action before the local log that it writes to goes away.
    node->stopAllActions();
    EXPECT_EQ(got.back(), "stop");
}

TEST_F(ActionFixture, MoveByFollowsMovesMadeToItsNodeFromOutside) {
    // Moved by hand halfway: the rest of the path is shifted by as much.
    node->setPosition(0, 0);
    node->runAction(MoveBy::create(1, Vec2(60, 0)));
    steps(30);
    EXPECT_NEAR(node->getPositionX(), 30, 1e-3);
    // The shift stays in the rest of the path: 15 steps later x is 30 - 10 + 15 = 35, and the move
    // ends at 50 rather than 60.
    node->setPosition(node->getPosition() + Vec2(-10, 100));
    steps(15);
    EXPECT_NEAR(node->getPositionX(), 35, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 100, 1e-3);
    steps(15);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 100, 1e-3);
    // Two at once add up: each takes the other's steps for outside moves.
    node->setPosition(0, 0);
    node->runAction(MoveBy::create(0.5f, Vec2(40, 0)));
    node->runAction(Sequence::create(DelayTime::create(0.25f), MoveBy::create(0.5f, Vec2(0, 20))));
    // After 0.5 s the first move is done (x 40), and the second, which started at 0.25 s, is
    // halfway (y 10).
    steps(30);
    EXPECT_NEAR(node->getPositionX(), 40, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 10, 1e-3);
    steps(15);
    EXPECT_NEAR(node->getPositionX(), 40, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 20, 1e-3);
}

TEST_F(ActionFixture, MovementActionsEndExactly) {
    node->setPosition(100, 200);
    auto* move = MoveBy::create(0.2f, Vec2(30, -10));
    // reverse() returns a separate action with the opposite delta, so both can stand in one
    // sequence.
    node->runAction(Sequence::create(move, move->reverse()));
    steps(12);
    EXPECT_NEAR(node->getPositionX(), 130, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 190, 1e-3);
    steps(12);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 200, 1e-3);

    // Three hops in 1.5 s are 30 steps each, so step 15 is the top of the first one, 8 px up.
    node->runAction(JumpBy::create(1.5f, Vec2::ZERO, 8, 3));
    steps(15); // the middle of the first hop
    EXPECT_NEAR(node->getPositionY(), 208, 1e-3);
    steps(75);
    EXPECT_NEAR(node->getPositionY(), 200, 1e-3);

    // The points are absolute positions: the first two are control points and the last is the end.
    node->runAction(BezierTo::create(0.5f, {Vec2(0, 0), Vec2(400, 0), Vec2(320, 550)}));
    node->runAction(Sequence::create(DelayTime::create(0.5f), MoveTo::create(0.1f, Vec2(0.1f, 0.3f))));
    steps(30);
    EXPECT_EQ(node->getPosition(), Vec2(320, 550));
    steps(6);
    // 0.1 and 0.3 have no exact float form, and adding a delta to the start could miss them by a
    // rounding error. The final step must give the goal itself.
    EXPECT_EQ(node->getPosition(), Vec2(0.1f, 0.3f));
}

TEST_F(ActionFixture, RotateToTakesTheShorterWay) {
    struct Case {
        float from, to, halfway;
    };
    // From 350 to 10 is 20 degrees forwards, halfway at 360; from 10 to 350 is 20 back, halfway at
    // 0. 720 is the same direction as 0, so the way to 90 passes 45 without unwinding two turns.
    for (Case c : {Case{350, 10, 360}, Case{10, 350, 0}, Case{-170, 170, -180}, Case{720, 90, 45}}) {
        node->setRotation(c.from);
        node->runAction(RotateTo::create(1, c.to));
        steps(30);
        // remainder brings the difference to the nearest turn, so 0 and 360 count as the same
        // angle.
        EXPECT_NEAR(std::remainder(node->getRotation() - c.halfway, 360.0f), 0, 1e-3) << c.from << "->" << c.to;
        steps(30);
        // At the end the number itself has to match: 10 to 350 finishes at 350, not at -10.
        EXPECT_EQ(node->getRotation(), c.to);
    }
    // A single argument is the angle, not a duration.
    node->runAction(RotateTo::create(45)); // instant form
    steps(1);
    EXPECT_EQ(node->getRotation(), 45);
}

TEST_F(ActionFixture, FadeTintAndProgressStartFromCurrentValues) {
    node->setOpacity(100);
    node->runAction(FadeTo::create(0.5f, 200));
    node->setColor(Color3B(255, 255, 255));
    node->runAction(Sequence::create(TintTo::create(0.25f, 215, 0, 0), TintTo::create(0.25f, 255, 255, 255)));
    steps(15);
    // Halfway from the current 100 to 200. A fade that started from 0 or 255 would give another
    // value.
    EXPECT_EQ(node->getOpacity(), 150);
    EXPECT_EQ(node->getColor(), Color3B(215, 0, 0));
    steps(15);
    EXPECT_EQ(node->getOpacity(), 200);
    EXPECT_EQ(node->getColor(), Color3B::WHITE);
    // The reverse of a fade-in is a fade-out, so the opacity stays at 0 in the second half; a
    // plain fade-in would bring it back to 255.
    node->runAction(Sequence::create(FadeOut::create(0.1f), FadeIn::create(0.1f)->reverse()));
    steps(12);
    EXPECT_EQ(node->getOpacity(), 0);

    Gauge* g = Gauge::create();
    scene->addChild(g);
    g->setPercentage(40);
    g->runAction(ProgressTo::create(1, 100));
    node->runAction(ProgressTo::create(1, 100)); // not a timer: logged, harmless
    steps(30);
    // Halfway from 40 to 100.
    EXPECT_NEAR(g->getPercentage(), 70, 1e-3);
    steps(30);
    EXPECT_EQ(g->getPercentage(), 100);
}

TEST_F(ActionFixture, CallbacksMayRemoveTheTargetOrItsAncestor) {
    std::vector<std::string> got;
    Node* parent = Node::create();
    Node* child = Node::create();
    scene->addChild(parent);
    parent->addChild(child);
    // The callback runs inside the child's own action, and removing the parent takes the child out
    // of the scene as well. The engine therefore has to keep the target alive until the step is
    // over.
    child->runAction(Sequence::create(DelayTime::create(0.05f), CallFuncN::create([&](Node* n) {
                                          got.push_back("remove ancestor");
                                          parent->removeFromParent();
                                          n->setPosition(5, 5); // still valid for the rest of the frame
                                      }),
                                      CallFunc::create([&] { got.push_back("after ancestor"); })));
    Node* self = Node::create();
    scene->addChild(self);
    // The three are instants and would run in the same step, yet the last must not run once
    // RemoveSelf has taken the node out.
    self->runAction(Sequence::create(CallFunc::create([&] { got.push_back("before self"); }), RemoveSelf::create(),
                                     CallFunc::create([&] { got.push_back("after self"); })));
    steps(10);
    // Removal cleans up: the rest of each sequence is stopped with its node.
    EXPECT_EQ(got, (std::vector<std::string>{"before self", "remove ancestor"}));
    EXPECT_EQ(scene->getChildrenCount(), 1u); // only the fixture's node is left
}

TEST_F(ActionFixture, PausingANodeStopsOnlyItsOwnActions) {
    Node* child = Node::create();
    node->addChild(child);
    node->runAction(MoveBy::create(1, Vec2(60, 0)));
    child->runAction(MoveBy::create(1, Vec2(60, 0)));
    steps(10);
    node->pause();
    steps(10);
    // Pausing does not reach down to the children: the node stays at 10 while its child goes on to
    // 20. Positions are relative to the parent, so the node's own movement does not show in the
    // child's.
    EXPECT_FLOAT_EQ(node->getPositionX(), 10);
    EXPECT_FLOAT_EQ(child->getPositionX(), 20);
    node->resume();
    // The node resumes at 10 and needs exactly these 50 steps; the child gets there earlier and
    // has to stay at 60.
    steps(50);
    EXPECT_FLOAT_EQ(node->getPositionX(), 60);
    EXPECT_FLOAT_EQ(child->getPositionX(), 60);
}

TEST_F(ActionFixture, EasedSequenceFollowsTheCurveAndFiresOnce) {
    // Bounce-out goes back below 0.8 after first reaching it, so the ease steps back into the
    // first scale; the callback between them still fires once.
    int calls = 0;
    node->setScale(1);
    node->runAction(EaseBounceOut::create(Sequence::create(ScaleTo::create(0.8f, 2), CallFunc::create([&] { ++calls; }),
                                                           ScaleTo::create(0.2f, 1))));
    for (int i = 1; i <= 60; ++i) {
        steps(1);
        float u = tween::bounceOut(float(i) / 60.0f);
        // The eased value u is the time inside the sequence: up to 0.8 the scale goes from 1 to 2,
        // then back to 1 in the last 0.2. For u = 0.9 that is 2 - 0.5 = 1.5.
        float expected = u < 0.8f ? 1 + u / 0.8f : 2 - (u - 0.8f) / 0.2f;
        // ASSERT stops at the first bad frame, since the frames after it would most likely fail
        // too.
        ASSERT_NEAR(node->getScale(), expected, 2e-3) << "frame " << i;
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getScale(), 1);

    node->runAction(EaseElasticOut::create(MoveTo::create(0.5f, Vec2(100, 0))));
    steps(15);
    EXPECT_NEAR(node->getPositionX(), 100 * tween::elasticOut(0.5f), 1e-2);
    steps(15);
    // An elastic curve runs past its goal on the way, but the last step must land on it exactly.
    EXPECT_EQ(node->getPosition(), Vec2(100, 0));
}

TEST_F(ActionFixture, OneSequenceDrivesSeveralNodesInTurn) {
    Node* other = Node::create();
    scene->addChild(other);
    std::vector<std::string> got;
    // The wrapped actions act on other although the sequence runs on node. The scale takes steps 1
    // to 6 and the fade steps 7 to 12.
    node->runAction(Sequence::create(ScaleTo::create(0.1f, 2), TargetedAction::create(other, FadeOut::create(0.1f)),
                                     TargetedAction::create(other, CallFuncN::create([&](Node* n) {
                                         got.push_back(n == other ? "other" : "wrong");
                                     }))));
    steps(9);
    EXPECT_EQ(node->getScale(), 2);
    // Halfway through the fade 255 / 2 is 127.5, so rounding either way is accepted.
    EXPECT_NEAR(other->getOpacity(), 128, 1);
    steps(3);
    EXPECT_EQ(other->getOpacity(), 0);
    // The fade must not leak to the node that runs the sequence.
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(got, std::vector<std::string>{"other"});
}
