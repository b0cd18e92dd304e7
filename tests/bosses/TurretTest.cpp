// The laser turret of obstacle segments, through the real battle.
#include "BossHarness.h"

#include <algorithm>

#include "actors/EnemyPlane.h"
#include "actors/PlayerPlane.h"
#include "bosses/ObstacleLogic.h"
#include "engine/core/Node.h"

namespace bosstest {
namespace {

// The world box of what the beam layout draws.
eng::Rect drawnBox(eng::Node* beam) {
    const eng::Size s = beam->getContentSize();
    // The limits start inverted, so the first corner replaces all four.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    // Taking minimum and maximum over all four corners keeps the box right for a beam turned to
    // any angle, when any corner can be the outermost.
    for (const eng::Vec2& c : {eng::Vec2(0, 0), eng::Vec2(s.width, 0), eng::Vec2(0, s.height), eng::Vec2(s.width, s.height)}) {
        const eng::Vec2 w = beam->convertToWorldSpace(c);
        x0 = std::min(x0, w.x), y0 = std::min(y0, w.y), x1 = std::max(x1, w.x), y1 = std::max(y1, w.y);
    }
    return eng::Rect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

// Walks the turret through its states by counting frames: charge, fire, fire-over, idle, charge
// again. A 999 as time must hold the beam, and a 999 as delay must hold the rest.
TEST_F(BossTest, TurretChargesThenAlternatesBeamAndRestAndNineNineNineHoldsAPhase) {
    startBattle();
    struct Case {
        float time, delay;
    };
    // With time 999 the delay of 1 never comes into play, since the fire-over is not reached.
    for (const Case& c : {Case{1, 2}, Case{999, 1}, Case{1, 999}}) {
        SCOPED_TRACE("time " + std::to_string(c.time) + " delaytime " + std::to_string(c.delay));
        EnemyPlane* turret = spawnTurret({560, 700}, ObstacleLogic::LEFT, 300, c.time, c.delay);
        ASSERT_NE(turret, nullptr);
        auto* logic = dynamic_cast<ObstacleLogic*>(turret->getBossLogic());
        ASSERT_NE(logic, nullptr);
        ASSERT_TRUE(logic->getisRun());
        ASSERT_NE(logic->getBeam(), nullptr);
        EXPECT_EQ(logic->getState(), BossLogic::CHARGE) << "it charges at once";
        EXPECT_FALSE(logic->getBeam()->isVisible());

        // The charge animation (frames 0 to 50) ends in the beam.
        const int charge = untilState(turret, BossLogic::FIRING, 120);
        EXPECT_NEAR(charge, 50, 1);
        EXPECT_TRUE(logic->getBeam()->isVisible());
        if (c.time == 999) {
            seconds(60);
            EXPECT_EQ(logic->getState(), BossLogic::FIRING) << "the beam stays on for ever";
            EXPECT_TRUE(logic->getBeam()->isVisible());
        } else {
            // Seconds become frames at 60 a second, so a time of 1 gives 60 frames, give or take
            // one.
            EXPECT_NEAR(untilState(turret, BossLogic::FIRE_OVER, 600), c.time * 60, 1);
            // One more frame passes before the check, so the beam need not vanish in the very
            // frame the state changes.
            step();
            EXPECT_FALSE(logic->getBeam()->isVisible());
            EXPECT_GE(untilState(turret, BossLogic::IDLE, 60), 0);
            if (c.delay == 999) {
                int charges = 0;
                // The state is sampled on each of 3600 frames, because a look at the end alone
                // would miss a charge that had come and gone.
                for (int i = 0; i < 60 * 60; ++i, step()) charges += logic->getState() == BossLogic::CHARGE;
                EXPECT_EQ(charges, 0) << "it never charges again";
                EXPECT_FALSE(logic->getBeam()->isVisible());
            } else {
                // The rest counts from the start of the fire-over (20 frames of it, then idle).
                EXPECT_NEAR(untilState(turret, BossLogic::CHARGE, 600), c.delay * 60 - 20, 2);
                EXPECT_NEAR(untilState(turret, BossLogic::FIRING, 120), 50, 1);
            }
        }
        dismiss(turret);
    }
}

TEST_F(BossTest, TurretBeamHurtsInItsRectangleWhichIsWhereItIsDrawn) {
    startBattle();
    const eng::Vec2 at(320, 600);
    struct Case {
        int type;
        eng::Rect rect;          // the beam's rectangle for a beam of 300
        eng::Vec2 inside, beside; // heroine positions
    };
    // Worked for LEFT: x runs from -12 to 288, ending 32 short of the centre at 320, and y from
    // 575 to 625, so a heroine at y 500 is 75 clear of it.
    const Case cases[] = {
        {ObstacleLogic::LEFT, {320 - 300 - 32, 575, 300, 50}, {150, 600}, {150, 500}},
        {ObstacleLogic::RIGHT, {352, 575, 300, 50}, {500, 600}, {500, 500}},
        {ObstacleLogic::UP, {288, 625, 64, 300}, {320, 800}, {440, 800}},
        {ObstacleLogic::DOWN, {288, 575 - 300, 64, 300}, {320, 400}, {420, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // This spot is outside all four rectangles; even the downward one ends at y 275.
        plane->setPosition({320, 150});
        // Time 999 keeps the beam on through all the checks below.
        EnemyPlane* turret = spawnTurret(at, c.type, 300, 999, 999);
        ASSERT_NE(turret, nullptr);
        auto* logic = dynamic_cast<ObstacleLogic*>(turret->getBossLogic());
        ASSERT_NE(logic, nullptr);
        ASSERT_GE(untilState(turret, BossLogic::FIRING, 120), 0);
        const eng::Rect r = logic->beamRect();
        EXPECT_EQ(r.origin, c.rect.origin);
        EXPECT_EQ(r.size, c.rect.size);
        // The drawn beam lies on the rectangle: upward and downward rectangles start 25 from the
        // turret's centre where the beam leaves the muzzle at 32, and are 64 wide for a beam of 50.
        const eng::Rect drawn = drawnBox(logic->getBeam());
        // For UP the rectangle's middle is y 775 and a beam drawn from 632 has its middle at 782,
        // so 7 of the 8 allowed are used.
        EXPECT_NEAR(drawn.getMidX(), r.getMidX(), 8);
        EXPECT_NEAR(drawn.getMidY(), r.getMidY(), 8);
        // Only the long sides are compared, as the widths of 64 and 50 differ by more than the
        // tolerance.
        EXPECT_NEAR(std::max(drawn.size.width, drawn.size.height), std::max(r.size.width, r.size.height), 8);

        const int hp = plane->getHp();
        plane->setPosition(c.beside);
        step(10);
        EXPECT_EQ(plane->getHp(), hp) << "beside the beam nothing happens";
        plane->setPosition(c.inside);
        // Exactly one frame, since damage is taken per frame and a second would double the loss.
        step();
        EXPECT_EQ(plane->getHp(), hp - ObstacleLogic::kBeamDamage) << "in the beam she loses 100000 a frame";
        plane->setPosition({320, 150});
        // Without the refill the losses would add up over the four directions.
        plane->setHp(kHeroineHp);
        dismiss(turret);
    }
}

} // namespace bosstest
