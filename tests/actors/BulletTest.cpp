/*
 * Runs BulletML patterns built from short texts through planes and bullets, and checks the
 * resulting speeds, positions and lifetimes. A pattern test parses its text, lets a TestPlane emit
 * an emitter, then steps the plane's bullet list. That walk runs the emitter, whose fire requests
 * come back to the plane, which adopts each new bullet and counts it in fired. The parser stays
 * owned by the test, which keeps it alive while the plane steps. The remaining tests drive the
 * line cadence and the circular move by hand, one frame at a time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ActorTestSupport.h"
#include "actors/BulletCommand.h"
#include "actors/CircleMove.h"
#include "engine/core/Director.h"
#include "tests/support/HeadlessHost.h"

using vktest::parserFor;
using vktest::TestPlane;

namespace {

// Steps the plane's bullet list n times, as its owner does once per frame.
void frames(PlaneParent* plane, int n) {
    // One walk steps the bullets and also drops those that died on an earlier walk, so a death and
    // its removal are one frame apart.
    for (int i = 0; i < n; ++i) plane->update(1.0f / 60);
}

// The newest bullet in the plane's list.
Bullet* newest(PlaneParent* plane) {
    return plane->getAllBullet().empty() ? nullptr : plane->getAllBullet().back();
}

// One unit of pattern speed is 6 pixels per frame. An enemy's direction is turned to 180 minus the
// given angle, so 0 points down for it and up for a player, while 90 points right for both.
TEST(BulletUnits, PatternDirectionAndSpeedBecomePixelsPerFrame) {
    struct Case {
        bool player;
        const char* direction;
        double dx, dy; // per frame
    } cases[] = {
        {false, "0", 0, -6},   // enemy 0 goes down
        {true, "0", 0, 6},     // player 0 goes up
        {false, "90", 6, 0},   // enemy 90: 180 - 90 = 90, to the right
        {true, "90", 6, 0},
        {false, "180", 0, 6},  // enemy 180 goes up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.player ? "player " : "enemy ") + c.direction);
        auto parser = parserFor(std::string("<action label=\"top\"><fire><direction type=\"absolute\">") + c.direction +
                                "</direction><speed>1</speed><bullet/></fire></action>");
        ASSERT_NE(parser, nullptr);
        TestPlane* plane = TestPlane::create(c.player);
        plane->setPosition(eng::Vec2(320, 480));
        ASSERT_NE(plane->emit(parser.get()), nullptr);
        frames(plane, 1); // the emitter fires; the new bullet takes its first step in the same walk
        ASSERT_EQ(plane->fired, 1);
        Bullet* b = newest(plane);
        // The bullet has already moved once during the walk, so the test measures the difference
        // over one more step and needs no starting point.
        eng::Vec2 before = b->getPosition();
        // Motion is counted per call and not scaled by elapsed time: a delta of 0 still moves the
        // bullet its full 6 pixels.
        b->update(0);
        EXPECT_NEAR(b->getPosition().x - before.x, c.dx, 1e-4);
        EXPECT_NEAR(b->getPosition().y - before.y, c.dy, 1e-4);
        EXPECT_NEAR(b->getSpeed(), 6.0, 1e-9);
    }
}

TEST(BulletUnits, RelativeSpeedChangeAddsToThePixelSpeed) {
    // Three speeds tell the factor on v apart from the constant that the relative change adds: 36
    // * v + 6 gives 24, 42 and 78.
    for (double v : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(v);
        auto parser = parserFor("<action label=\"top\"><fire><speed>" + std::to_string(v) +
                                "</speed><bullet><action><changeSpeed><speed type=\"relative\">1</speed><term>1</term>"
                                "</changeSpeed></action></bullet></fire></action>");
        ASSERT_NE(parser, nullptr);
        TestPlane* plane = TestPlane::create(false);
        plane->emit(parser.get());
        frames(plane, 4);
        ASSERT_EQ(plane->fired, 1);
        Bullet* b = nullptr;
        // The emitter has a command too, but it stands still. A speed other than 0 therefore picks
        // out the fired bullet.
        for (Bullet* x : plane->getAllBullet())
            if (x->getCommand() && x->getSpeed() != 0) b = x;
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->getSpeed(), 36 * v + 6, 1e-9);
    }
}

TEST(BulletUnits, OffScreenBulletsDieWhereTheyStand) {
    const float W = eng::Director::getInstance()->getVisibleSize().width;
    const float H = eng::Director::getInstance()->getVisibleSize().height;
    struct Case {
        eng::Vec2 from;
        double sx, sy;
        bool dies;
    } cases[] = {
        {{-94.5f, 100}, -6, 0, true},   // next x = -100.5
        {{-94.0f, 100}, -6, 0, false},  // next x = -100
        {{W + 94.5f, 100}, 6, 0, true},
        {{W + 94.0f, 100}, 6, 0, false},
        {{100, -94.5f}, 0, -6, true},
        {{100, H + 94.0f}, 0, 6, false}, // Hight = visible height + 100
        {{100, H + 94.5f}, 0, 6, true},
    };
    TestPlane* plane = TestPlane::create(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.x) + "," + std::to_string(c.from.y));
        Bullet* b = Bullet::addBullet(plane, &plane->data, 0, 0, false, false);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->getHight(), H + 100);
        b->setPosition(c.from);
        b->setSpeedX(c.sx);
        b->setSpeedY(c.sy);
        // The bullet is stepped directly and not through the plane, so exactly one move separates
        // it from its starting point.
        b->update(0);
        EXPECT_EQ(b->getIsDead(), c.dies);
        if (c.dies) EXPECT_EQ(b->getPosition(), c.from);
        else EXPECT_EQ(b->getPosition(), c.from + eng::Vec2(float(c.sx), float(c.sy)));
    }
    EXPECT_EQ(Bullet::addBullet(plane, nullptr, 0, 0, false, false), nullptr) << "no bullet without its record";
}

TEST(BulletEmitters, AnEmitterThatEndsStandingStillDiesAndItsChildrenFlyOn) {
    auto parser = parserFor("<action label=\"top\"><fire><speed>1</speed><bullet/></fire><wait>3</wait></action>");
    ASSERT_NE(parser, nullptr);
    TestPlane* plane = TestPlane::create(false);
    Bullet* emitter = plane->emit(parser.get());
    // The plane lets go of a dead emitter on its next walk, yet the checks below still read it.
    // This reference keeps it alive until the release at the end.
    emitter->retain();
    frames(plane, 1);
    EXPECT_FALSE(emitter->isVisible()) << "a standing emitter is hidden";
    EXPECT_FALSE(emitter->getIsDead());
    int n = 0;
    // The cap of 10 frames stops the loop if the emitter never dies; the tighter limit of 4 is
    // checked afterwards.
    while (!emitter->getIsDead() && n < 10) {
        frames(plane, 1);
        ++n;
    }
    EXPECT_TRUE(emitter->getIsDead());
    EXPECT_LE(n, 4);
    frames(plane, 1);
    EXPECT_FALSE(plane->getAllBullet().contains(emitter)) << "removed on the next walk";
    EXPECT_EQ(emitter->getParent(), nullptr);
    ASSERT_EQ(plane->getAllBullet().size(), 1u);
    EXPECT_FALSE(plane->getAllBullet()[0]->getIsDead());
    emitter->release();
}

// Each round of the pattern makes two kinds of request, one for a bullet with its own action and
// one for a plain bullet. Neither may reach the plane's count, whether the plane is in its dead
// state, is dead, or is no longer the emitter's owner.
TEST(BulletEmitters, FireRequestsAreDroppedWhenTheOwnerIsGoneOrDying) {
    auto parser = parserFor(
        "<action label=\"top\"><repeat><times>5</times><action><fire><speed>1</speed><bullet><action><wait>1</wait>"
        "</action></bullet></fire><fire><bullet/></fire><wait>1</wait></action></repeat></action>");
    ASSERT_NE(parser, nullptr);
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        TestPlane* plane = TestPlane::create(false);
        Bullet* emitter = plane->emit(parser.get());
        if (mode == 0) plane->setIsDeadState(true);
        if (mode == 1) plane->setIsDead(true);
        if (mode == 2) emitter->setOwner(nullptr);
        // Six frames leave room for all five rounds, each of which waits one frame.
        frames(plane, 6);
        EXPECT_EQ(plane->fired, 0);
        // A dropped fire with a sub-pattern deletes the state it was handed.
        if (mode == 2) { EXPECT_TRUE(emitter->getIsDead()) << "an emitter without a plane can never act again"; }
    }
}

TEST(BulletAim, AimedShotsHeadForTheTarget) {
    auto parser = parserFor("<action label=\"top\"><fire><direction type=\"aim\">0</direction><speed>1</speed>"
                            "<bullet/></fire></action>");
    ASSERT_NE(parser, nullptr);
    struct Case {
        eng::Vec2 target;
    } cases[] = {{{320, 100}}, {{600, 480}}, {{40, 900}}, {{100, 200}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target.x) + "," + std::to_string(c.target.y));
        TestPlane* plane = TestPlane::create(false);
        TestPlane* target = TestPlane::create(true);
        target->setPosition(c.target);
        // Must be set before emit(), which hands the plane's target to the emitter; each fired
        // bullet then gets it from the plane as well.
        plane->target = target;
        plane->setPosition(eng::Vec2(320, 480));
        plane->emit(parser.get());
        frames(plane, 1);
        ASSERT_EQ(plane->fired, 1);
        Bullet* b = newest(plane);
        // The unit vector to the target times 6 pixels per frame. For the target (100, 200) the
        // offset is (-220, -280) with length about 356.1, which gives a speed of about (-3.71,
        // -4.72).
        eng::Vec2 want = (c.target - eng::Vec2(320, 480)).getNormalized() * 6;
        EXPECT_NEAR(b->getSpeedX(), want.x, 1e-3);
        EXPECT_NEAR(b->getSpeedY(), want.y, 1e-3);
    }
}

TEST(BulletEmitters, RandomNumbersStayBelowOne) {
    auto parser = parserFor("<action label=\"top\"/>");
    TestPlane* plane = TestPlane::create(false);
    Bullet* b = plane->emit(parser.get());
    for (int i = 0; i < 100000; ++i) {
        double r = b->getCommand()->getRand();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

TEST(PlaneCadence, APeriodThreeLineFiresOnFramesThreeSixNine) {
    auto parser = parserFor("<action label=\"top\"><fire><bullet/></fire></action>");
    TestPlane* plane = TestPlane::create(true);
    // In this record speed is the line's period in frames, not how fast its bullets fly.
    plane->data.speed = 3;
    // A leftover count that the stop and start must clear. If it carried on, the ten frames would
    // count 8 to 17 and fire on 9, 12 and 15.
    plane->setCount(7);
    plane->StopFire();
    plane->StartFire();
    std::vector<int> firedOn;
    for (int frame = 1; frame <= 10; ++frame) {
        // The count goes up before the check, so the first frame is tested as 1 and not as 0,
        // which is a multiple of any period.
        plane->setCount(plane->getCount() + 1);
        if (plane->getIsFire() && PlaneParent::isLineDue(&plane->data, plane->getCount())) {
            plane->emit(parser.get());
            firedOn.push_back(plane->getCount());
        }
        // Runs the emitter added in this same frame; each of the three fires one bullet.
        plane->update(0);
    }
    EXPECT_EQ(firedOn, (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(plane->fired, 3);
    bullet_data none{};
    EXPECT_FALSE(PlaneParent::isLineDue(&none, 0)) << "a period of 0 never fires";
}

TEST(CircleMoveAction, CirclesClockwiseFromTheTopAndKeepsCountingOverRestarts) {
    const eng::Vec2 centre(300, 400);
    const float interval = float(eng::Director::getInstance()->getAnimationInterval());
    CircleMove* move = CircleMove::create(1.0f, centre, 50, 90, true);
    ASSERT_NE(move, nullptr);
    auto* node = eng::Node::create();
    move->retain();
    move->startWithTarget(node);
    // The angle covered per frame: a full turn divided by the frames in one second. At 60 frames
    // per second that is 6 degrees.
    const float step = float(2 * M_PI) / (1.0f / interval);
    for (int k = 1; k <= 60; ++k) {
        move->step(interval);
        // Angles run clockwise from the top, hence sine for x and cosine for y. With 6 degrees per
        // frame, k = 1 gives 90 + 6 = 96 degrees, a position near (349.7, 394.8) and a rotation of
        // 186.
        float a = step * float(k) + 90 * 0.017453292f;
        ASSERT_NEAR(node->getPositionX(), centre.x + 50 * std::sin(a), 1e-2) << k;
        ASSERT_NEAR(node->getPositionY(), centre.y + 50 * std::cos(a), 1e-2) << k;
        ASSERT_NEAR(node->getRotation(), a * 57.29578f + 90, 1e-2);
    }
    // A full turn later it is back at its start angle (90 degrees: to the right of the centre).
    EXPECT_NEAR(node->getPositionX(), centre.x + 50, 1e-2);
    EXPECT_NEAR(node->getPositionY(), centre.y, 1e-2);
    // The counter reads 61 after 60 steps and a second start, so restarting an action does not put
    // it back to its first frame.
    move->startWithTarget(node);
    EXPECT_EQ(move->getFrameCounter(), 61);

    // The reverse keeps duration and centre and negates the radius, but the start angle and the
    // rotate flag fall back to 0 and false. The clone below carries all of them over.
    CircleMove* back = move->reverse();
    EXPECT_EQ(back->getDuration(), 1.0f);
    EXPECT_EQ(back->getCentre(), centre);
    EXPECT_EQ(back->getRadius(), -50);
    EXPECT_EQ(back->getStartAngleDegrees(), 0);
    EXPECT_FALSE(back->getRotate());
    CircleMove* copy = move->clone();
    EXPECT_EQ(copy->getRadius(), 50);
    EXPECT_EQ(copy->getStartAngleDegrees(), 90);
    EXPECT_TRUE(copy->getRotate());
    EXPECT_EQ(copy->getCentre(), centre);
    move->release();
}

} // namespace
