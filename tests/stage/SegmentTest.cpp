// The boss announcement, entrance, timer, stars and scoring; the reward, meteor and obstacle
// segments; the fire rain lanes.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "StageHarness.h"
#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "battle/MapLayer.h"
#include "data/EnemyData.h"
#include "data/MissionData.h"
#include "engine/tilemap/TMXTiledMap.h"

namespace stagetest {
namespace {

constexpr int kLark = 41101;
constexpr int kBoss = 42001;
constexpr int kRock = 40090;

StageObject boss(float distance) { return script(320, distance, kBoss, {{"isBoss", 1}, {"line", 99}}); }

bool hasEvent(const std::vector<std::string>& events, const std::string& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
}

// Shared steps for boss fights. The scheduled kBossTimeKey marks the start of the fight, and both
// waits are capped at 900 frames, 15 s, so a boss that never arrives or never leaves fails the
// test instead of hanging it.
class BossTest : public StageTest {
protected:
    // Steps until the boss is in the list and has opened fire (its timer runs).
    EnemyPlane* waitForBossFire() {
        for (int i = 0; i < 900 && !(layer() && layer()->isScheduled(EnemyLayer::kBossTimeKey)); ++i) step(1);
        auto b = enemiesWithId(kBoss);
        // Without a layer enemiesWithId returns an empty list, so the size check fails before
        // layer() is dereferenced.
        return b.size() == 1 && layer()->isScheduled(EnemyLayer::kBossTimeKey) ? b[0] : nullptr;
    }
    // Kills the boss and steps until its long explosion is over and the layer has taken it.
    bool killBoss(EnemyPlane* b) {
        b->SubHp(b->getHp());
        for (int i = 0; i < 900 && layer() && !enemiesWithId(kBoss).empty(); ++i) step(1);
        // A missing layer counts as success too, because the kill can end the segment and take the
        // layer with it.
        return !layer() || enemiesWithId(kBoss).empty();
    }
};

TEST_F(BossTest, TheBossIsAnnouncedPastElevenThousandEntersAndItsTimerRuns) {
    // Only the lark goes into the pending records; the boss is held apart and waits for its own
    // announcement.
    writeScript(stageScriptName(), EnemyLayer::NORMAL, {script(600, 100000, kLark), boss(11000)});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    ASSERT_TRUE(layer()->getHasBoss());
    EXPECT_EQ(layer()->getPendingScripts().size(), 1u) << "the boss is not a pending record";
    // The limit is exclusive: at 11000 nothing may happen yet, and 11001 sets off both the flag
    // and the warning sound.
    holdDistance(11000);
    step(1);
    EXPECT_FALSE(layer()->getIsBossComing());
    EXPECT_FALSE(playedEffect(2));
    holdDistance(11001);
    step(1);
    EXPECT_TRUE(layer()->getIsBossComing());
    EXPECT_TRUE(playedEffect(2));
    EnemyPlane* b = waitForBossFire();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->getIsBoss());
    EXPECT_FLOAT_EQ(b->getMissionRank(), float(layer()->getRank()));
    EXPECT_NEAR(b->getPosition().y, 700, 1) << "the entrance ends at (320, 700)";
    // Sixty-one frames are one second and a frame of slack, so the timer has ticked once: fight
    // time 1, countdown 180 - 1 = 179.
    step(61);
    EXPECT_FLOAT_EQ(layer()->getKillBossTime(), 1);
    EXPECT_EQ(layer()->getBossCountDown(), 179);
    EXPECT_EQ(layer()->getBossStar(), 3);
    const int kills = battle->getAllKillNum();
    ASSERT_TRUE(killBoss(b));
    ASSERT_NE(layer(), nullptr);
    EXPECT_TRUE(layer()->getIsStageFinished());
    EXPECT_EQ(battle->getAllKillNum(), kills + 1);
    EXPECT_TRUE(hasEvent(analytics->events, "levelComplete|" + GameLayer::curMissionData->name));
    EXPECT_FALSE(layer()->isScheduled(EnemyLayer::kBossTimeKey)) << "the explosion stops the timer";
}

TEST_F(BossTest, EndlessBossStarsFollowTheFightTimeAndRaiseTheScore) {
    // Seconds fought before the kill -> stars, score factor (percent).
    const struct {
        int seconds, stars, factor;
    } cases[] = {{15, 3, 150}, {16, 2, 120}, {30, 2, 120}, {31, 1, 100}};
    for (const auto& c : cases) {
        writeScript(endlessScriptName(), EnemyLayer::BOSS_ONLY, {boss(600)});
        ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
        ASSERT_TRUE(runEntrance());
        // In a BOSS_ONLY segment the announcement comes past 500, although the boss record itself
        // lies at 600.
        holdDistance(500);
        step(1);
        EXPECT_FALSE(layer()->getIsBossComing()) << "announced only past 500";
        holdDistance(501);
        EnemyPlane* b = waitForBossFire();
        ASSERT_NE(b, nullptr);
        while (layer()->getKillBossTime() < float(c.seconds)) layer()->updateBossTime(1);
        // The loop above ticks the timer by hand, one second a call, so a fight of 31 s costs no
        // frames and nothing else in the battle moves meanwhile.
        EXPECT_EQ(layer()->getBossStar(), c.stars) << c.seconds << " s";
        // The bonus is applied and cut to an int first, then the star factor is applied and cut
        // again. With a base of 55 and factor 150 that gives 8250 / 100 = 82. The base is read
        // before the kill, while the boss still exists.
        const int base = b->getenemyData()->score * (GameLayer::passiveBonus(14) + 100) / 100;
        const int killScore = battle->getKillscore();
        EnemyLayer* l = layer();
        ASSERT_TRUE(killBoss(b));
        EXPECT_EQ(battle->getKillscore() - killScore, base * c.factor / 100) << c.seconds << " s";
        // An endless battle may have moved on to another layer by now, so the star reset is
        // checked only if the old one is still in place.
        if (layer() == l) {
            EXPECT_EQ(layer()->getBossStar(), 0);
        }
    }
}

TEST_F(BossTest, TheCountdownPastZeroKillsTheHeroineAndAReviveRestartsIt) {
    writeScript(stageScriptName(), EnemyLayer::BOSS_ONLY, {boss(600)});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    holdDistance(501);
    ASSERT_NE(waitForBossFire(), nullptr);
    PlayerPlane* plane = PlayerPlane::peekInstance();
    ASSERT_NE(plane, nullptr);
    while (layer()->getBossCountDown() > 0) layer()->updateBossTime(1);
    // From here on no frame runs, so step() can't refill the heroine's hp, and what the checks
    // below see is the timer's doing alone.
    layer()->resetBossCountDown();
    EXPECT_EQ(layer()->getBossCountDown(), 180) << "a countdown at 0 restarts";
    while (layer()->getBossCountDown() > 0) layer()->updateBossTime(1);
    EXPECT_FALSE(plane->getIsDeadState() || plane->getIsDead()) << "0 is not past the end";
    EXPECT_EQ(plane->getHp(), plane->getMaxHp());
    // This tick takes the countdown from 0 to below it, and that is what kills.
    layer()->updateBossTime(1);
    EXPECT_TRUE(plane->getIsDeadState() || plane->getIsDead());
}

TEST_F(StageTest, ARewardSegmentLaysOutItsItemsAndEndsWhenTheLastIsOut) {
    // The placements lie at 100, 300 and 310, and each falls due 20 ahead of its distance. The
    // third has an id that no item carries.
    writeScript(stageScriptName(), EnemyLayer::REWARD,
                {{100, 100, {{"id", Item::STAR}}}, {200, 300, {{"id", Item::STAR5}}}, {300, 310, {{"id", 99999}}}});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    EXPECT_FALSE(layer()->getIsCanFire());
    ASSERT_TRUE(runEntrance());
    EXPECT_FALSE(PlayerPlane::peekInstance()->getIsFire());
    // 80 + 20 = 100 reaches the first placement exactly, and the one at 300 stays far off.
    holdDistance(80);
    step(1);
    ASSERT_EQ(itemCount(), 1);
    Item* star = layer()->getAllItem()[0];
    const float speed = battle->getMap_Layer() ? star->getFallSpeed() : 0;
    EXPECT_TRUE(star->getIsFalling());
    EXPECT_GT(speed, 0);
    EXPECT_FLOAT_EQ(star->getPosition().x, 100);
    EXPECT_FLOAT_EQ(star->getPosition().y, 980 - speed) << "spawned at 980, then one frame of falling";
    EXPECT_FALSE(layer()->getIsStageFinished());
    // 290 + 20 = 310 makes both remaining placements due in one frame. The unknown id yields no
    // item but still counts as laid out, so the segment can end.
    holdDistance(290);
    step(1);
    EXPECT_EQ(itemCount(Item::STAR5), 1);
    EXPECT_TRUE(layer()->getIsStageFinished()) << "the unknown item was the last placement";
    EXPECT_TRUE(hasEvent(analytics->events, "levelComplete|" + GameLayer::curMissionData->name));
}

TEST_F(StageTest, AMeteorSegmentRainsFireFromPastAThousandUntilTheBossComes) {
    writeScript(stageScriptName(), EnemyLayer::METEOR, {script(600, 100000, kLark), boss(11000)});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    // The rain starts strictly past 1000, so 1000 itself must leave it off.
    holdDistance(1000);
    step(1);
    EXPECT_FALSE(layer()->getIsFireRainRunning());
    holdDistance(1001);
    step(1);
    EXPECT_TRUE(layer()->getIsFireRainRunning());
    // Looks the warnings up afresh on each call, because they come and go as children of the layer
    // while frames run.
    auto warnings = [this] {
        std::vector<eng::Node*> out;
        for (eng::Node* c : layer()->getChildren())
            if (c->getName() == EnemyLayer::kRainWarningName) out.push_back(c);
        return out;
    };
    // Stops 10 frames short of the 480 that make 8 s; the loop after it allows 20 more, so the
    // first rain has to fall within about 10 frames of its time.
    step(8 * 60 - 10);
    EXPECT_TRUE(warnings().empty()) << "the first rain falls 8 s after the start";
    for (int i = 0; i < 20 && warnings().empty(); ++i) step(1);
    auto shown = warnings();
    ASSERT_GE(shown.size(), 2u);
    ASSERT_LE(shown.size(), 4u);
    // A multiset keeps duplicates, so a count of exactly 1 below proves both that the meteor's
    // lane was warned and that it was warned only once.
    std::multiset<float> lanes;
    for (eng::Node* w : shown) {
        lanes.insert(w->getPosition().x);
        EXPECT_FLOAT_EQ(w->getPosition().y, 480);
    }
    // A warning turns into its meteor when it goes, so the meteors are counted only after the last
    // warning has left.
    for (int i = 0; i < 600 && !warnings().empty(); ++i) step(1);
    auto meteors = enemiesWithId(EnemyLayer::kMeteorId);
    ASSERT_EQ(meteors.size(), shown.size()) << "each warning leaves one meteor";
    const float rank = float(layer()->getRank());
    for (EnemyPlane* m : meteors) {
        EXPECT_EQ(lanes.count(m->getPosition().x), 1u) << "meteors fall in the warned lanes";
        EXPECT_FALSE(m->getIsCollision());
        // Speed is drawn from a range of 500 that moves up by 100 for each rank; at rank 2 it
        // would be 1200 to 1700.
        EXPECT_GE(m->getSpeed(), int(1000 + rank * 100));
        EXPECT_LE(m->getSpeed(), int(1500 + rank * 100));
    }
    holdDistance(11001);
    step(1);
    EXPECT_TRUE(layer()->getIsBossComing());
    EXPECT_FALSE(layer()->getIsFireRainRunning()) << "the boss stops the rain";
}

TEST_F(StageTest, TheFireRainPicksTwoToFourDistinctLanesOfSix) {
    writeScript(stageScriptName(), EnemyLayer::METEOR, {script(600, 100000, kLark)});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    step(1);
    std::set<eng::Node*> known;
    std::set<float> allLanes;
    std::set<size_t> counts;
    for (int round = 0; round < 60; ++round) {
        // Called directly, with no frames between rounds, so neither the 8 s wait nor the distance
        // plays a part, and the warnings of earlier rounds are still children of the layer.
        layer()->fireRainGO();
        std::set<float> lanes;
        size_t fresh = 0;
        for (eng::Node* c : layer()->getChildren()) {
            // known holds the warnings of all rounds so far; a failed insert means an old one,
            // which must not count towards this round.
            if (c->getName() != EnemyLayer::kRainWarningName || !known.insert(c).second) continue;
            ++fresh;
            const float x = c->getPosition().x;
            lanes.insert(x);
            // Lanes are 110 apart from x = 45, so x = 265 is lane (265 - 45) / 110 = 2, and lane 5
            // lies at 595.
            const float lane = (x - 45) / 110;
            EXPECT_FLOAT_EQ(lane, std::round(lane));
            EXPECT_GE(lane, 0);
            EXPECT_LE(lane, 5);
        }
        EXPECT_EQ(lanes.size(), fresh) << "round " << round << ": no lane twice";
        counts.insert(fresh);
        allLanes.insert(lanes.begin(), lanes.end());
    }
    EXPECT_EQ(counts, (std::set<size_t>{2, 3, 4}));
    EXPECT_EQ(allLanes.size(), 6u);
}

TEST_F(StageTest, AnObstacleSegmentScrollsItsMapWithItsObstaclesAndEndsAtItsTop) {
    // Five rows of 64 make a map 320 high; the expected end position further down is worked out
    // from this.
    const int rows = 5;
    // Fills the first column with tile 1 and leaves the rest empty. A comma follows each cell but
    // the very last.
    std::string csv;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 10; ++c) csv += std::string(c == 0 ? "1" : "0") + (r == rows - 1 && c == 9 ? "" : ",");
    // In an obstacle segment type 0 marks an item and type 1 an enemy, which is why one record
    // ends up in the pending items and the other in the pending scripts.
    writeScript(stageScriptName(), EnemyLayer::OBSTACLE,
                {{100, 200, {{"type", 0}, {"id", Item::STAR}}},
                 {600, 100, {{"type", 1}, {"enemyid", kRock}, {"isMatrix", 0}, {"speed", 0}, {"isBoss", 0},
                             {"line", 1}, {"direction", 1}, {"linedelta", 40}, {"time", 1}, {"delaytime", 0}}}},
                rows, csv);
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    EnemyLayer* l = layer();
    ASSERT_EQ(l->getStageType(), EnemyLayer::OBSTACLE);
    EXPECT_FALSE(l->getIsCanFire());
    eng::TMXTiledMap* map = l->getObstacleMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getParent(), l);
    EXPECT_EQ(map->getLocalZOrder(), EnemyLayer::kObstacleMapZ);
    ASSERT_NE(map->getLayer("obstacle"), nullptr);
    EXPECT_EQ(l->getPendingItems().size(), 1u);
    EXPECT_EQ(l->getPendingScripts().size(), 1u);
    step(1);
    EXPECT_FLOAT_EQ(map->getPositionY(), 960) << "the map waits for the flight";
    ASSERT_TRUE(runEntrance());
    const float speed = battle->getMap_Layer()->getMapSpeed();
    EXPECT_FLOAT_EQ(speed, 2);
    // Taken after the entrance, since the map may already have moved by then. Ten frames at speed
    // 2 must lower it by 20.
    float y = map->getPositionY();
    step(10);
    EXPECT_FLOAT_EQ(map->getPositionY(), y - 10 * speed);
    for (int i = 0; i < 200 && enemiesWithId(kRock).empty(); ++i) step(1);
    auto rocks = enemiesWithId(kRock);
    ASSERT_EQ(rocks.size(), 1u);
    EXPECT_TRUE(rocks[0]->getIsDrop());
    // The record's own speed is 0, so the rock has to take its speed from the map for the two to
    // stay together.
    EXPECT_EQ(rocks[0]->getSpeed(), int(speed));
    EXPECT_FLOAT_EQ(rocks[0]->getMissionRank(), float(l->getRank()));
    for (int i = 0; i < 200 && itemCount(Item::STAR) == 0; ++i) step(1);
    ASSERT_EQ(itemCount(Item::STAR), 1);
    // Obstacles and items ride with the map.
    EXPECT_NEAR(layer()->getAllItem()[0]->getPosition().y, map->getPositionY() + 200, speed + 0.01f);
    for (int i = 0; i < 900 && layer() == l && !l->getIsStageFinished(); ++i) step(1);
    ASSERT_EQ(layer(), l);
    EXPECT_TRUE(l->getIsStageFinished());
    // The segment ends once the map is below -320 + 240 = -80, and in the first such frame, so no
    // more than one step of 2 beyond it. From 960 that is about 520 frames, well within the 900
    // allowed.
    EXPECT_LT(map->getPositionY(), -float(rows * 64) + 240);
    EXPECT_GE(map->getPositionY(), -float(rows * 64) + 240 - speed);
}

} // namespace
} // namespace stagetest
