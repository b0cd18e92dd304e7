// The seven dancing bosses, the vampire and the state cycle, through the real battle.
#include "BossHarness.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "actors/EnemyPlane.h"
#include "bosses/BossLogic.h"
#include "engine/core/Node.h"

namespace bosstest {
namespace {

struct Row {
    const char* texture;
    float pathY;
    float loopSeconds; // the two waits of 1 s and the three legs
    int chargeCall;
    std::vector<Emitter> idleA, idleB; // first volley, second volley
    Emitter bigWithThree;
    std::vector<Emitter> bigWithTwo;
};

Emitter E(int line, float dx, float dy, int damage, bool spin = false) { return Emitter{line, {dx, dy}, damage, spin}; }

// Every dancing boss as the table of the design gives it.
const std::vector<Row>& rows() {
    static const std::vector<Row> r = {
        {"duotianshiatmature.csb", 700, 6, 4, {E(0, 0, 0, 50)}, {E(1, 0, 0, 50)}, E(2, 0, -172, 20),
         {E(0, 0, -172, 20), E(1, 0, -172, 20)}},
        {"boss8_gulong.csb", 650, 8, 3, {E(0, 0, 15, 50), E(0, -130, 130, 50)}, {E(1, 0, 15, 50), E(1, -130, 130, 50)},
         E(2, 0, -60, 20), {E(0, 0, -60, 50), E(1, 0, -60, 50)}},
        {"boss4_sishen.csb", 700, 6, 2, {E(0, 0, -130, 50)}, {E(1, 0, -130, 50)}, E(2, 0, 0, 20),
         {E(0, 0, 0, 20), E(1, 0, 0, 20)}},
        {"dragon.csb", 700, 8, 2, {E(0, 0, 10, 100), E(1, -80, 15, 20), E(1, 80, 15, 20)},
         {E(0, 0, 10, 100), E(1, -80, 15, 20), E(1, 80, 15, 20)}, E(2, 0, -20, 20),
         {E(0, 0, 10, 100), E(1, -80, 15, 20), E(1, 80, 15, 20)}},
        {"emoqishi.csb", 700, 6, 2, {E(0, 0, -17, 50)}, {E(1, 0, -17, 50)}, E(2, 0, -118, 20),
         {E(0, 0, -118, 50), E(1, 0, -118, 50)}},
        {"boss3_wuyao.csb", 650, 8, 3, {E(0, 130, 130, 50), E(0, -130, 130, 50)}, {E(1, 130, 130, 50), E(1, -130, 130, 50)},
         E(2, 0, 250, 20), {E(0, 0, 250, 50), E(1, 0, 250, 50)}},
        {"meimo.csb", 700, 8, 2, {E(0, -70, -50, 50, true), E(1, 88, -40, 50, true)},
         {E(1, -70, -50, 50, true), E(0, 88, -40, 50, true)}, E(2, 0, -40, 20, true),
         {E(0, 0, -40, 50, true), E(1, 0, -40, 50, true), E(0, 88, -40, 50, true), E(1, -70, -50, 50, true)}},
    };
    return r;
}

std::string describe(const std::vector<Emitter>& v) {
    std::string s;
    for (const Emitter& e : v)
        s += "[line " + std::to_string(e.line) + " at (" + std::to_string(int(std::lround(e.offset.x))) + ", " +
             std::to_string(int(std::lround(e.offset.y))) + ") damage " + std::to_string(e.damage) +
             (e.spin ? " spinning" : "") + "] ";
    return s;
}

// The same emitters, in any order (the bullet list does not keep the order of firing).
bool same(std::vector<Emitter> a, std::vector<Emitter> b) {
    if (a.size() != b.size()) return false;
    auto order = [](const Emitter& l, const Emitter& r) {
        return std::tie(l.line, l.offset.x, l.offset.y) < std::tie(r.line, r.offset.x, r.offset.y);
    };
    std::sort(a.begin(), a.end(), order);
    std::sort(b.begin(), b.end(), order);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].line != b[i].line || a[i].offset.distance(b[i].offset) > 0.5f || a[i].damage != b[i].damage ||
            a[i].spin != b[i].spin)
            return false;
    return true;
}

constexpr int kPeriod = 64;
const std::vector<std::string> kTwoLines = {"enemy_single.xml", "enemy_single.xml"};
const std::vector<std::string> kThreeLines = {"enemy_single.xml", "enemy_single.xml", "enemy_single.xml"};

} // namespace

class DancingBossTest : public BossTest {
protected:
    // Runs the idle phase of a boss: every volley it fires until the charge starts, and the frame
    // (counted from the start of the behaviour) at which the charge started.
    struct Idle {
        std::vector<std::vector<Emitter>> volleys;
        std::vector<int> volleyFrames;
        int chargeFrame = -1;
        eng::Vec2 chargeAt;
    };
    Idle idleUntilCharge(EnemyPlane* boss, int limit) {
        Idle out;
        BossLogic* logic = boss->getBossLogic();
        for (int i = 0; i < limit; ++i) {
            std::vector<Emitter> fired = stepCollecting(boss);
            if (!fired.empty()) {
                out.volleys.push_back(fired);
                out.volleyFrames.push_back(logic->getFrameCount());
            }
            if (logic->getState() == BossLogic::CHARGE) {
                out.chargeFrame = logic->getFrameCount();
                out.chargeAt = boss->getPosition();
                return out;
            }
        }
        return out;
    }
    // Steps through the charge; the emitters of the step that began the firing state.
    std::vector<Emitter> bigAttack(EnemyPlane* boss, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            std::vector<Emitter> fired = stepCollecting(boss);
            if (boss->getBossLogic()->getState() == BossLogic::FIRING) return fired;
        }
        ADD_FAILURE() << "the charge never ended";
        return {};
    }
};

TEST_F(DancingBossTest, EachDancesItsPathShootsItsIdleVolleysChargesOnItsCallAndFiresItsBigAttack) {
    startBattle();
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.texture);
        EnemyPlane* boss = bringInBoss(row.texture, kThreeLines, kPeriod);
        ASSERT_NE(boss, nullptr);
        ASSERT_TRUE(untilRunning(boss));
        BossLogic* logic = boss->getBossLogic();
        ASSERT_NE(logic, nullptr);
        EXPECT_EQ(logic->getState(), BossLogic::IDLE);

        // The charge comes 1 s into the path loop of the charging call; the angel's fourth call
        // comes after 3 x 6 + 1 = 19 s.
        const float chargeSeconds = 1 + float(row.chargeCall - 1) * row.loopSeconds;
        const int limit = int(chargeSeconds * 60) + 120;
        Idle idle = idleUntilCharge(boss, limit);
        ASSERT_GE(idle.chargeFrame, 0) << "no charge within " << limit << " frames";
        EXPECT_NEAR(idle.chargeFrame, chargeSeconds * 60, 2);
        EXPECT_NEAR(idle.chargeAt.x, 320, 1) << "a charge starts at the end of a loop, in the middle";
        EXPECT_NEAR(idle.chargeAt.y, row.pathY, 1);

        // Idle volleys every period, the two sets in turn, the first set first.
        ASSERT_EQ(int(idle.volleys.size()), idle.chargeFrame / kPeriod);
        for (size_t v = 0; v < idle.volleys.size(); ++v) {
            SCOPED_TRACE("volley " + std::to_string(v));
            EXPECT_EQ(idle.volleyFrames[v], int(v + 1) * kPeriod);
            const std::vector<Emitter>& want = v % 2 == 0 ? row.idleA : row.idleB;
            EXPECT_TRUE(same(idle.volleys[v], want)) << describe(idle.volleys[v]) << " wanted " << describe(want);
        }

        // With three lines the big attack is line 2 alone; nothing is fired while charging.
        std::vector<Emitter> big = bigAttack(boss);
        EXPECT_TRUE(same(big, {row.bigWithThree})) << describe(big);
        EXPECT_LE(logic->getFrameCount() - logic->getAttackMark(), 1) << "the mark is the frame of the attack";

        // Fire over, then idle again with the path from its first step: the next charge comes as
        // long after the fire-over as the first came after the start.
        ASSERT_GE(untilState(boss, BossLogic::FIRE_OVER, 600), 0);
        ASSERT_GE(untilState(boss, BossLogic::IDLE, 600), 0);
        const int restart = logic->getFrameCount();
        Idle again = idleUntilCharge(boss, limit);
        ASSERT_GE(again.chargeFrame, 0);
        EXPECT_NEAR(again.chargeFrame - restart, chargeSeconds * 60, 2);
        dismiss(boss);
    }
}

TEST_F(DancingBossTest, WithTwoLinesTheBigAttackFiresTheIdleLines) {
    startBattle();
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.texture);
        EnemyPlane* boss = bringInBoss(row.texture, kTwoLines, kPeriod);
        ASSERT_NE(boss, nullptr);
        ASSERT_TRUE(untilRunning(boss));
        const float chargeSeconds = 1 + float(row.chargeCall - 1) * row.loopSeconds;
        Idle idle = idleUntilCharge(boss, int(chargeSeconds * 60) + 120);
        ASSERT_GE(idle.chargeFrame, 0);
        std::vector<Emitter> big = bigAttack(boss);
        EXPECT_TRUE(same(big, row.bigWithTwo)) << describe(big) << " wanted " << describe(row.bigWithTwo);
        dismiss(boss);
    }
}

TEST_F(DancingBossTest, VampireFlitsOnceAChargeAndWalksThroughItsLines) {
    startBattle();
    EnemyPlane* boss = bringInBoss("boss7_xixiegui.csb", kThreeLines, kPeriod);
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(untilRunning(boss));
    BossLogic* logic = boss->getBossLogic();
    std::vector<int> lines;
    for (int attack = 0; attack < 4; ++attack) {
        SCOPED_TRACE("attack " + std::to_string(attack));
        // Idle: a wait of 1 s, three legs of at most 1, 1.2 and 1 s, never a shot.
        const int start = logic->getFrameCount();
        float left = 320, right = 320;
        int idleShots = 0;
        while (logic->getState() == BossLogic::IDLE && logic->getFrameCount() - start < 600) {
            idleShots += int(stepCollecting(boss).size());
            left = std::min(left, boss->getPosition().x);
            right = std::max(right, boss->getPosition().x);
        }
        ASSERT_EQ(logic->getState(), BossLogic::CHARGE);
        const int idleFrames = logic->getFrameCount() - start;
        EXPECT_GE(idleFrames, 60 + int(0.3f * 60 + 0.5f * 60 + 0.3f * 60) - 2);
        EXPECT_LE(idleFrames, 60 + int((1.0f + 1.2f + 1.0f) * 60) + 2);
        // It turns at 220 and 420 (a frame may carry it a little past a turn).
        EXPECT_NEAR(left, 220, 25);
        EXPECT_NEAR(right, 420, 25);
        EXPECT_NEAR(boss->getPosition().x, 320, 1);
        EXPECT_NEAR(boss->getPosition().y, 650, 1);
        EXPECT_EQ(idleShots, 0);
        std::vector<Emitter> big = bigAttack(boss);
        ASSERT_EQ(big.size(), 1u) << describe(big);
        EXPECT_EQ(big[0].offset, eng::Vec2(35, 230));
        EXPECT_EQ(big[0].damage, 20);
        lines.push_back(big[0].line);
        ASSERT_GE(untilState(boss, BossLogic::IDLE, 900), 0);
    }
    EXPECT_EQ(lines, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(DancingBossTest, FiringEndsSixFramesAfterTheAttackWhenNothingIsLeftToFire) {
    startBattle();
    // Lines whose documents are missing fire nothing, so the fire is over at once.
    EnemyPlane* boss = bringInBoss("emoqishi.csb", {"no_such_a.xml", "no_such_b.xml", "no_such_c.xml"}, kPeriod);
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(untilRunning(boss));
    BossLogic* logic = boss->getBossLogic();
    ASSERT_GE(untilState(boss, BossLogic::FIRING, 60 * 10), 0);
    const int mark = logic->getAttackMark();
    EXPECT_LE(logic->getFrameCount() - mark, 1);
    ASSERT_GE(untilState(boss, BossLogic::FIRE_OVER, 60), 0);
    EXPECT_EQ(logic->getFrameCount() - mark, 6);
    EXPECT_EQ(logic->getAttackMark(), 0);
}

TEST_F(DancingBossTest, APictureWithoutATimelineStaysInItsState) {
    // The knight's picture as a layout of parts without any timeline.
    writeAsset("csb/emoqishi.csb",
               R"({"version": 1, "root": {"type": "Node", "name": "emoqishi", "children": [{"type": "Node", "name": "body"}]}})");
    startBattle();
    EnemyPlane* boss = bringInBoss("emoqishi.csb", kThreeLines, kPeriod);
    ASSERT_NE(boss, nullptr);
    ASSERT_TRUE(untilRunning(boss));
    BossLogic* logic = boss->getBossLogic();
    // The path still calls for the charge on the second call (7 s) ...
    ASSERT_GE(untilState(boss, BossLogic::CHARGE, 60 * 8), 0);
    const eng::Vec2 at = boss->getPosition();
    // ... but no charge animation ends: no big attack, no idle shots, no movement, for good.
    int fired = 0;
    for (int i = 0; i < 60 * 30; ++i) fired += int(stepCollecting(boss).size());
    EXPECT_EQ(logic->getState(), BossLogic::CHARGE);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(boss->getPosition(), at);
}

} // namespace bosstest
