// Damage and death: the red flash, the HP bar, explosions by type with drops and score, the bomb
// enemy, the boss explosion, the boss behaviour chosen by picture, obstacles.
#include <algorithm>

#include "EnemyHarness.h"
#include "bosses/BossLogic.h"
#include "engine/render/ProgressTimer.h"

namespace enemytest {
namespace {

using eng::Color3B;
using eng::Vec2;

// Id of the table enemy that most tests here spawn as it is, or copy through record() and then
// change.
constexpr int kPlain = 41103;

// Only line is set. The spawn helpers take the script by value and overwrite its enemyid, x and y,
// so a test may reuse one script for several planes.
enemy_script still() {
    enemy_script s;
    s.line = 1;
    return s;
}

bool sameColor(const Color3B& a, const Color3B& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A flash takes 6 frames to red and 6 back to white at 60 frames a second, and one more frame
// passes before the action is gone. The second hit comes at frame 3 of the first flash, so the
// later checks hold only if that flash is dropped and the count starts again from white.
TEST_F(EnemyTest, HurtFlashTintsRedAndBackAndRestartsOnEveryHit) {
    EnemyPlane* e = spawn(kPlain, {320, 600}, still());
    eng::Node* picture = e->getPlaneTexture();
    e->SubHp(10);
    EXPECT_NE(picture->getActionByTag(EnemyPlane::kFlashActionTag), nullptr);
    EXPECT_TRUE(sameColor(picture->getColor(), Color3B(255, 255, 255)));
    frame(3);
    EXPECT_LT(picture->getColor().g, 200) << "on its way to red";

    e->SubHp(10); // restarts from white
    EXPECT_TRUE(sameColor(picture->getColor(), Color3B(255, 255, 255)));
    frame(6);
    EXPECT_TRUE(sameColor(picture->getColor(), Color3B(255, 0, 0)));
    frame(6);
    EXPECT_TRUE(sameColor(picture->getColor(), Color3B(255, 255, 255)));
    frame(1);
    EXPECT_EQ(picture->getActionByTag(EnemyPlane::kFlashActionTag), nullptr);
    // One sound for each hit, even though the second hit cut the first flash short.
    EXPECT_EQ(battle.soundCount(38), 2);
    EXPECT_EQ(e->getHp(), e->getMaxHp() - 20);
}

// With 1000 HP the percentages are easy to follow: 1000 - 250 leaves 75%, and 500 more leaves 25%.
TEST_F(EnemyTest, HpBarShowsThePercentAndFades) {
    enemy_data r = record(kPlain);
    r.hp = 1000;
    EnemyPlane* e = spawnRecord(r, {320, 600}, still());
    eng::Node* back = e->getHpBar();
    ASSERT_NE(back, nullptr);
    auto* bar = dynamic_cast<eng::ProgressTimer*>(back->getChildByTag(EnemyPlane::kHpBarTag));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(back->getParent(), e->getPlaneTexture());
    // The top centre of the bar sits half a plane height below the picture's origin, so the bar
    // hangs under the plane.
    EXPECT_EQ(back->getPosition(), Vec2(0, -e->getRealHeight() / 2));
    EXPECT_EQ(back->getAnchorPoint(), Vec2(0.5f, 1));
    EXPECT_FLOAT_EQ(back->getScale(), 0.6f);
    EXPECT_EQ(bar->getType(), eng::ProgressTimer::Type::BAR);
    // With the midpoint at the left edge and change only along x, the bar shortens towards its
    // left end and keeps its height.
    EXPECT_EQ(bar->getMidpoint(), Vec2(0, 0.5f));
    EXPECT_EQ(bar->getBarChangeRate(), Vec2(1, 0));
    EXPECT_FLOAT_EQ(bar->getPercentage(), 100);
    // Back and bar each carry their own opacity, so both are checked at every stage. They start
    // hidden and show only after a hit.
    EXPECT_EQ(back->getOpacity(), 0);
    EXPECT_EQ(bar->getOpacity(), 0);

    e->SubHp(250);
    frame(6);
    EXPECT_EQ(back->getOpacity(), 255);
    EXPECT_EQ(bar->getOpacity(), 255);
    frame(6);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 75);
    // With the 12 frames above, this is frame 67 after the hit. By then the bar has been held and
    // has faded out again.
    frame(36 + 18 + 1);
    EXPECT_EQ(back->getOpacity(), 0);
    EXPECT_EQ(bar->getOpacity(), 0);

    // A second hit restarts the show from where it stands.
    e->SubHp(500);
    frame(12);
    EXPECT_FLOAT_EQ(bar->getPercentage(), 25);
    EXPECT_EQ(back->getOpacity(), 255);
}

TEST_F(EnemyTest, DeathExplodesDropsScoresAndEnds) {
    struct Case {
        int type;
        int sound; // -1: none
        bool shakes;
    };
    // Types 2 and 3 share sound and shake, type 1 has a sound without a shake, and type 0 dies
    // silently.
    for (const Case& c : {Case{0, -1, false}, Case{1, 29, false}, Case{2, 30, true}, Case{3, 30, true}}) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // Assigning a new value clears all records but keeps the object's address, so the pointer
        // given to EnemyBattle::set stays good. Layer and target are wiped too and must be put
        // back before the next spawn.
        battle = FakeBattle{};
        battle.layer = layer;
        battle.target = target;
        battle.bonus4 = 25;
        enemy_data r = record(kPlain);
        r.type = c.type;
        r.score = 200;
        EnemyPlane* e = spawnRecord(r, {320, 600}, still());
        // Leaves exactly 1 HP, so the next hit tests the boundary: alive at 1, dying at 0.
        e->SubHp(e->getMaxHp() - 1);
        EXPECT_FALSE(e->getIsDeadState());
        e->SubHp(1);
        EXPECT_TRUE(e->getIsDeadState());
        EXPECT_FALSE(e->getPlaneTexture()->isVisible());
        EXPECT_EQ(battle.count("dropItem"), 1);
        EXPECT_EQ(battle.count("addKill"), 1);
        EXPECT_EQ(battle.killScores, std::vector<int>{250}); // (25 + 100) x 200 / 100
        if (c.sound >= 0) {
            EXPECT_EQ(battle.soundCount(c.sound), 1);
        }
        // Catches the wrong sound as well as a missing one: a type 1 plane that also played 30
        // would give 2 here.
        EXPECT_EQ(battle.soundCount(29) + battle.soundCount(30), c.sound >= 0 ? 1 : 0);
        EXPECT_EQ(battle.shakes.size(), c.shakes ? 1u : 0u);
        if (c.shakes) {
            EXPECT_EQ(battle.shakes[0], std::make_pair(0.3f, 10.0f));
        }

        // Hits and explosions during the explosion change nothing.
        e->SubHp(100);
        e->BlowUp();
        EXPECT_EQ(battle.count("dropItem"), 1);
        EXPECT_EQ(battle.killScores.size(), 1u);

        // getIsDeadState turns true with the killing hit, getIsDead only when the explosion is
        // over. The limit of 600 frames, 10 seconds, keeps a plane that never ends from hanging
        // the test.
        for (int i = 0; i < 600 && !e->getIsDead(); ++i) frame(1);
        EXPECT_TRUE(e->getIsDead()) << "the small explosion ends the plane";
        EXPECT_FALSE(e->isVisible());
        e->removeFromParent();
        battle.enemies.clear();
    }
}

// With 0 HP no bar is built, so SubHp has to work without one and still run the whole death once.
TEST_F(EnemyTest, EnemyWithoutHitPointsDiesFromTheFirstHit) {
    enemy_data r = record(kPlain);
    r.hp = 0;
    EnemyPlane* e = spawnRecord(r, {320, 600}, still());
    EXPECT_EQ(e->getHpBar(), nullptr);
    e->SubHp(1);
    EXPECT_TRUE(e->getIsDeadState());
    EXPECT_EQ(battle.count("dropItem"), 1);
    EXPECT_EQ(battle.count("addKill"), 1);
}

// The rectangle covers the full width of 640 and 160 above and below the bomb: at y 500 it spans
// 340 to 660. The plane with collision off stands inside it, so only its flag can save it.
TEST_F(EnemyTest, BombEnemyDestroysEveryEnemyInItsRectangle) {
    EnemyPlane* bomb = spawn(EnemyPlane::kBombEnemyId, {320, 500}, still());
    ASSERT_NE(bomb, nullptr);
    EnemyPlane* inside1 = spawn(kPlain, {20, 380}, still());   // box reaches into the rectangle
    EnemyPlane* inside2 = spawn(kPlain, {620, 640}, still());
    EnemyPlane* outsideY = spawn(kPlain, {320, 720}, still()); // 720 - 32 > 660
    EnemyPlane* offHit = spawn(kPlain, {400, 500}, still());
    offHit->setIsCollision(false);
    bomb->SubHp(bomb->getMaxHp());
    ASSERT_EQ(battle.sweeps.size(), 1u);
    const FakeBattle::Sweep& s = battle.sweeps[0];
    EXPECT_EQ(s.rect.origin, Vec2(0, 340));
    EXPECT_EQ(s.rect.size, eng::Size(640, 320));
    EXPECT_EQ(s.damage, 50000);
    EXPECT_EQ(s.element, 0);
    EXPECT_TRUE(s.effect);
    EXPECT_TRUE(inside1->getIsDeadState());
    EXPECT_TRUE(inside2->getIsDeadState());
    EXPECT_FALSE(outsideY->getIsDeadState());
    EXPECT_FALSE(offHit->getIsDeadState());
    // The bomb and the two planes inside. A bomb that was counted again through its own sweep
    // would make it 4.
    EXPECT_EQ(battle.count("addKill"), 3);
}

TEST_F(EnemyTest, BossExplosionRunsItsTicksThenTheBigOne) {
    enemy_script s = still();
    s.isBoss = 1;
    EnemyPlane* boss = spawn(42001, {320, 700}, s);
    ASSERT_NE(boss, nullptr);
    // Puts a bullet in the battle's list, so that the check for an empty list after death proves
    // something.
    boss->fireOnce(0, {}, 20, false);
    ASSERT_FALSE(battle.bullets.empty());

    boss->SubHp(1000);
    ASSERT_EQ(battle.bossHp.size(), 1u);
    EXPECT_FLOAT_EQ(battle.bossHp[0], float(boss->getHp()) * 100 / float(boss->getMaxHp()));
    // More than the HP left after the first hit, so this also covers damage beyond zero.
    boss->SubHp(boss->getMaxHp());
    EXPECT_TRUE(boss->getIsDeadState());
    EXPECT_FALSE(boss->getIsDead());
    EXPECT_EQ(battle.count("dropItem"), 1);
    EXPECT_EQ(battle.count("setSpeedNormal"), 1);
    EXPECT_EQ(battle.count("stopBossTime"), 1);
    EXPECT_TRUE(battle.bullets.empty()) << "the boss's bullets are cleared";
    EXPECT_TRUE(battle.killScores.empty()) << "the stage script scores a boss when it removes it";
    EXPECT_TRUE(boss->getPlaneTexture()->isVisible());

    // Each of the three ticks comes 1 or 2 after the one before, for example 2, 3, 5, so the last
    // lies between 3 and 6. The test reads the values from the boss because they vary within that
    // range.
    const std::vector<int>& ticks = boss->getBoomTicks();
    ASSERT_EQ(ticks.size(), 3u);
    int prev = 0;
    for (int t : ticks) {
        EXPECT_GE(t - prev, 1);
        EXPECT_LE(t - prev, 2);
        prev = t;
    }
    const eng::Rect box = boss->getRealBoundingBox();
    for (const Vec2& p : boss->getBoomPoints()) EXPECT_TRUE(box.containsPoint(p));

    // The small explosions come on their ticks, 0.2 s apart.
    for (int tick = 1; tick <= ticks[2]; ++tick) {
        EXPECT_FALSE(boss->getIsDead());
        // 12 frames at 60 a second make one tick.
        frame(12);
        EXPECT_EQ(boss->getBoomTick(), tick);
    }
    // Enough for five more ticks if the counter were still running.
    frame(60);
    EXPECT_EQ(boss->getBoomTick(), ticks[2]) << "the tick stops with the third explosion";

    // The boss is dead only after the big explosion, which is waited for here for at most 20
    // seconds.
    for (int i = 0; i < 1200 && !boss->getIsDead(); ++i) frame(1);
    ASSERT_TRUE(boss->getIsDead());
    EXPECT_EQ(battle.soundCount(31), 1);
    EXPECT_FALSE(boss->getPlaneTexture()->isVisible());
    ASSERT_EQ(battle.shakes.size(), 1u);
    EXPECT_EQ(battle.shakes[0], std::make_pair(0.8f, 25.0f));
    // Exactly one call, and it hides the bar.
    EXPECT_EQ(battle.bossHpShown, std::vector<bool>{false});
    EXPECT_EQ(boss->getChildByTag(EnemyPlane::kBigBoomTag), nullptr);
}

// Id 42001 is used throughout and only the texture changes, so the picture alone decides which
// behaviour is made. The boss flag is needed as well: the same picture without it gives none, and
// neither does a boss with another picture.
TEST_F(EnemyTest, BossBehaviourIsChosenByPicture) {
    const char* known[] = {"dragon.csb",         "meimo.csb",      "boss3_wuyao.csb",
                           "zhangai_fashe.csb",  "duotianshiatmature.csb", "boss4_sishen.csb",
                           "emoqishi.csb",       "boss7_xixiegui.csb",     "boss8_gulong.csb"};
    enemy_script boss = still();
    boss.isBoss = 1;
    for (const char* texture : known) {
        SCOPED_TRACE(texture);
        enemy_data r = record(42001);
        r.texture = texture;
        EnemyPlane* b = spawnRecord(r, {320, 700}, boss);
        ASSERT_NE(b->getBossLogic(), nullptr);
        EXPECT_EQ(b->getBossLogic()->getState(), BossLogic::IDLE);
        EXPECT_FALSE(b->getBossLogic()->getisRun());
        EnemyPlane* notBoss = spawnRecord(r, {320, 700}, still());
        EXPECT_EQ(notBoss->getBossLogic(), nullptr);
    }
    enemy_data other = record(42001);
    other.texture = "diji_41101.csb";
    EXPECT_EQ(spawnRecord(other, {320, 700}, boss)->getBossLogic(), nullptr);
}

// The behaviour starts for both stage types, but type 3 must not start the boss timer.
TEST_F(EnemyTest, OpenFireHandsTheBossToItsBehaviour) {
    struct Case {
        int stageType;
        int bossTimers;
    };
    for (const Case& c : {Case{0, 1}, Case{3, 0}}) {
        SCOPED_TRACE("stage type " + std::to_string(c.stageType));
        // The battle lives through both cases, so the counters checked below have to start from
        // zero each time.
        battle.calls.clear();
        battle.emittersAdded = 0;
        battle.stageType = c.stageType;
        enemy_script s = still();
        s.isBoss = 1;
        EnemyPlane* b = spawn(42001, {320, 700}, s);
        b->openFire();
        EXPECT_EQ(battle.count("startBossTime"), c.bossTimers);
        ASSERT_NE(b->getBossLogic(), nullptr);
        EXPECT_TRUE(b->getBossLogic()->getisRun());
        frame(200); // three fire periods of the boss's lines
        EXPECT_EQ(b->getBossLogic()->getFrameCount(), 200);
        // The dragon's idle volley is three emitters every period (the cadence would fire two).
        EXPECT_EQ(battle.emittersAdded, 9) << "a running behaviour replaces the cadence";
        b->removeFromParent();
        battle.enemies.clear();
    }
}

// The sway goes 100 to each side of x 320: left in 2.5 seconds, across to 420 in 5, back in 2.5.
// The first wait is 3 seconds longer because the swing does not begin at once.
TEST_F(EnemyTest, BossWithoutBehaviourSwaysAfterOpenFire) {
    enemy_data r = record(42001);
    r.texture = "diji_41105.csb";
    enemy_script s = still();
    s.isBoss = 1;
    EnemyPlane* b = spawnRecord(r, {320, 700}, s);
    ASSERT_EQ(b->getBossLogic(), nullptr);
    b->openFire();
    seconds(3 + 2.5f);
    EXPECT_NEAR(b->getPosition().x, 220, 0.5f);
    seconds(5);
    EXPECT_NEAR(b->getPosition().x, 420, 0.5f);
    seconds(2.5f);
    EXPECT_NEAR(b->getPosition().x, 320, 0.5f);
    EXPECT_GT(battle.emittersAdded, 0) << "without a behaviour the boss fires on its cadence";
}

// Directions 1 to 4 move left, right, up and down by linedelta, taking time seconds out and the
// same back. Direction 5 stays in place.
TEST_F(EnemyTest, ObstaclesSwingBackAndForthForever) {
    struct Case {
        int direction;
        Vec2 delta;
    };
    for (const Case& c : {Case{1, {-60, 0}}, Case{2, {60, 0}}, Case{3, {0, 60}}, Case{4, {0, -60}}, Case{5, {0, 0}}}) {
        SCOPED_TRACE("direction " + std::to_string(c.direction));
        enemy_script s = still();
        s.direction = c.direction;
        s.linedelta = 60;
        s.time = 1;
        EnemyPlane* e = spawn(40090, {300, 500}, s);
        // Spawning only places the plane; bind puts it on its path.
        e->bind(s);
        // A swing that ran once and stopped would pass the first round and fail the second.
        for (int round = 0; round < 2; ++round) {
            seconds(1);
            EXPECT_NEAR(e->getPosition().x, 300 + c.delta.x, 0.5f);
            EXPECT_NEAR(e->getPosition().y, 500 + c.delta.y, 0.5f);
            seconds(1);
            EXPECT_NEAR(e->getPosition().x, 300, 0.5f);
            EXPECT_NEAR(e->getPosition().y, 500, 0.5f);
        }
        e->removeFromParent();
        battle.enemies.clear();
    }
    enemy_script zero = still();
    zero.direction = 2;
    zero.linedelta = 60; // no time: no swing
    EnemyPlane* e = spawn(40090, {300, 500}, zero);
    e->bind(zero);
    seconds(1);
    EXPECT_EQ(e->getPosition(), Vec2(300, 500));
}

// Speed 3 means 3 units down a frame: 20 - 10 x 3 = -10, then 30 more frames reach -100. The plane
// is still alive at exactly -100 and ends on the next frame. Leaving this way drops no item.
TEST_F(EnemyTest, DroppingObstacleFallsWithTheMapAndEnds) {
    EnemyPlane* e = spawn(40090, {300, 20}, still());
    e->setSpeed(3);
    e->setIsDrop(true);
    frame(10);
    EXPECT_EQ(e->getPosition(), Vec2(300, -10));
    frame(30);
    EXPECT_EQ(e->getPosition(), Vec2(300, -100));
    EXPECT_FALSE(e->getIsDead());
    frame(1);
    EXPECT_TRUE(e->getIsDead());
    EXPECT_EQ(battle.count("dropItem"), 0);
}

// Calls createByData directly because spawn would report the missing plane as a test failure.
TEST_F(EnemyTest, UnknownEnemyGivesNoPlane) {
    enemy_script s;
    s.enemyid = 49999;
    EXPECT_EQ(EnemyPlane::createByData(s), nullptr);
}

} // namespace
} // namespace enemytest
