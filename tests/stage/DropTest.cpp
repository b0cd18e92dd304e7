// Drops, lollipops, clearing, hit sparks and the removal of what is dead.
#include <algorithm>
#include <set>

#include "StageHarness.h"
#include "actors/Bullet.h"
#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "data/EnemyData.h"
#include "engine/ui/Timeline.h"

namespace stagetest {
namespace {

constexpr int kLark = 41101;

class DropTest : public StageTest {
protected:
    // A battle with one lark hovering on screen.
    EnemyPlane* startWithOneLark() {
        // The record at 100000 is never reached, so the normal segment keeps a pending script and
        // doesn't finish under the test.
        writeScript(stageScriptName(), EnemyLayer::NORMAL,
                    {script(600, 300, kLark, {{"line", 1}}), script(320, 100000, kLark)});
        // Null stands for a failed battle start, entrance or spawn alike, so callers assert on the
        // result before they use it.
        if (!startBattle(GameLayer::STAGE) || !runEntrance()) return nullptr;
        // The hold is 200 past the record's 300, so the plane appears at y 960 - 200 = 760, and
        // the distance then stays put.
        holdDistance(500); // spawns at 760
        step(1);
        auto planes = enemiesWithId(kLark);
        return planes.size() == 1 ? planes[0] : nullptr;
    }
};

TEST_F(DropTest, ListedDropsFollowThePercentAtZeroAndAboveAHundred) {
    EnemyRecordPatch lark(kLark);
    ASSERT_TRUE(lark);
    // Id and count pair up by index: three stars, four of nothing, zero of STAR5. Only the first
    // pair can drop.
    lark->dropId = {Item::STAR, 0, Item::STAR5};
    lark->dropNum = {3, 4, 0}; // entries with a zero id or count drop nothing
    lark->isdrop = 0;
    lark->ballDrop = 0;
    EnemyPlane* e = startWithOneLark();
    ASSERT_NE(e, nullptr);
    for (int percent : {0, 101}) {
        // The row changes after the plane has spawned, so the counts come out right only if
        // dropItem reads the live table row. At 101 percent, 30 calls of 3 stars give 90.
        lark->percent = percent;
        const int before = itemCount();
        for (int i = 0; i < 30; ++i) layer()->dropItem(e);
        EXPECT_EQ(itemCount() - before, percent == 0 ? 0 : 90) << "percent " << percent;
    }
    EXPECT_EQ(itemCount(Item::STAR5), 0);
    for (Item* i : layer()->getAllItem()) {
        EXPECT_EQ(i->getParent(), layer());
        EXPECT_EQ(i->getLocalZOrder(), EnemyLayer::kActorZ);
    }
}

TEST_F(DropTest, TheBonusItemAndTheBallComeFromTheirLists) {
    EnemyRecordPatch lark(kLark);
    ASSERT_TRUE(lark);
    // Percent 0 silences the listed drops, which leaves exactly one bonus item and one ball for
    // each call.
    lark->percent = 0;
    lark->isdrop = 1;
    lark->ballDrop = 101;
    EnemyPlane* e = startWithOneLark();
    ASSERT_NE(e, nullptr);
    const std::set<int> bonus{30018, 30005, 30007, 30008, 30009, 30010, 30011};
    const std::set<int> balls{Item::BALL_FIRE, Item::BALL_WATER, Item::BALL_WOOD};
    std::set<int> seenBonus, seenBalls;
    // The sets must fill completely, so the loop needs enough draws to meet all seven bonus ids
    // and three balls. The fixed seed in SetUp keeps the outcome the same from run to run.
    for (int i = 0; i < 60; ++i) {
        const size_t before = layer()->getAllItem().size();
        layer()->dropItem(e);
        ASSERT_EQ(layer()->getAllItem().size(), before + 2);
        // New items go to the end of the list, bonus first and ball second, so index before is the
        // bonus and before + 1 the ball.
        seenBonus.insert(layer()->getAllItem()[before]->getItemId());
        seenBalls.insert(layer()->getAllItem()[before + 1]->getItemId());
    }
    EXPECT_EQ(seenBonus, bonus);
    EXPECT_EQ(seenBalls, balls);
    EXPECT_FALSE(battle->getIsPause()) << "no tutorial flag is set";
}

TEST_F(DropTest, AKilledEnemyDropsScoresAndIsRemovedWithItsBulletsFlyingOn) {
    EnemyRecordPatch lark(kLark);
    ASSERT_TRUE(lark);
    lark->percent = 101;
    lark->dropId = {Item::STAR};
    lark->dropNum = {2};
    lark->isdrop = 0;
    lark->ballDrop = 0;
    EnemyPlane* e = startWithOneLark();
    ASSERT_NE(e, nullptr);
    // The kill must come while shots are in the air, so wait for the lark's first one, at most 240
    // frames.
    for (int i = 0; i < 240 && e->getAllBullet().empty(); ++i) step(1);
    ASSERT_FALSE(e->getAllBullet().empty()) << "the lark fires";
    std::vector<Bullet*> shots(e->getAllBullet().begin(), e->getAllBullet().end());
    const int kills = battle->getAllKillNum();
    const int killScore = battle->getKillscore();
    // Taking the whole hp kills in one hit. Drops, kill count and score are booked inside this
    // call, as the checks below run before another frame.
    e->SubHp(e->getHp());
    EXPECT_EQ(itemCount(Item::STAR), 2);
    EXPECT_EQ(battle->getAllKillNum(), kills + 1);
    EXPECT_GT(battle->getKillscore(), killScore);
    for (int i = 0; i < 300 && !enemies().empty(); ++i) step(1);
    EXPECT_TRUE(enemies().empty()) << "the dead enemy leaves the list";
    // A bullet that outlives its plane must not keep a pointer to it.
    for (Bullet* b : layer()->getAllEnemyBullets()) EXPECT_EQ(b->getOwner(), nullptr);
}

TEST_F(DropTest, LollipopsReplaceEveryEnemyBulletAndClearingKillsWhatFlies) {
    EnemyPlane* e = startWithOneLark();
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < 240 && layer()->getAllEnemyBullets().size() < 3; ++i) step(1);
    const size_t shots = layer()->getAllEnemyBullets().size();
    ASSERT_GE(shots, 3u);
    layer()->showLollipop();
    EXPECT_EQ(itemCount(Item::LOLLIPOP), int(shots));
    // The replaced bullets leave the list during this frame, so what is listed afterwards must be
    // alive.
    step(1);
    for (Bullet* b : layer()->getAllEnemyBullets()) EXPECT_FALSE(b->getIsDead());
    // The lollipops used up the earlier shots, so clearEnemy needs fresh ones to act on.
    for (int i = 0; i < 240 && layer()->getAllEnemyBullets().empty(); ++i) step(1);
    ASSERT_FALSE(layer()->getAllEnemyBullets().empty());
    layer()->clearEnemy();
    for (Bullet* b : layer()->getAllEnemyBullets()) EXPECT_TRUE(b->getIsDead());
    EXPECT_TRUE(e->getIsDeadState() || e->getIsDead()) << "a non-boss explodes";
}

TEST_F(DropTest, TheSparkPoolShowsAtMostEightAtOnceAndHidesThemAfterTheirRun) {
    EnemyPlane* e = startWithOneLark();
    ASSERT_NE(e, nullptr);
    const auto& pool = layer()->getSparkPool();
    ASSERT_EQ(pool.size(), size_t(EnemyLayer::kSparkCount));
    for (eng::Node* s : pool) {
        EXPECT_FALSE(s->isVisible());
        EXPECT_FLOAT_EQ(s->getScale(), 0.7f);
        EXPECT_EQ(s->getLocalZOrder(), EnemyLayer::kSparkZ);
    }
    // Nine calls at x = 40, 100, ... 520 against eight sparks. The eighth call lands at 40 + 7 *
    // 60 = 460, and the last spark must still be there after the ninth.
    for (int i = 0; i < 9; ++i) layer()->ShowKickEffect(eng::Vec2(float(40 + i * 60), 500));
    EXPECT_TRUE(std::all_of(pool.begin(), pool.end(), [](eng::Node* s) { return s->isVisible(); }));
    EXPECT_FLOAT_EQ(pool.back()->getPosition().x, 40 + 7 * 60) << "the ninth spark is skipped";
    step(240);
    EXPECT_TRUE(std::none_of(pool.begin(), pool.end(), [](eng::Node* s) { return s->isVisible(); }));
    // With every spark hidden again, the search for a free one begins at the front of the pool.
    layer()->ShowKickEffect(eng::Vec2(100, 100));
    EXPECT_TRUE(pool[0]->isVisible());
}

} // namespace
} // namespace stagetest
