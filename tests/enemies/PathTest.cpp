// Flight paths: where a plane is at given moments of its scripted path, and when the path ends.
#include <algorithm>
#include <cmath>

#include "EnemyHarness.h"
#include "engine/core/Director.h"

namespace enemytest {
namespace {

using eng::Vec2;

constexpr int kPlain = 41103; // no bullet lines, line 2, speed 260

enemy_script script(int line, int speed, int speedtype = 0, float inity = 0, float endx = 0, float endy = 0,
                    float delay = 0, int linedelta = 0, float time = 0) {
    enemy_script s;
    s.line = line;
    s.speed = speed;
    s.speedtype = speedtype;
    s.inity = inity;
    s.endx = endx;
    s.endy = endy;
    s.delaytime = delay;
    s.linedelta = linedelta;
    s.time = time;
    return s;
}

// Time is in seconds since the path was bound, not since the previous checkpoint.
struct Checkpoint {
    float t;
    Vec2 p;
};

// The cases fill this by position, so a new field belongs at the end; put anywhere else it would
// shift the values of the existing cases.
struct PathCase {
    const char* name;
    enemy_script s;
    Vec2 spawn;
    bool formation = false; // bindFlyLineMatrix(s.line, goal, delay) instead of bindFlyLine
    // (-1, -1) asks the curve to choose its own side. A case that passes {} here gets a default
    // Vec2 instead of this initialiser.
    Vec2 goal{-1, -1};
    // Seconds the plane holds at its start. In the curve case it then flies for the straight
    // distance divided by the speed: from (100, 800) to (600, 200) is 781 px, at 200 px/s 3.905 s,
    // so it ends at about 4.41 s.
    float formationDelay = 0;
    Vec2 start;                   // right after binding
    std::vector<Checkpoint> at;   // in time order
    float finishedBy = -1;        // the path ends (plane dead) at this time; < 0: not checked
    // In px. The circle and the curve get wider ones, 8 and 6.
    float tolerance = 1.5f;
};

// Distance covered at half time on the eased drop. From y 900 to the end at -100 is 1000 px, 5 s
// at 200 px/s. After 2.5 s sine-in has done 293 px (y 607) and sine-out 707 px (y 193).
const float kHalfSineIn = 1000 * (1 - std::cos(float(M_PI) / 4));
const float kHalfSineOut = 1000 * std::sin(float(M_PI) / 4);

const std::vector<PathCase>& pathCases() {
    static const std::vector<PathCase> cases = {
        {"line 0 straight down", script(0, 200), {100, 900}, false, {}, 0, {100, 900},
         {{1, {100, 700}}, {2.5f, {100, 400}}}, 5},
        {"line 0 sine-in", script(0, 200, 1), {100, 900}, false, {}, 0, {100, 900},
         {{2.5f, {100, 900 - kHalfSineIn}}}, 5},
        {"line 0 sine-out", script(0, 200, 2), {100, 900}, false, {}, 0, {100, 900},
         {{2.5f, {100, 900 - kHalfSineOut}}}, 5},
        {"line 7 from the left", script(7, 200, 0, 700, 400, 500, 1), {100, 900}, false, {}, 0, {-80, 700},
         {{1.5f, {400, 500}}, {2.4f, {400, 500}}, {4, {700, 500}}}, 4},
        {"line 7 spawned at x 320 enters from the right", script(7, 200, 0, 700, 400, 500, 1), {320, 900}, false, {}, 0,
         {700, 700}, {{1.5f, {400, 500}}}, 4},
        {"line 7 defaults", script(7, 200, 0, 650), {600, 900}, false, {}, 0, {700, 650},
         {{1.5f, {320, 450}}, {4.5f, {320, 450}}, {6, {700, 450}}}, 6},
        {"line 8 back to its entry", script(8, 200, 0, 700, 400, 600, 0.5f), {500, 900}, false, {}, 0, {700, 700},
         {{2, {400, 600}}, {2.5f, {400, 600}}, {4.5f, {700, 700}}}, 4.5f},
        {"line 8 without a pause", script(8, 200, 0, 700, 400, 600, 0), {100, 900}, false, {}, 0, {-80, 700},
         {{2, {400, 600}}, {4, {-80, 700}}}, 4},
        {"line 9 one circle", script(9, 200, 0, 700, 320, 480, 2, 100, 1), {100, 900}, false, {}, 0, {-60, 700},
         {{2, {320, 580}}, {2.5f, {420, 480}}, {3, {320, 380}}, {4, {320, 580}}, {6, {700, 300}}}, 6, 8},
        {"line 6 swings", script(6, 200), {200, 980}, false, {}, 0, {200, 980},
         {{0.5f, {200, 900}}, {5, {200, 150}}, {9.5f, {200, 800}}}},
        {"line 1 stays", script(1, 200), {300, 500}, false, {}, 0, {300, 500}, {{3, {300, 500}}}},
        {"line 5 stays", script(5, 200), {300, 500}, false, {}, 0, {300, 500}, {{3, {300, 500}}}},
        {"formation straight down", script(0, 200), {100, 900}, true, {}, 0, {100, 900}, {{1, {100, 700}}}, 5},
        {"formation curve", script(1, 200), {100, 800}, true, {600, 200}, 0.5f, {100, 800},
         {{0.5f, {100, 800}}, {0.5f + 3.905f / 2, {218.75f, 500}}, {4.45f, {600, 200}}}, 4.41f, 6},
    };
    return cases;
}

void expectNear(const Vec2& got, const Vec2& want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
}

TEST_F(EnemyTest, PathsFlyAsScripted) {
    for (const PathCase& c : pathCases()) {
        SCOPED_TRACE(c.name);
        EnemyPlane* e = spawn(kPlain, c.spawn, c.s);
        ASSERT_NE(e, nullptr);
        if (c.formation) e->bindFlyLineMatrix(c.s.line, c.goal, c.formationDelay);
        else e->bindFlyLine(c.s);
        expectNear(e->getPosition(), c.start, 0.01f, "start");
        // Frames run so far. Each absolute time is rounded to a frame number and just the
        // difference is run, so rounding errors do not add up: 1.5 s is frame 90, and 2.4 s then
        // runs 54 more.
        int done = 0;
        auto until = [&](float t) {
            const int f = int(std::lround(t * 60));
            frame(f - done);
            done = f;
        };
        for (const Checkpoint& cp : c.at) {
            until(cp.t);
            const std::string when = "at " + std::to_string(cp.t) + " s";
            expectNear(e->getPosition(), cp.p, c.tolerance, when);
            // Within 0.05 s (3 frames) of the end the plane may be alive or dead, so a checkpoint
            // there tests the position alone.
            if (c.finishedBy < 0 || cp.t < c.finishedBy - 0.05f) {
                EXPECT_FALSE(e->getIsDead()) << when;
            }
        }
        if (c.finishedBy >= 0) {
            // The max keeps the frame difference from going negative when the last checkpoint lies
            // after the end time.
            until(std::max(c.finishedBy + 0.05f, float(done) / 60));
            EXPECT_TRUE(e->getIsDead()) << "did not end";
        }
        // A plane that flies off its path is not killed: no score, no drop.
        EXPECT_TRUE(battle.killScores.empty());
        EXPECT_EQ(battle.count("dropItem"), 0);
        e->removeFromParent();
        battle.enemies.clear();
    }
}

TEST_F(EnemyTest, Line3DropsWaitsAndLeaves) {
    EnemyPlane* e = spawn(kPlain, {250, 950}, script(3, 200));
    e->bindFlyLine(script(3, 200));
    seconds(0.5f);
    // The height where the drop stops is not fixed, so it is read back here and only its range is
    // tested: 200 to 350 px below the spawn.
    const float y = e->getPosition().y;
    EXPECT_GT(y, 950 - 350.0f);
    EXPECT_LE(y, 950 - 200.0f);
    // 10.4 s after binding the plane still hangs at that height; by 12.55 s it has left through
    // the bottom.
    seconds(9.9f);
    expectNear(e->getPosition(), {250, y}, 0.01f, "waiting");
    EXPECT_FALSE(e->getIsDead());
    seconds(2.15f);
    expectNear(e->getPosition(), {250, -100}, 0.5f, "gone");
    EXPECT_TRUE(e->getIsDead());
}

TEST_F(EnemyTest, Line4LegTimeFollowsTheMissionRank) {
    struct Case {
        float rank, leg;
    };
    // The expected legs fit 3 minus the rank with a floor of 1 s: rank 0.5 gives 2.5 s, while rank
    // 2.5 gives 1 s and not 0.5.
    for (const Case& c : {Case{0.5f, 2.5f}, Case{1.5f, 1.5f}, Case{2.5f, 1.0f}, Case{4.0f, 1.0f}}) {
        SCOPED_TRACE("rank " + std::to_string(c.rank));
        battle.enemies.clear();
        EnemyPlane* e = spawn(kPlain, {300, 980}, script(4, 200));
        e->bindFlyLine(script(4, 200));
        // As this call still decides the leg time, the path must not fix that time while it is
        // being bound.
        e->setMissionRank(c.rank); // the stage script sets the rank after binding the path
        // Binding moves the plane to x -100 whatever its spawn x, at a height that varies and is
        // therefore read back.
        const float y = e->getPosition().y;
        EXPECT_EQ(e->getPosition().x, -100);
        EXPECT_GE(y, 500);
        EXPECT_LT(y, 750);
        // The entry to x 80 takes 0.5 s at any rank; the rank changes just the legs between x 80
        // and x 580.
        seconds(0.5f);
        expectNear(e->getPosition(), {80, y}, 0.5f, "in");
        seconds(c.leg);
        expectNear(e->getPosition(), {580, y}, 0.5f, "first leg");
        seconds(c.leg);
        expectNear(e->getPosition(), {80, y}, 0.5f, "back");
        e->removeFromParent();
    }
}

TEST_F(EnemyTest, HomingPathsCloseInOnTheTarget) {
    for (bool formation : {false, true}) {
        SCOPED_TRACE(formation ? "formation 2" : "line 2");
        battle.enemies.clear();
        // 250 / 60 is 4.17, and the fraction is dropped.
        EnemyPlane* e = spawn(kPlain, {320, 800}, script(2, 250)); // 250 / 60: 4 px a frame
        if (formation) e->bindFlyLineMatrix(2, {-1, -1}, 0);
        else e->bindFlyLine(script(2, 250));
        // Straight below the plane, so the first part of the flight has no sideways movement.
        target->setPosition({320, 200});
        if (formation) {
            // The formation variant first drops 100 px in one second and starts to follow after
            // that.
            seconds(1);
            expectNear(e->getPosition(), {320, 700}, 0.01f, "after the drop");
        } else {
            seconds(1.25f);
        }
        EXPECT_TRUE(e->getIsFollow());
        frame(1);
        // A target moved to the side shows that the heading is worked out anew: the very next 4 px
        // step must bring the plane 4 px nearer to the new place.
        target->setPosition({100, 200});
        const Vec2 before = e->getPosition();
        frame(1);
        const Vec2 step = e->getPosition() - before;
        EXPECT_NEAR(step.length(), 4, 0.01f);
        EXPECT_NEAR(e->getPosition().distance({100, 200}), before.distance({100, 200}) - 4, 0.01f);
        e->removeFromParent();
    }
}

TEST_F(EnemyTest, FormationCurveWithoutGoalPicksASide) {
    bool fromRight = false, fromLeft = false;
    // The side is drawn at random. If both are equally likely, 12 rounds miss one of them about
    // once in 2000 runs.
    for (int i = 0; i < 12; ++i) {
        battle.enemies.clear();
        EnemyPlane* e = spawn(kPlain, {320, 980}, script(1, 600));
        e->bindFlyLineMatrix(1, {-1, -1}, 0);
        const Vec2 start = e->getPosition();
        const bool right = start.x == 740;
        (right ? fromRight : fromLeft) = true;
        if (right) {
            EXPECT_GE(start.y, 800);
            EXPECT_LE(start.y, 900);
        } else {
            EXPECT_EQ(start.x, -100);
            EXPECT_GE(start.y, 200);
            EXPECT_LE(start.y, 400);
        }
        seconds(2.5f); // at most ~1280 px at 600 px/s
        ASSERT_TRUE(e->getIsDead());
        const Vec2 end = e->getPosition();
        // The curve crosses the screen: from the right it starts high (800 to 900) and ends low on
        // the left (200 to 400), from the left it runs the other way.
        EXPECT_EQ(end.x, right ? -100 : 740);
        EXPECT_GE(end.y, right ? 200 : 800);
        EXPECT_LE(end.y, right ? 400 : 900);
        e->removeFromParent();
    }
    EXPECT_TRUE(fromRight);
    EXPECT_TRUE(fromLeft);
}

TEST_F(EnemyTest, BossEntranceEndsInOpenFire) {
    // The speed is 0 and the boss still arrives in one second, so the entrance does not depend on
    // the script's speed.
    enemy_script s = script(99, 0);
    s.isBoss = 1;
    EnemyPlane* boss = spawn(42001, {320, 970}, s);
    ASSERT_NE(boss, nullptr);
    boss->bindFlyLine(s);
    const float top = eng::Director::getInstance()->getVisibleSize().height;
    // Half its height plus 50 px above the visible top, so the boss starts wholly off the screen.
    expectNear(boss->getPosition(), {320, top + boss->getHeight() / 2 + 50}, 0.01f, "start");
    seconds(0.5f);
    EXPECT_EQ(battle.count("beginShitBoss"), 0);
    seconds(0.5f);
    expectNear(boss->getPosition(), {320, 700}, 0.01f, "in place");
    // The boss is in place after exactly 1 s, but the calls to the battle are checked one frame
    // later.
    frame(1);
    EXPECT_EQ(battle.count("beginShitBoss"), 1);
    EXPECT_EQ(battle.count("startBossTime"), 1);
    EXPECT_TRUE(boss->getIsFire());
    EXPECT_EQ(boss->getHpBar(), nullptr) << "bosses show their HP on the HUD";
}

} // namespace
} // namespace enemytest
