// The heroine's plane through the real tables and assets: steering, fire cadence, damage
// formulas, what swallows a hit, death and revive, the element shots and the active skills.
#include <cmath>

#include "PlayerHarness.h"
#include "actors/Bullet.h"
#include "actors/BulletCommand.h"
#include "data/BaseGameData.h"
#include "data/BulletData.h"
#include "data/GameData.h"
#include "data/PlaneData.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/CSLoader.h"

namespace playertest {
namespace {

// Matches the 1/60 s step of frame(), so frame(n * kFramesPerSecond) plays n seconds.
constexpr int kFramesPerSecond = 60;

// Counts emitters in their first turn: they carry a command, stand still and have turn 1. Older
// emitters and moving pattern bullets drop out, so the count has to be taken after each single
// frame to catch every start.
int emittersStartedThisFrame(PlayerPlane* p) {
    int n = 0;
    for (Bullet* b : p->getAllBullet())
        if (b->getCommand() && b->getTurn() == 1 && b->getSpeedX() == 0 && b->getSpeedY() == 0) ++n;
    return n;
}

// A partner standing beside the heroine that joins the wood laser.
class LaserPet : public PlaneParent, public PartnerLaser {
public:
    // The object is autoreleased, so the caller must add it to a parent before the frame's pool
    // drains. It gets no picture; the tests need just its position and its two counters.
    static LaserPet* create() {
        auto* p = new LaserPet();
        p->init();
        p->bindPlaneTexture(nullptr);
        p->autorelease();
        return p;
    }
    void showLaser() override { ++shown; }
    void closeLaser() override { ++closed; }
    int shown = 0, closed = 0;
};

} // namespace

// ---- steering --------------------------------------------------------------------------------

TEST_F(PlayerTest, MoveToKeepsThePictureInsideTheWindow) {
    // Half the width is 24, so x stays within 24 and 640 - 24 = 616. Half the height is 30, so y
    // stays within 30 + 10 = 40 and 960 - 30 = 930.
    ASSERT_TRUE(fly(10001, 1)); // 48 x 60
    struct Case {
        eng::Vec2 wanted, expected;
    } cases[] = {
        {{320, 500}, {320, 500}},
        {{320, 2000}, {320, 930}}, // above the top: H - h/2
        {{320, -50}, {320, 40}},   // below the bottom: h/2 + 10
        {{-30, 500}, {24, 500}},
        {{900, 500}, {616, 500}},
        {{24, 40}, {24, 40}},      // the corners themselves are allowed
        {{1e6f, -1e6f}, {616, 40}},
    };
    for (const Case& c : cases) {
        plane->MoveTo(c.wanted);
        EXPECT_EQ(plane->getPosition(), c.expected) << "wanted " << c.wanted.x << ", " << c.wanted.y;
    }
}

TEST_F(PlayerTest, MoveToIsRefusedWhileSheCannotBeSteered) {
    ASSERT_TRUE(fly());
    const eng::Vec2 start = plane->getPosition();
    struct Case {
        const char* name;
        std::function<void()> set, unset;
    } cases[] = {
        {"not controllable", [&] { plane->setIsCanControl(false); }, [&] { plane->setIsCanControl(true); }},
        {"paused", [&] { battle.pause = true; }, [&] { battle.pause = false; }},
        {"dying", [&] { plane->setIsDeadState(true); }, [&] { plane->setIsDeadState(false); }},
        {"dead", [&] { plane->setIsDead(true); }, [&] { plane->setIsDead(false); }},
    };
    // One obstacle is raised at a time and lowered again, so a refused move can be blamed on that
    // one alone. The move after the loop shows that nothing else was holding her.
    for (const Case& c : cases) {
        c.set();
        plane->MoveTo(start + eng::Vec2(50, 50));
        EXPECT_EQ(plane->getPosition(), start) << c.name;
        c.unset();
    }
    plane->MoveTo(start + eng::Vec2(50, 50));
    EXPECT_EQ(plane->getPosition(), start + eng::Vec2(50, 50));
}

// ---- fire ------------------------------------------------------------------------------------

TEST_F(PlayerTest, PeriodThreeLineFiresOnEveryThirdFrameAfterStartFire) {
    // Static because the heroine's record keeps a pointer to it after the lambda has returned. It
    // is a copy, so the shared table row keeps its own period.
    static bullet_data periodThree;
    ASSERT_TRUE(fly(10001, 1, [](PLANE_DATA* hero) {
        ASSERT_EQ(hero->bullets.size(), 1u);
        periodThree = *hero->bullets[0];
        periodThree.speed = 3;
        hero->bullets = {&periodThree};
    }));
    // One line in the record gives one parser, built from the record as the lambda left it.
    ASSERT_EQ(plane->getPatternParsers().size(), 1u);
    ASSERT_NE(plane->getPatternParsers()[0], nullptr);
    plane->StartFire();
    std::vector<int> fired;
    for (int f = 1; f <= 12; ++f) {
        frame();
        fired.push_back(emittersStartedThisFrame(plane));
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
    // Four emitters have started by frame 12, so anything above four must be bullets that they
    // fired.
    EXPECT_GT(plane->getAllBullet().size(), 4u) << "the emitters fire their pattern";
    for (Bullet* b : plane->getAllBullet()) {
        EXPECT_TRUE(b->getIsPlayer());
        EXPECT_EQ(b->getParent(), plane);
    }

    // StopFire and StartFire restart the count.
    plane->StopFire();
    // The last shot fell on frame 12. A counter that ran on through these two idle frames would
    // reach 15 on the first frame after StartFire and fire there, not on the third.
    frame(2);
    plane->StartFire();
    frame(2);
    EXPECT_EQ(emittersStartedThisFrame(plane), 0);
    frame();
    EXPECT_EQ(emittersStartedThisFrame(plane), 1);
}

TEST_F(PlayerTest, FireSetsFollowTheFireType) {
    ASSERT_TRUE(fly(10001, 1));
    const PLANE_DATA* hero = plane->getData();
    const PlaneData* table = hero->table;
    for (int t : {1, 2}) {
        // The power-up rows lie just past the top level: if the top level were 40, fire types 1
        // and 2 would use rows 41 and 42.
        const plane_GrowthData* row = table->getGrowthDataByIDLevel(10001, hero->base.maxLevel + t);
        ASSERT_NE(row, nullptr) << "power-up row " << t;
        const PlayerPlane::FireSet set = plane->getFireSet(PlayerPlane::FIRETYPE(t));
        EXPECT_EQ(set.lines(), row->bulletId.size()) << "fire set " << t;
        plane->setFireType(PlayerPlane::FIRETYPE(t));
        // Bullets of the first set are still in the list when the second fires, so the difference
        // is compared and not the total. No frame runs in between, so no pattern bullets can blur
        // it.
        const size_t before = plane->getAllBullet().size();
        plane->fireSimple();
        EXPECT_EQ(plane->getAllBullet().size() - before, set.lines()) << "one emitter per line of set " << t;
    }
}

// ---- damage formulas -------------------------------------------------------------------------

TEST_F(PlayerTest, LineDamagesFollowAttackPeriodAndPassive) {
    // Passive type 10 raises the normal lines, 11 the first power-up set and 12 the second, so the
    // last three cases touch one formula each.
    struct Case {
        int id, level;
        int passiveType, passiveNum; // 0: the heroine's own passive
    } cases[] = {
        {10001, 1, 0, 0},   {10001, 15, 0, 0}, {10001, 30, 0, 0}, {10003, 40, 0, 0},
        {10002, 20, 10, 25}, {10001, 7, 11, 50}, {10004, 33, 12, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("heroine " + std::to_string(c.id) + " level " + std::to_string(c.level) + " passive type " +
                     std::to_string(c.passiveType));
        // The record points at this object after the lambda returns, so it must outlive the call.
        // It is blanked in each case that uses it, so no field carries over.
        static plane_SkillData passive;
        PlayerPlane* p = fly(c.id, c.level, [&](PLANE_DATA* hero) {
            if (c.passiveType) {
                passive = plane_SkillData();
                passive.type = c.passiveType;
                passive.num = c.passiveNum;
                hero->skill = &passive;
            }
        });
        ASSERT_TRUE(p);
        const PLANE_DATA* hero = p->getData();
        const int bonus10 = PlayerPlane::passiveBonus(hero, 10);
        // Rebuild with a known random stream and draw the same factors in the same order.
        eng::Random::game().seed(99);
        // Each damage takes the next factor from the random stream, so the order of these two
        // calls matters. The checks below draw for the normal lines first, then for set 1, then
        // for set 2; one extra draw would shift all the factors after it.
        p->getBulletDamage();
        p->loadBulletData();
        eng::Random::game().seed(99);
        const std::vector<float>& normal = p->getBulletDamages();
        ASSERT_EQ(normal.size(), hero->bullets.size());
        for (size_t i = 0; i < normal.size(); ++i) {
            const float r = eng::Random::game().floatRange(0.8f, 1.4f);
            // The type 10 bonus is added to the attack as plain points, while types 11 and 12
            // below are percentages.
            EXPECT_FLOAT_EQ(normal[i], float(hero->bullets[i]->speed) * float(hero->attack + bonus10) * r);
        }
        for (int t : {1, 2}) {
            const int bonus = PlayerPlane::passiveBonus(hero, t == 1 ? 11 : 12);
            // The division drops the fraction before the period multiplies: attack 33 with a bonus
            // of 50 gives 33 * 150 / 100 = 49, not 49.5.
            const int attack = hero->attack * (bonus + 100) / 100; // whole numbers
            const PlayerPlane::FireSet set = p->getFireSet(PlayerPlane::FIRETYPE(t));
            ASSERT_GT(set.bullets.size(), 0u);
            for (size_t i = 0; i < set.bullets.size(); ++i) {
                const float r = eng::Random::game().floatRange(0.8f, 1.4f);
                EXPECT_FLOAT_EQ(set.damages[i], float(attack) * float(set.bullets[i]->speed) * r) << "set " << t;
            }
        }
        // The next fly() must get a new plane, so this one has to be destroyed first. The pointer
        // is cleared before frame(), which would otherwise update a plane that has left the scene.
        p->removeFromParent();
        plane = nullptr;
        frame(); // the plane goes with the frame's autorelease pool
        ASSERT_EQ(PlayerPlane::peekInstance(), nullptr);
    }
}

TEST_F(PlayerTest, HitPointsTakeTheLifePassiveAndTheDoubleHpProp) {
    BaseGameData* profile = BaseGameData::getInstance();
    // Two props are granted and one is left at the end. Both settings come before fly() because
    // the plane takes the buff when it is created.
    profile->changePropsNum(30020, 2);
    profile->setisUseDoubleHp(true);
    ASSERT_TRUE(fly(10003, 1)); // passive type 13: +60
    const PLANE_DATA* hero = plane->getData();
    ASSERT_EQ(PlayerPlane::passiveBonus(hero, 13), 60);
    EXPECT_TRUE(plane->getDoubleHpBuff());
    // The passive is added before the doubling: 100 hit points would become (100 + 60) * 2 = 320,
    // not 260.
    EXPECT_EQ(plane->getMaxHp(), (hero->hp + 60) * 2);
    EXPECT_EQ(plane->getHp(), plane->getMaxHp());
    EXPECT_EQ(profile->getdoubleHPNum(), 1) << "one prop used";
    // Her passive is of type 13, so asking for another type gives 0.
    EXPECT_EQ(PlayerPlane::passiveBonus(hero, 10), 0);
}

// ---- damage ----------------------------------------------------------------------------------

TEST_F(PlayerTest, DamageIsSwallowedByShieldSprintInvincibilityOnceShieldAndBatsInThatOrder) {
    // The rows named "before" raise the once shield and three bats as well. If both are untouched
    // after the hit, an earlier protection must have taken it.
    struct Case {
        const char* name;
        bool hudun, sprint, wudi, control, once;
        int bats;
        bool hurts, onceAfter;
        int batsAfter, stopOnceCalls;
    } cases[] = {
        {"nothing up", false, false, false, true, false, 0, true, false, 0, 0},
        {"timed shield", true, false, false, true, false, 0, false, false, 0, 0},
        {"timed shield before the once shield", true, false, false, true, true, 3, false, true, 3, 0},
        {"sprint before the once shield", false, true, false, true, true, 3, false, true, 3, 0},
        {"invincible before the once shield", false, false, true, true, true, 3, false, true, 3, 0},
        {"not controllable", false, false, false, false, true, 3, false, true, 3, 0},
        {"once shield before the bats", false, false, false, true, true, 3, false, false, 3, 1},
        {"a bat", false, false, false, true, false, 3, false, false, 2, 0},
        {"the last bat", false, false, false, true, false, 1, false, false, 0, 0},
    };
    ASSERT_TRUE(fly());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plane->resetPlayerDate(); // full hit points, invincible, once shield
        // The reset leaves her invincible and shielded, so both are taken off again and each case
        // starts bare.
        plane->updateWudi(0);
        plane->stopEffect(PlayerPlane::kEffectOnceHudun);
        // Cleared after the shield was stopped, so stopOnceHudun counts only what the hit causes.
        battle.calls.clear();
        battle.hudun = c.hudun;
        battle.sprint = c.sprint;
        if (c.wudi) plane->showWuDi();
        plane->setIsCanControl(c.control);
        if (c.once) plane->showEffect(PlayerPlane::kEffectOnceHudun);
        if (c.bats) {
            // showBat brings a full swarm, which is then absorbed down to the number the case
            // wants.
            plane->showBat();
            while (int(plane->getBatCount()) > c.bats) plane->batAbsortDamage();
        }
        // Read after the setup, so the comparison covers the one hit and nothing before it.
        const int hp = plane->getHp();
        plane->SubHp(10);
        EXPECT_EQ(plane->getHp(), c.hurts ? hp - 10 : hp);
        EXPECT_EQ(plane->getIsShieldOnce(), c.onceAfter);
        EXPECT_EQ(int(plane->getBatCount()), c.batsAfter);
        EXPECT_EQ(battle.count("stopOnceHudun"), c.stopOnceCalls);
        battle.hudun = battle.sprint = false;
        plane->setIsCanControl(true);
        // Bats left over would swallow the hit of the next case.
        plane->stopBat();
    }
}

TEST_F(PlayerTest, TwoBatsAbsorbTwoHitsAndTheThirdHurts) {
    ASSERT_TRUE(fly());
    plane->showBat();
    ASSERT_EQ(plane->getBatCount(), size_t(PlayerPlane::kBatCount));
    while (plane->getBatCount() > 2) plane->batAbsortDamage();
    const int hp = plane->getHp();
    // Each hit uses up one bat, so the count goes from 2 to 1 to 0 while the hit points stay put.
    plane->SubHp(5);
    plane->SubHp(5);
    EXPECT_EQ(plane->getHp(), hp);
    EXPECT_EQ(plane->getBatCount(), 0u);
    plane->SubHp(5);
    EXPECT_EQ(plane->getHp(), hp - 5);
}

TEST_F(PlayerTest, AHitHurtsWithSoundShakeRedBlinkAndTheHudAndWarnsAtFortyPercent) {
    ASSERT_TRUE(fly(10001, 1));
    const int maxHp = plane->getMaxHp();
    // With a multiple of 5, maxHp * 40 / 100 has no remainder, so the exact 40 % step further down
    // is possible.
    ASSERT_EQ(maxHp % 5, 0);
    // Down to 41 % first: no warning.
    const int to41 = maxHp - (maxHp * 41 + 99) / 100;
    // The 41 % is rounded up so that the HUD value stays above 40. With 105 hit points she keeps
    // (4305 + 99) / 100 = 44, or 41.9 %; rounding down would keep 43, or 40.95 %, which is 40 in
    // whole percent.
    plane->SubHp(to41);
    EXPECT_EQ(sounds(33), 1);
    EXPECT_EQ(sounds(27), 0);
    ASSERT_EQ(battle.hpPercents.size(), 1u);
    EXPECT_GT(battle.hpPercents.back(), 40);
    ASSERT_EQ(battle.shakes.size(), 1u);
    EXPECT_EQ(battle.shakes[0], std::make_pair(0.5f, 20.0f));
    eng::Node* overlay = plane->getHitOverlay();
    ASSERT_NE(overlay, nullptr) << "game/jizhong.png";
    EXPECT_NE(overlay->getActionByTag(PlayerPlane::kHitBlinkActionTag), nullptr);
    // 90 frames, or 1.5 s, give the blink time to finish.
    frame(kFramesPerSecond * 3 / 2);
    EXPECT_FALSE(overlay->isVisible()) << "the blink ends hidden";
    // Exactly 40 %.
    plane->SubHp(plane->getHp() - maxHp * 40 / 100);
    EXPECT_EQ(battle.hpPercents.back(), 40);
    // Sound 27 was silent above 40 and plays at exactly 40, so the limit itself belongs to the
    // warning range.
    EXPECT_EQ(sounds(27), 1);
    // Healing stops at the maximum and tells the HUD.
    plane->addPlayerHP(float(maxHp));
    // Healing a full bar on top of 40 % would give 140 %, so this shows the cap.
    EXPECT_EQ(plane->getHp(), maxHp);
    EXPECT_EQ(battle.hpPercents.back(), 100);
}

// ---- death and revive ------------------------------------------------------------------------

TEST_F(PlayerTest, DeathEndsInGameOverOnceAndContinueRevivesInvincibleWithTheOnceShield) {
    ASSERT_TRUE(fly());
    BaseGameData* profile = BaseGameData::getInstance();
    const int deaths = profile->getDeadNum();
    // Fire, bats and the wood laser are all running, so that death has something to stop.
    plane->StartFire();
    plane->showBat();
    plane->showMu();
    plane->BlowUp();
    EXPECT_TRUE(plane->getIsDead());
    EXPECT_TRUE(plane->getIsDeadState());
    EXPECT_FALSE(plane->getIsCanControl());
    EXPECT_FALSE(plane->getPlaneTexture()->isVisible());
    EXPECT_EQ(plane->getBatCount(), 0u);
    EXPECT_EQ(plane->getWoodLaserLimit(), 0);
    EXPECT_EQ(profile->getDeadNum(), deaths + 1);
    EXPECT_EQ(sounds(37), 1);
    EXPECT_EQ(battle.count("showPet(false)"), 1);
    EXPECT_EQ(battle.count("setSpeedNormal"), 1);
    plane->BlowUp(); // already dead: only the map speed again
    EXPECT_EQ(profile->getDeadNum(), deaths + 1);
    EXPECT_EQ(battle.count("setSpeedNormal"), 2);
    // playerDead arrives some frames after BlowUp. The limit of 10 s makes a call that does not
    // come fail the test and not hang it.
    for (int f = 0; f < 10 * kFramesPerSecond && battle.count("playerDead") == 0; ++f) frame();
    EXPECT_EQ(battle.count("playerDead"), 1);
    EXPECT_FALSE(plane->getIsFire());
    // Bullets in flight may still leave the list, so the count may fall but must not grow.
    const size_t bullets = plane->getAllBullet().size();
    frame(30);
    EXPECT_LE(plane->getAllBullet().size(), bullets) << "a dead plane does not fire";
    plane->MoveTo(eng::Vec2(100, 100));
    EXPECT_NE(plane->getPosition(), eng::Vec2(100, 100));

    plane->ContinueGame();
    EXPECT_FALSE(plane->getIsDead());
    EXPECT_FALSE(plane->getIsDeadState());
    EXPECT_TRUE(plane->getIsCanControl());
    EXPECT_TRUE(plane->getIsFire());
    EXPECT_EQ(plane->getHp(), plane->getMaxHp());
    EXPECT_TRUE(plane->getIsWudi());
    EXPECT_TRUE(plane->getIsShieldOnce());
    EXPECT_EQ(battle.count("startOnceHudun"), 1);
    EXPECT_EQ(battle.count("showPet(true)"), 1);
    EXPECT_EQ(battle.hpPercents.back(), 100);
    // The protections come off in order: invincibility takes this hit, the once shield takes the
    // next one, and only the third costs hit points.
    plane->SubHp(10);
    EXPECT_EQ(plane->getHp(), plane->getMaxHp()) << "invincible";
    // Invincibility is over after 3 s; the two extra frames leave room for rounding in the summed
    // 1/60 steps.
    frame(3 * kFramesPerSecond + 2);
    EXPECT_FALSE(plane->getIsWudi());
    EXPECT_TRUE(plane->getPlaneTexture()->isVisible());
    plane->SubHp(10);
    EXPECT_EQ(plane->getHp(), plane->getMaxHp()) << "the once shield";
    EXPECT_FALSE(plane->getIsShieldOnce());
    plane->SubHp(10);
    EXPECT_EQ(plane->getHp(), plane->getMaxHp() - 10);
}

TEST_F(PlayerTest, ContinueWithAnotherCurrentHeroineFliesHer) {
    ASSERT_TRUE(fly(10001, 1));
    // The hit equals all her hit points, so she dies through SubHp and not through a direct
    // BlowUp. The 5 s that follow let the death play out before the game continues.
    plane->SubHp(plane->getMaxHp());
    frame(5 * kFramesPerSecond);
    PLANE_DATA* other = PLANE_DATA::creatPlaneDataByid(10002, 5);
    ASSERT_NE(other, nullptr);
    BaseGameData::getInstance()->addPlane(other);
    BaseGameData::getInstance()->setCurPlane(other);
    plane->ContinueGame();
    // The same plane object is refitted: it keeps its place on the screen but takes its record,
    // hit points, size and fire lines from the new heroine.
    EXPECT_EQ(plane->getData(), other);
    EXPECT_EQ(plane->getPosition(), eng::Vec2(320, 200));
    EXPECT_EQ(plane->getMaxHp(), other->hp + PlayerPlane::passiveBonus(other, 13));
    EXPECT_EQ(plane->getWidth(), float(other->base.width));
    EXPECT_EQ(plane->getPatternParsers().size(), other->bulletlines.size());
    EXPECT_FALSE(plane->getIsDead());
}

// ---- element shots ---------------------------------------------------------------------------

TEST_F(PlayerTest, ElementShots) {
    ASSERT_TRUE(fly());
    auto* left = LaserPet::create();
    scene->addChild(left);
    left->setPosition(eng::Vec2(250, 180));
    // The battle must know the partner before showMu, which asks it who joins the laser.
    battle.left = left;

    // Water: one pattern bullet of element 1.
    plane->showShui();
    // No frame has run yet, so the list holds the water bullet alone and nothing from its pattern.
    ASSERT_EQ(plane->getAllBullet().size(), 1u);
    Bullet* water = plane->getAllBullet()[0];
    EXPECT_EQ(water->getDamage(), 50000);
    EXPECT_EQ(water->getAttribute(), 1);
    EXPECT_TRUE(water->getIsPlayer());
    EXPECT_NE(water->getCommand(), nullptr);
    // Emptied so that the three missiles below are the whole list.
    plane->clearBullet();

    // Fire: three missiles that blast halfway up the screen.
    plane->showHuo();
    EXPECT_EQ(sounds(36), 1);
    ASSERT_EQ(plane->getAllBullet().size(), 3u);
    // The missiles start at her x of 320 and 120 to either side, 20 below her y of 200.
    const float xs[] = {200, 320, 440};
    for (size_t i = 0; i < 3; ++i) {
        Bullet* m = plane->getAllBullet()[i];
        EXPECT_EQ(m->getDamage(), 200000);
        EXPECT_EQ(m->getAttribute(), 2);
        // The missiles hit nothing on their way; the damage comes from the sweep that each one
        // makes when it blasts.
        EXPECT_FALSE(m->getIsCanCollision());
        EXPECT_EQ(m->getScale(), 2);
        EXPECT_EQ(m->getPosition(), eng::Vec2(xs[i], 180));
    }
    // 65 frames are a little over a second, enough for all three missiles to blast and leave the
    // list.
    frame(kFramesPerSecond + 5);
    EXPECT_EQ(plane->getAllBullet().size(), 0u);
    ASSERT_EQ(battle.enemySweeps.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(battle.sweepKinds[i], 2);
        EXPECT_EQ(battle.sweepDamages[i], 200000);
        EXPECT_EQ(battle.enemySweeps[i].size.width, 350);
    }
    // The sweeps of the fire shot must go, or the laser count below would be 123 and not 120.
    battle.enemySweeps.clear();
    battle.sweepKinds.clear();

    // Wood: 60 ticks of 0.05 s for the heroine and the partner, then it closes.
    plane->showMu();
    EXPECT_EQ(plane->getWoodLaserLimit(), 60);
    EXPECT_EQ(left->shown, 1);
    // 60 ticks of 0.05 s are 3 s, or 180 frames; ten more let the laser close.
    frame(3 * kFramesPerSecond + 10);
    EXPECT_EQ(plane->getWoodLaserLimit(), 0);
    EXPECT_EQ(left->closed, 1);
    EXPECT_EQ(battle.enemySweeps.size(), 120u) << "60 ticks, heroine and partner";
    // The wood laser leaves enemy bullets alone, unlike the laser skill tested further down.
    EXPECT_EQ(battle.bulletSweeps, 0);
    for (const eng::Rect& r : battle.enemySweeps) EXPECT_EQ(r.size.width, 60);
}

// ---- active skills ---------------------------------------------------------------------------

TEST_F(PlayerTest, InstantSkillsCallTheBattle) {
    struct Case {
        int skill;
        bool enemyLayer;
        const char* call;
        int shakes;
    } cases[] = {
        {70005, true, "clearAllEnemy2", 0},
        {70007, true, "FrozenTime", 0},
        {70004, true, "showLollipop", 1},
        {70004, false, nullptr, 0}, // nothing without an enemy layer
        {71001, true, nullptr, 0},  // not an active skill
    };
    ASSERT_TRUE(fly());
    PLANE_DATA* hero = plane->getData();
    const PlaneData* table = hero->table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        battle.calls.clear();
        battle.shakes.clear();
        battle.enemyLayer = c.enemyLayer;
        // The record changes while the plane is flying, so useSkill has to read skill1 at the time
        // of the call.
        hero->skill1 = table->getSkillDataByID(c.skill);
        ASSERT_NE(hero->skill1, nullptr);
        plane->useSkill();
        int total = 0;
        // The sum over all recorded calls shows that the skill made the expected call and no
        // other.
        for (const auto& kv : battle.calls) total += kv.second;
        EXPECT_EQ(total, c.call ? 1 : 0);
        if (c.call) {
            EXPECT_EQ(battle.count(c.call), 1);
        }
        EXPECT_EQ(int(battle.shakes.size()), c.shakes);
    }
    // frozenSeconds is not cleared between cases, so it still holds the value from skill 70007.
    EXPECT_EQ(battle.frozenSeconds, 6);
}

TEST_F(PlayerTest, BatsCircleForTwentySecondsAndLeave) {
    ASSERT_TRUE(fly(10003, 1)); // her skill is the bats
    ASSERT_EQ(plane->getData()->skill1->id, 70006);
    plane->useSkill();
    EXPECT_EQ(plane->getBatCount(), size_t(PlayerPlane::kBatCount));
    EXPECT_EQ(battle.icons, std::vector<int>{20});
    ASSERT_EQ(battle.shakes.size(), 1u);
    EXPECT_EQ(battle.shakes[0], std::make_pair(1.5f, 10.0f));
    frame(10);
    // Circling at radius 150 around the picture's origin.
    for (eng::Node* bat : plane->getPlaneTexture()->getChildren()) {
        // The picture has other children too. Those with z-order 100 and no tag are taken for
        // bats, and the rest are skipped.
        if (bat->getLocalZOrder() != 100 || bat->getTag() != eng::Node::INVALID_TAG) continue;
        EXPECT_NEAR(std::hypot(bat->getPosition().x, bat->getPosition().y), 150, 0.5);
    }
    // Together with the 10 frames before, this makes 10 + 1160 = 1170 frames, or 19.5 s. The next
    // 60 frames pass the 20 s mark.
    frame(19 * kFramesPerSecond - 10 + 30);
    EXPECT_EQ(plane->getBatCount(), size_t(PlayerPlane::kBatCount)) << "still there at 19.5 s";
    frame(kFramesPerSecond);
    EXPECT_EQ(plane->getBatCount(), 0u) << "gone at 20.5 s";
    EXPECT_EQ(plane->getBatTimeLeft(), 0);
    // Using the skill again replaces the swarm.
    plane->showBat();
    // A second call while the first swarm is circling must not add to it: the count stays
    // kBatCount and does not double.
    plane->showBat();
    EXPECT_EQ(plane->getBatCount(), size_t(PlayerPlane::kBatCount));
}

TEST_F(PlayerTest, LaserSkillSweepsForOneHundredTicksAndRestarts) {
    ASSERT_TRUE(fly());
    plane->getData()->skill1 = plane->getData()->table->getSkillDataByID(70008);
    plane->useSkill();
    EXPECT_EQ(plane->getSkillLaserLimit(), 100);
    frame(30); // 10 ticks
    // Kept to be compared with the number of sweeps at the restart. The lower bound of 5 is loose,
    // so the test does not hang on the exact frame of a tick.
    const int ticks = plane->getSkillLaserTicks();
    EXPECT_GT(ticks, 5);
    plane->showLaser(); // restart while it runs
    EXPECT_EQ(plane->getSkillLaserTicks(), 0);
    EXPECT_EQ(plane->getSkillLaserLimit(), 100);
    int frames = 0;
    // The limit of 3600 frames ends the loop even if the laser should not stop, and the check
    // after it then fails.
    while (plane->getSkillLaserLimit() > 0 && frames < 60 * kFramesPerSecond) {
        frame();
        ++frames;
    }
    EXPECT_EQ(plane->getSkillLaserLimit(), 0);
    EXPECT_EQ(plane->getPlaneTexture()->getChildByTag(PlayerPlane::kCannonTag), nullptr);
    // Every start (the skill, the restart, and the cannon's last frame when it has one) shows the
    // 5 s icon and runs 100 ticks from 0.
    ASSERT_GE(battle.sweepsAtLaserIcon.size(), 2u);
    // Entry 0 belongs to the first start and entry 1 to the restart. The sweeps made by then equal
    // the ticks read before it, so one tick makes one sweep.
    EXPECT_EQ(battle.sweepsAtLaserIcon[1], size_t(ticks)) << "the first run was cut short";
    EXPECT_EQ(battle.enemySweeps.size() - battle.sweepsAtLaserIcon.back(), 100u) << "the last run is whole";
    // Every enemy sweep comes with a bullet sweep, so this laser clears shots as well.
    EXPECT_EQ(battle.bulletSweeps, int(battle.enemySweeps.size()));
    for (const eng::Rect& r : battle.enemySweeps) EXPECT_EQ(r.size.width, 170);
    for (int s : battle.icons) EXPECT_EQ(s, 5);
}

// ---- effects ---------------------------------------------------------------------------------

TEST_F(PlayerTest, StatusEffectsAndSizes) {
    ASSERT_TRUE(fly());
    // Missing layouts are skipped; the one-hit shield is armed either way.
    for (int id = 1110; id <= 1117; ++id) plane->showEffect(id);
    EXPECT_TRUE(plane->getIsShieldOnce());
    plane->showEffect(4242); // not an effect
    plane->stopEffect(PlayerPlane::kEffectOnceHudun);
    EXPECT_FALSE(plane->getIsShieldOnce());
    plane->stopSprint();
    EXPECT_EQ(plane->getPlaneTexture()->getChildByTag(PlayerPlane::kEffectSprint), nullptr);

    const PLANE_DATA* hero = plane->getData();
    // Growing sets both widths to a fixed 500 but derives both heights from the real height: 40
    // would become 190. Shrinking must bring back four separate values from the record.
    plane->changeSize(true);
    EXPECT_EQ(plane->getWidth(), 500);
    EXPECT_EQ(plane->getRealWidth(), 500);
    EXPECT_EQ(plane->getRealHeight(), hero->base.realheight + 150);
    EXPECT_EQ(plane->getHeight(), hero->base.realheight + 150);
    plane->changeSize(false);
    EXPECT_EQ(plane->getWidth(), hero->base.width);
    EXPECT_EQ(plane->getHeight(), hero->base.height);
    EXPECT_EQ(plane->getRealWidth(), hero->base.realwidth);
    EXPECT_EQ(plane->getRealHeight(), hero->base.realheight);

    // The graze text pops up and goes.
    auto texts = [&] {
        int n = 0;
        // The graze text is recognised by its z-order of 1000; the comparison adds 1 for a match
        // and 0 otherwise.
        for (eng::Node* c : plane->getPlaneTexture()->getChildren()) n += c->getLocalZOrder() == 1000;
        return n;
    };
    plane->wipeBullet();
    ASSERT_EQ(texts(), 1) << "UI/shuzi1.png";
    frame(kFramesPerSecond);
    EXPECT_EQ(texts(), 0);
}

TEST_F(PlayerTest, AtMostThreeHitSparksAtOnce) {
    // Without this layout no spark could appear, so its absence is reported here and not as a
    // wrong count below.
    ASSERT_NE(eng::CSLoader::createNode("csb/xiaoxingxing.csb"), nullptr) << "the spark layout is missing";
    ASSERT_TRUE(fly());
    // The fourth call finds three sparks alive and is dropped; it neither queues nor replaces one.
    for (int i = 0; i < 4; ++i) plane->ShowKickEffect(0, eng::Vec2(-100, -100));
    EXPECT_EQ(plane->getKickEffectCount(), PlayerPlane::kMaxKickEffects);
    for (int f = 0; f < 10 * kFramesPerSecond && plane->getKickEffectCount() > 0; ++f) frame();
    EXPECT_EQ(plane->getKickEffectCount(), 0);
    // Finished sparks free their places, so after the count has fallen to 0 a new one is accepted.
    plane->ShowKickEffect(2, eng::Vec2(330, 210));
    EXPECT_EQ(plane->getKickEffectCount(), 1);
}

} // namespace playertest
