/*
 * Pins down the arithmetic of a plane through TestPlane: hit points, boxes and screen test, fire
 * counter, bullet list and laser beam. The position belongs to the picture and not to the node,
 * and the boxes, corner points and beam are worked out from it. Bullets sit both in the plane's
 * own list and among its children, and update must keep the two in step. The laser reaches the
 * battle only through the BattleSweeps pointer, which the last test replaces with a recorder.
 */
#include <gtest/gtest.h>

#include "ActorTestSupport.h"
#include "engine/core/Director.h"

using vktest::TestPlane;

namespace {

// Damage is subtracted, so a negative amount heals: 50 - (-30) gives 80, while 100 - (-30) would
// give 130 and is capped at the maximum. There is no floor at the other end: 100 - 150 stays at
// -50, and any result of zero or less starts the death.
TEST(PlaneHealth, SubHpHealsUpToTheMaximumAndBlowsUpAtZero) {
    struct Case {
        int hp, maxHp, damage;
        int hpAfter;
        bool dying;
    } cases[] = {
        {100, 100, -30, 100, false}, // healing at full health
        {50, 100, -30, 80, false},
        {100, 100, 100, 0, true},    // exactly zero explodes
        {100, 100, 150, -50, true},
        {100, 100, 99, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        TestPlane* plane = TestPlane::create(false);
        plane->setMaxHp(c.maxHp);
        plane->setHp(c.hp);
        plane->SubHp(c.damage);
        EXPECT_EQ(plane->getHp(), c.hpAfter);
        EXPECT_EQ(plane->getIsDeadState(), c.dying);
        if (c.dying) {
            EXPECT_FALSE(plane->getPlaneTexture()->isVisible());
            // No explosion layout in this build's test assets: the plane is finished at once.
            EXPECT_TRUE(plane->getIsDead());
            EXPECT_FALSE(plane->isVisible());
        }
    }
}

TEST(PlaneGeometry, BoxesPointsAndScreenTestFollowThePicture) {
    TestPlane* plane = TestPlane::create(false);
    plane->setPosition(eng::Vec2(100, 200));
    EXPECT_EQ(plane->getPlaneTexture()->getPosition(), eng::Vec2(100, 200));
    EXPECT_EQ(plane->Node::getPosition().x, 0) << "the node itself stays put";
    plane->setWidth(80);
    plane->setHeight(60);
    plane->setRealWidth(20);
    plane->setRealHeight(10);
    EXPECT_EQ(plane->getContentSize(), eng::Size(80, 60));
    // Both boxes are centred on the picture: 100 - 80/2 = 60 and 200 - 60/2 = 170. The real box
    // does the same with its own size, 100 - 20/2 = 90 and 200 - 10/2 = 195.
    EXPECT_EQ(plane->getBoundingBox(), eng::Rect(60, 170, 80, 60));
    EXPECT_EQ(plane->getRealBoundingBox(), eng::Rect(90, 195, 20, 10));
    // Corners of the real box in the order top left, top right, bottom left, bottom right, with y
    // growing upwards.
    auto pts = plane->getPoints();
    EXPECT_EQ(pts[0], eng::Vec2(90, 205));
    EXPECT_EQ(pts[1], eng::Vec2(110, 205));
    EXPECT_EQ(pts[2], eng::Vec2(90, 195));
    EXPECT_EQ(pts[3], eng::Vec2(110, 195));

    struct Case {
        eng::Vec2 at;
        // The position alone decides, not the box: at x = -1 the 80 wide picture still reaches
        // from -41 to 39, yet it counts as off screen. The edges 0 and 640 across and 960 up still
        // belong to the screen.
        bool visible;
    } cases[] = {{{-1, 100}, false}, {{0, 100}, true}, {{640, 100}, true}, {{641, 0}, false},
                 {{320, 960}, true}, {{320, 960.5f}, false}, {{320, -0.5f}, false}};
    for (const Case& c : cases) {
        plane->setPosition(c.at);
        EXPECT_EQ(plane->getIsInVisible(), c.visible) << c.at.x << "," << c.at.y;
    }
}

TEST(PlaneFire, StopThenStartRestartsTheCadence) {
    TestPlane* plane = TestPlane::create(true);
    plane->StartFire();
    plane->setCount(41);
    plane->StopFire();
    EXPECT_FALSE(plane->getIsFire());
    EXPECT_EQ(plane->getCount(), 0);
    // A value left in the counter while not firing must not survive either: StartFire sets it to
    // zero on its own, not only StopFire.
    plane->setCount(5);
    plane->StartFire();
    EXPECT_TRUE(plane->getIsFire());
    EXPECT_EQ(plane->getCount(), 0);
}

TEST(PlaneBullets, ADeadBulletLeavesInTheSameWalkAndTheOneSwappedInStillMoves) {
    TestPlane* plane = TestPlane::create(true);
    Bullet* bullets[3];
    for (int i = 0; i < 3; ++i) {
        bullets[i] = Bullet::addBullet(plane, &plane->data, 0, 6, true, false);
        plane->addChild(bullets[i]);
        plane->addOwnBullet(bullets[i]);
    }
    // Keeps the bullet alive after the plane lets go of it, so that its parent can still be read
    // below; the release further down balances this.
    bullets[0]->retain();
    bullets[0]->ChangeDead();
    const float before = bullets[2]->getPositionY();
    // With the first of three bullets dead, the last takes slot 0 and the list becomes third,
    // second. The walk has to look at slot 0 again, or the third bullet would miss its 6 units for
    // this frame.
    plane->update(0);
    ASSERT_EQ(plane->getAllBullet().size(), 2u);
    EXPECT_EQ(plane->getAllBullet()[0], bullets[2]) << "swap with the last, then pop";
    EXPECT_FLOAT_EQ(bullets[2]->getPositionY(), before + 6) << "the swapped-in bullet moved this frame";
    EXPECT_EQ(bullets[0]->getParent(), nullptr);
    bullets[0]->release();

    plane->clearBullet();
    EXPECT_TRUE(plane->getAllBullet().empty());
    EXPECT_EQ(plane->getChildrenCount(), 1u) << "only the picture is left";
}

// Stands in for the battle and keeps the arguments of the latest call plus a count of calls. The
// starting values kind = -1 and flag = true differ from what the laser passes, so the checks
// cannot succeed on untouched fields.
class RecordingSweeps : public BattleSweeps {
public:
    void clearAllEnemyInRect(const eng::Rect& r, int damage, int kind, bool flag) override {
        enemyRect = r;
        this->damage = damage;
        this->kind = kind;
        this->flag = flag;
        ++enemyCalls;
    }
    void clearAllBulletInRect(const eng::Rect& r) override {
        bulletRect = r;
        ++bulletCalls;
    }
    eng::Rect enemyRect, bulletRect;
    int damage = 0, kind = -1, enemyCalls = 0, bulletCalls = 0;
    bool flag = true;
};

TEST(PlaneLaser, TheBeamRunsFromThePlaneToTheTopOfTheScreen) {
    RecordingSweeps sweeps;
    TestPlane* plane = TestPlane::create(true);
    plane->setPosition(eng::Vec2(300, 200));
    plane->clearWithLaser(170, 50000.7f, false); // without a battle: nothing happens
    BattleSweeps::set(&sweeps);
    plane->clearWithLaser(170, 50000.7f, false);
    const float H = eng::Director::getInstance()->getVisibleSize().height;
    // The beam is centred on the plane, 300 - 170/2 = 215, and starts at its y of 200, so the
    // height is what remains above that. The damage loses its fraction: 50000.7 arrives as 50000.
    EXPECT_EQ(sweeps.enemyRect, eng::Rect(215, 200, 170, H - 200));
    EXPECT_EQ(sweeps.damage, 50000);
    EXPECT_EQ(sweeps.kind, 0);
    EXPECT_FALSE(sweeps.flag);
    EXPECT_EQ(sweeps.bulletCalls, 0);
    // The last argument adds a sweep of the bullets over the same rectangle; without it only
    // enemies are swept.
    plane->clearWithLaser(170, 10, true);
    EXPECT_EQ(sweeps.bulletCalls, 1);
    EXPECT_EQ(sweeps.bulletRect, sweeps.enemyRect);
    // The recorder lives on this test's stack, so the shared pointer must be cleared before it
    // goes away.
    BattleSweeps::set(nullptr);
}

} // namespace
