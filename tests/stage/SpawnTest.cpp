// The spawn clock, file order, the random enemy's draw and the five formations.
#include <algorithm>
#include <cmath>

#include "StageHarness.h"
#include "actors/EnemyPlane.h"
#include "data/EnemyData.h"
#include "engine/core/Director.h"

namespace stagetest {
namespace {

constexpr int kLark = 41101; // small enemy, hit box 64 x 64

TEST_F(StageTest, ARecordSpawnsTwentyAheadOfItsDistanceJustAboveTheScreen) {
    // Distance set before a frame -> whether the record at 500 has spawned, and at which y.
    const struct {
        float distance;
        bool spawned;
        float y;
    } cases[] = {{479, false, 0}, {480, true, 980}, {600, true, 860}};
    for (const auto& c : cases) {
        // The script has to be on disk before startBattle, which builds the stage from it, so each
        // case writes it anew.
        writeScript(stageScriptName(), EnemyLayer::NORMAL,
                    {script(200, 500, kLark), script(320, 100000, kLark)}); // the far one keeps it open
        ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
        ASSERT_TRUE(runEntrance());
        holdDistance(c.distance);
        step(1);
        auto planes = enemiesWithId(kLark);
        ASSERT_EQ(planes.size(), c.spawned ? 1u : 0u) << "distance " << c.distance;
        if (!c.spawned) continue;
        EXPECT_FLOAT_EQ(planes[0]->getPosition().x, 200) << "distance " << c.distance;
        EXPECT_FLOAT_EQ(planes[0]->getPosition().y, c.y) << "distance " << c.distance;
        EXPECT_EQ(planes[0]->getParent(), layer());
        EXPECT_EQ(planes[0]->getLocalZOrder(), EnemyLayer::kActorZ);
        EXPECT_FLOAT_EQ(planes[0]->getMissionRank(), float(layer()->getRank()));
        // Only the far record is left: a spawned one must leave the list, or it would spawn again
        // in the next frame.
        EXPECT_EQ(layer()->getPendingScripts().size(), 1u);
    }
}

TEST_F(StageTest, RecordsDueInTheSameFrameSpawnInFileOrder) {
    // At 600 the reach is 620, so the records at 590, 450 and 520 are due and the one at 700 is
    // not. Their distances are out of order on purpose, which tells file order (x 100, 300, 400)
    // from order by distance.
    writeScript(stageScriptName(), EnemyLayer::NORMAL,
                {script(100, 590, kLark), script(200, 700, kLark), script(300, 450, kLark),
                 script(400, 520, kLark)});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    holdDistance(600);
    step(1);
    auto planes = enemies();
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_FLOAT_EQ(planes[0]->getPosition().x, 100);
    EXPECT_FLOAT_EQ(planes[1]->getPosition().x, 300);
    EXPECT_FLOAT_EQ(planes[2]->getPosition().x, 400);
    ASSERT_EQ(layer()->getPendingScripts().size(), 1u);
    EXPECT_FLOAT_EQ(layer()->getPendingScripts()[0].x, 200);
}

TEST_F(StageTest, TheRandomEnemyIsRedrawnEveryFrameWhileItWaits) {
    writeScript(stageScriptName(), EnemyLayer::NORMAL,
                {script(320, 5000, EnemyLayer::kRandomEnemyId), script(320, 100000, kLark)});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    // 41/101 a frame: after 40 frames the waiting record is gone without spawning.
    step(40);
    // The chance of a record lasting 40 draws is (60/101)^40, below one in a billion. The lark
    // that is left is not subject to the draw.
    EXPECT_EQ(layer()->getPendingScripts().size(), 1u);
    EXPECT_TRUE(enemiesWithId(EnemyLayer::kRandomEnemyId).empty());
}

TEST_F(StageTest, FormationsAreLaidOutByType) {
    writeScript(stageScriptName(), EnemyLayer::NORMAL, {script(320, 100000, kLark)});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    // Holding at 10 keeps the scripted lark away, so the planes found below come from
    // addMatrixEnemy alone.
    holdDistance(10);
    const eng::Size visible = eng::Director::getInstance()->getVisibleSize();
    const float H = visible.height;
    const float w = 64, h = 64; // the lark's hit box
    for (int type = 1; type <= 6; ++type) {
        // Planes of earlier types are still flying. New ones are appended, so everything from this
        // index on belongs to the current formation.
        const size_t before = enemies().size();
        enemy_script s;
        s.enemyid = kLark;
        s.isMatrix = 1;
        s.type = type;
        s.speed = 200;
        layer()->addMatrixEnemy(s);
        auto all = enemies();
        std::vector<EnemyPlane*> f(all.begin() + long(before), all.end());
        if (type == 6) {
            EXPECT_TRUE(f.empty()) << "an unknown formation type spawns nothing";
            continue;
        }
        ASSERT_EQ(f.size(), 5u) << "type " << type;
        for (int i = 0; i < 5; ++i) {
            const eng::Vec2 p = f[i]->getPosition();
            // The start of a formation is random, so the other planes are checked relative to the
            // first one.
            const eng::Vec2 first = f[0]->getPosition();
            EXPECT_EQ(f[i]->getSpeed(), 200) << "type " << type;
            EXPECT_FLOAT_EQ(f[i]->getMissionRank(), 0.5f) << "formations keep the default rank";
            switch (type) {
            case 1:
                EXPECT_FLOAT_EQ(p.x, first.x);
                // A column that reaches upwards one hit box at a time, the fifth plane 256 above
                // the first.
                EXPECT_FLOAT_EQ(p.y, H + 30 + float(i) * h);
                break;
            case 2:
                EXPECT_FLOAT_EQ(p.x, first.x + float(i) * (w + 10));
                EXPECT_FLOAT_EQ(p.y, H + 30);
                break;
            case 3: {
                // The steps make a V with the middle plane lowest: the outer planes sit at H +
                // 252, the middle one 2 * 74 = 148 below them at H + 104.
                const int k[5] = {0, 1, 2, 1, 0};
                EXPECT_FLOAT_EQ(p.x, first.x + float(i) * (w + 10));
                EXPECT_FLOAT_EQ(p.y, H + 30 + 3 * h + 30 - float(k[i]) * (h + 10));
                break;
            }
            default:
                EXPECT_EQ(p, first) << "type " << type << ": all from one point";
                // The start lies 100 outside the screen, which is 640 wide: type 4 on the left,
                // type 5 on the right.
                EXPECT_FLOAT_EQ(p.x, type == 4 ? -100.0f : 740.0f);
                EXPECT_GE(p.y, 800);
                EXPECT_LE(p.y, 900);
                break;
            }
        }
        const float x0 = f[0]->getPosition().x;
        if (type == 1) {
            EXPECT_GE(x0, 50);
            EXPECT_LE(x0, 600);
        } else if (type <= 3) {
            // Rows fit: 5w + 50 = 370, so the first plane starts in [50, 640 - 370 + 50].
            EXPECT_GE(x0, 50);
            EXPECT_LE(x0, 320);
        }
    }
    // The curves start one after the other, w / speed seconds apart: after 0.2 s only the first
    // plane of the last sweep has moved.
    auto all = enemies();
    // Type 6 added nothing, so the last five planes in the list are the type 5 sweep.
    std::vector<EnemyPlane*> sweep(all.end() - 5, all.end());
    // Twelve frames are 0.2 s, while the second plane waits 64 / 200 = 0.32 s, so only the first
    // may have left.
    step(12);
    // The second plane hasn't moved yet, so its y still gives the common starting point to compare
    // with.
    EXPECT_NE(sweep[0]->getPosition(), eng::Vec2(740, sweep[1]->getPosition().y));
    for (int i = 1; i < 5; ++i) EXPECT_FLOAT_EQ(sweep[i]->getPosition().x, 740) << "plane " << i;
}

TEST_F(StageTest, AFormationRecordSpawnsFivePlanesFlyingDown) {
    writeScript(stageScriptName(), EnemyLayer::NORMAL,
                {script(320, 300, kLark, {{"isMatrix", 1}, {"type", 2}, {"speed", 240}}), script(320, 100000, kLark)});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    holdDistance(300);
    step(1);
    auto f = enemies();
    ASSERT_EQ(f.size(), 5u);
    const float y = f[0]->getPosition().y;
    step(30);
    for (EnemyPlane* e : f) {
        // Thirty frames are half a second, so the planes fall 240 * 0.5 = 120. A frame is worth 4,
        // and the tolerance of 6 allows a frame and a half.
        EXPECT_NEAR(e->getPosition().y, y - 240 * 0.5f, 6) << "straight down at the script's speed";
    }
}

TEST_F(StageTest, ABossOnlySegmentWithoutABossNeverFinishesNorSpawns) {
    // The lark at 30 would be long overdue at 2000, yet this kind of segment leaves plain records
    // alone and waits for a boss.
    writeScript(stageScriptName(), EnemyLayer::BOSS_ONLY, {script(320, 30, kLark)});
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    ASSERT_TRUE(runEntrance());
    holdDistance(2000);
    step(30);
    EXPECT_TRUE(enemies().empty());
    EXPECT_FALSE(layer()->getIsStageFinished());
    EXPECT_TRUE(layer()->getIsCanFire());
}

TEST_F(StageTest, AnEmptyOrUnreadableScriptIsAnEmptyNormalStageThatFinishesAtOnce) {
    // Kind 7 is no known segment type. It falls back to NORMAL but leaves firing off, and that is
    // the one visible difference between the two rounds.
    for (int kind : {int(EnemyLayer::NORMAL), 7}) {
        writeScript(stageScriptName(), kind, {});
        ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
        step(1);
        ASSERT_NE(layer(), nullptr);
        EXPECT_EQ(layer()->getStageType(), EnemyLayer::NORMAL) << "kind " << kind;
        EXPECT_EQ(layer()->getIsCanFire(), kind == EnemyLayer::NORMAL) << "kind " << kind;
        // With no record pending there is nothing to wait for, so the first frame already finishes
        // the segment.
        EXPECT_TRUE(layer()->getIsStageFinished()) << "kind " << kind;
    }
}

} // namespace
} // namespace stagetest
