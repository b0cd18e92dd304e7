// The automatic pilot: the move it picks on hand-made situations, and the real mission 11001
// flown headless with it (the tables, the profile, the stage script and the art as shipped).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "battle/Autopilot.h"
#include "battle/BattleLaunch.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Random.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/resources/SpriteFrameCache.h"
#include "tests/support/GameHost.h"

namespace {

using eng::Vec2;
using Body = Autopilot::Body;

// ---- the choice, on situations made by hand ----

Autopilot::Situation openSky(Vec2 heroine) {
    Autopilot::Situation s;
    s.heroine = heroine;
    s.half = Vec2(24, 30);
    // The limits apply to her centre and are drawn in by her half size: x runs from 24 to 616,
    // where her sides touch 0 and 640, and y from 40 to 930, where her top touches 960. At the
    // bottom a gap of 10 remains.
    s.bounds = eng::Rect(24, 40, 640 - 48, 960 - 70);
    return s;
}

// Box against box, each given by its centre and half size. The comparison is strict, so boxes that
// merely touch are no hit. Items are left out on purpose, as reaching them is wanted.
bool overlaps(const Autopilot::Situation& s) {
    for (const auto* list : {&s.bullets, &s.enemies})
        for (const Body& b : *list)
            if (std::fabs(s.heroine.x - b.pos.x) < s.half.x + b.half.x &&
                std::fabs(s.heroine.y - b.pos.y) < s.half.y + b.half.y)
                return true;
    return false;
}

// Plays the situation forward as the battle would, the pilot deciding every frame and every
// threat flying straight on: the first frame on which she is hit, 0 when she never is.
int firstHitFlyingOn(Autopilot::Situation s, const Autopilot::Settings& st, int frames) {
    // The situation was passed by value, so the caller's row stays as it was. Frames count from 1,
    // which leaves 0 free to mean no hit.
    for (int f = 1; f <= frames; ++f) {
        const Autopilot::Decision d = Autopilot::choose(s, st);
        // She moves first, then the threats, and only then are the boxes compared, so each
        // decision is taken on the positions of the frame before. Targets and items stay where
        // they are during this replay.
        s.heroine += d.move;
        for (auto* list : {&s.bullets, &s.enemies})
            for (Body& b : *list) b.pos += b.vel;
        if (overlaps(s)) return f;
    }
    return 0;
}

TEST(AutopilotChoice, DodgesWhatWouldHitAndOtherwiseGoesForItsGoal) {
    const Autopilot::Settings st;
    struct Row {
        const char* what;
        Autopilot::Situation s;
        Autopilot::Decision::Goal goal;
        int wantX; // sign of the move along x (0: any)
        int wantY; // sign of the move along y (0: any)
    };
    std::vector<Row> rows;
    {
        Autopilot::Situation s = openSky(Vec2(320, 220));
        // If she stayed put this would hit on frame 19: the boxes meet when the centres are closer
        // than 30 + 8 = 38, and 200 - 9*19 = 29.
        s.bullets.push_back({Vec2(320, 420), Vec2(0, -9), Vec2(8, 8)}); // straight down at her
        rows.push_back({"a shot falling on her", s, Autopilot::Decision::HOME, 0, 0});
    }
    {
        Autopilot::Situation s = openSky(Vec2(320, 220));
        // A slanting row of shots coming down over her.
        for (int i = 0; i < 6; ++i)
            s.bullets.push_back({Vec2(230 + 20.0f * float(i), 420 - 20.0f * float(i)), Vec2(1.5f, -8), Vec2(7, 7)});
        rows.push_back({"a slanting curtain", s, Autopilot::Decision::HOME, 0, 0});
    }
    {
        // Her centre may go no further left than 24, which leaves 16 units behind her. The shot
        // arrives on frame 13, so she has to leave its path upwards or downwards, by at least 30 +
        // 8 = 38.
        Autopilot::Situation s = openSky(Vec2(40, 220)); // against the left wall
        s.bullets.push_back({Vec2(200, 220), Vec2(-10, 0), Vec2(8, 8)});
        rows.push_back({"a side shot with a wall behind her", s, Autopilot::Decision::HOME, 0, 0});
    }
    {
        Autopilot::Situation s = openSky(Vec2(320, 220));
        s.targets.push_back(Vec2(520, 760));
        s.enemies.push_back({Vec2(520, 760), Vec2(0, -1), Vec2(40, 40)});
        rows.push_back({"an enemy up to the right", s, Autopilot::Decision::ENEMY, +1, 0});
    }
    {
        Autopilot::Situation s = openSky(Vec2(320, 220));
        s.targets.push_back(Vec2(520, 760));
        // The item has no half size: it is a point to reach and no threat.
        s.items.push_back({Vec2(150, 260), Vec2(0, -2), Vec2()});
        rows.push_back({"a star to the left beats an enemy to the right", s, Autopilot::Decision::ITEM, -1, 0});
    }
    {
        Autopilot::Situation s = openSky(Vec2(320, 120));
        s.targets.push_back(Vec2(500, 250)); // too low to sit under
        s.enemies.push_back({Vec2(500, 250), Vec2(0, -3), Vec2(40, 40)});
        rows.push_back({"an enemy that came down low is no goal", s, Autopilot::Decision::HOME, 0, 0});
    }
    {
        Autopilot::Situation s = openSky(Vec2(320, 90));
        // To clear it at her own height she needs 24 + 105 = 129 units sideways before the boxes
        // meet on frame 32 (240 - 4*32 = 112, below 30 + 85 = 115), about 4 units a frame. A pilot
        // that reacts late cannot make it.
        s.enemies.push_back({Vec2(320, 330), Vec2(0, -4), Vec2(105, 85)}); // a big one coming down on her
        rows.push_back({"a big body sinking onto her", s, Autopilot::Decision::HOME, 0, 0});
    }
    {
        Autopilot::Situation s = openSky(Vec2(320, 700)); // high up with nothing about
        rows.push_back({"back to the lower half", s, Autopilot::Decision::HOME, 0, -1});
    }
    {
        Autopilot::Situation s = openSky(Vec2(320, 220));
        // Much tighter than the row above: the boxes meet on frame 7, as 110 - 6*7 = 68 is below
        // 30 + 40 = 70.
        s.enemies.push_back({Vec2(320, 330), Vec2(0, -6), Vec2(50, 40)}); // a body diving at her
        rows.push_back({"a ramming enemy", s, Autopilot::Decision::HOME, 0, 0});
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Autopilot::Decision d = Autopilot::choose(r.s, st);
        EXPECT_TRUE(d.steer);
        EXPECT_EQ(d.goal, r.goal);
        // The small allowance covers rounding in the length of the move, not a faster step.
        EXPECT_LE(d.move.length(), st.maxStep + 1e-3f) << "never faster than a finger";
        // One good first move is not enough: the pilot decides anew on each of 90 frames, and none
        // of them may end in a hit.
        EXPECT_EQ(firstHitFlyingOn(r.s, st, 90), 0);
        if (r.wantX) {
            EXPECT_GT(d.move.x * float(r.wantX), 0) << "x " << d.move.x;
        }
        if (r.wantY) {
            EXPECT_GT(d.move.y * float(r.wantY), 0) << "y " << d.move.y;
        }
        // The same situation gives the same move.
        const Autopilot::Decision again = Autopilot::choose(r.s, st);
        EXPECT_EQ(again.move, d.move);
    }
}

// Options may come in either order, and the battle may be given as a separate word or after an
// equals sign. An explicit battle wins over the pilot's default mission, and an endless battle has
// mission id 0.
TEST(AutopilotChoice, CommandLineAsksForItWithOrWithoutABattle) {
    const struct {
        std::vector<std::string> extra;
        bool present, autopilot;
        int stageType, missionId;
    } rows[] = {{{"--autopilot"}, true, true, GameLayer::STAGE, kAutopilotDefaultMission},
                {{"--battle", "endless", "--autopilot"}, true, true, GameLayer::ENDLESS, 0},
                {{"--autopilot", "--battle=11003"}, true, true, GameLayer::STAGE, 11003},
                {{"--battle", "11002"}, true, false, GameLayer::STAGE, 11002},
                {{"--frames"}, false, false, 0, 0}};
    for (const auto& r : rows) {
        eng::AppOptions o;
        o.extra = r.extra;
        const BattleRequest q = parseBattleOption(o);
        EXPECT_EQ(q.present, r.present) << r.extra[0];
        EXPECT_EQ(q.autopilot, r.autopilot) << r.extra[0];
        // Without a request the remaining fields mean nothing, so the zeros of the last row are
        // never compared.
        if (!q.present) continue;
        EXPECT_TRUE(q.valid) << r.extra[0];
        EXPECT_EQ(q.stageType, r.stageType) << r.extra[0];
        EXPECT_EQ(q.missionId, r.missionId) << r.extra[0];
    }
    eng::AppOptions bad;
    bad.extra = {"--autopilot", "--battle", "xyz"};
    EXPECT_FALSE(parseBattleOption(bad).valid) << "a bad battle is not replaced by the default one";
}

// ---- the real battle ----

// What one flight of the pilot did.
struct Flight {
    uint64_t seed = 0;
    long frames = 0;            // battle frames flown
    // Also false when the flight ended short of the requested frames for another reason than
    // death; deathFrame then stays at -1.
    bool survived = true;
    long deathFrame = -1;
    int hits = 0;               // frames on which she lost hit points
    int minHp = 0, maxHp = 0;
    int kills = 0, killScore = 0;
    // scoreAtHalf is taken when the battle's frame count equals half the requested distance, and
    // stays 0 if the flight ends before that.
    float score = 0, scoreAtHalf = 0;
    int stars = 0;
    int itemsSeen = 0;          // most items alive at once
    float maxStepSeen = 0;      // longest move between two controllable frames
    // Only frames on which she could be steered are counted here, so the entrance does not distort
    // the share spent in the lower half.
    long lowerHalfFrames = 0, controlFrames = 0;
    std::vector<Vec2> track;    // her position on every frame

    std::string line() const {
        char buf[320];
        // The seed is cast because uint64_t is not the same type on every platform, while %llu
        // wants unsigned long long. The share of the lower half falls back to 0 when she was never
        // controllable, which avoids a division by zero.
        std::snprintf(buf, sizeof buf,
                      "seed %llu: %s frames=%ld hits=%d hp=%d/%d kills=%d killscore=%d score=%.0f stars=%d "
                      "items<=%d lower=%.0f%%",
                      static_cast<unsigned long long>(seed), survived ? "survived" : "died", frames, hits, minHp, maxHp,
                      kills, killScore, double(score), stars, itemsSeen,
                      controlFrames ? 100.0 * double(lowerHalfFrames) / double(controlFrames) : 0.0);
        return buf;
    }
};

// Runs the real game headless for each test. SetUp brings up services, tables, profile and
// application; startMission puts a fresh battle into the running scene, and fly steps it while
// gathering a Flight. One test may fly several times, so every flight has to start from the same
// state.
class AutopilotFlight : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.start("autopilot", VK_ASSETS));
        ASSERT_TRUE(GameDataManger::getInstance()->RegisterAllDataMode());
        BaseGameData::getInstance()->LoadLocalData();
        ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
        // One frame before the test begins; startMission then relies on the director having a
        // running scene.
        gamehost::app()->stepAndDraw(false);
    }
    void TearDown() override {
        // The pilot lets go before the director's reset takes down the scene and the battle in it.
        pilot.detach();
        eng::Director::getInstance()->reset();
        EXPECT_FALSE(GameLayer::isExist()) << "the battle outlived its scene";
        battle = nullptr;
        // This pointer is static and would carry over into the next test, while the tables it was
        // looked up in are destroyed at the end of this function.
        GameLayer::curMissionData = nullptr;
        eng::SpriteFrameCache::getInstance()->removeAll();
        services.stop();
        GameDataManger::destroyInstance();
    }

    // Mission 11001 from its first frame, the random streams seeded with `seed`.
    GameLayer* startMission(uint64_t seed) {
        eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
        if (!scene) return nullptr;
        // Takes out the battle of an earlier flight along with everything else in the scene, so
        // two battles never run side by side.
        scene->removeAllChildren();
        battle = nullptr;
        gamehost::app()->stepAndDraw(false); // a removed battle goes at the end of the frame
        // Seeding comes after the clean-up frame, so nothing that frame draws can shift the
        // streams. Seeding earlier could make a second flight with the same seed differ from the
        // first.
        eng::Random::seedAll(seed);
        auto* table = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        // Has to be in place before the layer is created. An unknown mission leaves it null, and
        // then no battle is made at all.
        GameLayer::curMissionData = table ? table->getMissionDataById(kAutopilotDefaultMission) : nullptr;
        if (!GameLayer::curMissionData) return nullptr;
        battle = GameLayer::createInstance(GameLayer::STAGE);
        if (battle) scene->addChild(battle);
        return battle;
    }

    // Looked up through the layers on each call and null as soon as one link is missing, so
    // callers can test the result instead of holding on to an old pointer.
    PlayerPlane* heroine() const {
        return battle && battle->getPlayer_layer() ? battle->getPlayer_layer()->getPlayerPlane() : nullptr;
    }

    // Flies `frames` battle frames of mission 11001, with the pilot attached or (for comparison)
    // with nobody at the controls.
    Flight fly(uint64_t seed, long frames, bool withPilot = true) {
        Flight f;
        f.seed = seed;
        if (!startMission(seed)) {
            // A function that returns a value cannot use the ASSERT macros, so the failure is
            // recorded by hand and an empty flight is returned.
            ADD_FAILURE() << "mission 11001 did not start";
            return f;
        }
        if (withPilot) pilot.attach();
        PlayerPlane* plane = heroine();
        f.maxHp = f.minHp = plane ? plane->getMaxHp() : 0;
        int lastHp = f.maxHp;
        bool wasControllable = false;
        Vec2 last;
        // A death stops the distance and opens the revive panel: the flight is over then.
        for (long step = 0; step < frames + 600 && battle->getFrames() < frames; ++step) {
            gamehost::app()->stepAndDraw(false);
            if (!GameLayer::isExist()) break;
            plane = heroine();
            if (!plane) break;
            const Vec2 at = plane->getPosition();
            f.track.push_back(at);
            const bool controllable = plane->getIsCanControl() && !plane->getIsDead() && !plane->getIsDeadState();
            // Measured only when she was controllable on the previous frame as well. Otherwise the
            // way she is carried during the entrance would pass for a jump by the pilot.
            if (controllable && wasControllable) f.maxStepSeen = std::max(f.maxStepSeen, at.distance(last));
            if (controllable) {
                ++f.controlFrames;
                if (at.y <= 480) ++f.lowerHalfFrames;
            }
            wasControllable = controllable;
            last = at;
            // Compares with the frame before, so several hits within one frame count once, and
            // healing counts as none.
            if (plane->getHp() < lastHp) ++f.hits;
            lastHp = plane->getHp();
            f.minHp = std::min(f.minHp, lastHp);
            if (EnemyLayer* l = battle->getEnemy_Layer()) f.itemsSeen = std::max(f.itemsSeen, int(l->getAllItem().size()));
            if (battle->getFrames() == frames / 2) f.scoreAtHalf = battle->getScore();
            // Checked after the figures above are updated, so the fatal frame still enters hits,
            // minHp and track.
            if (plane->getIsDead() || plane->getIsDeadState()) {
                f.survived = false;
                f.deathFrame = battle->getFrames();
                break;
            }
        }
        f.frames = battle->getFrames();
        // Covers the endings without a death, such as running into the cap on steps.
        if (f.frames < frames) f.survived = false;
        f.kills = battle->getAllKillNum();
        f.killScore = battle->getKillscore();
        f.score = battle->getScore();
        f.stars = battle->getStars();
        // Frees the pilot, so the next flight can attach it to its own battle.
        pilot.detach();
        return f;
    }

    gamehost::Services services;
    // Only borrowed: the scene holds the battle, and this pointer is cleared whenever the scene is
    // emptied.
    GameLayer* battle = nullptr;
    Autopilot pilot;
};

TEST_F(AutopilotFlight, SteersOnlyWhileTheHeroineIsControllable) {
    ASSERT_NE(startMission(1), nullptr);
    pilot.attach();
    PlayerPlane* plane = heroine();
    ASSERT_NE(plane, nullptr);
    // The entrance: the pilot keeps off her.
    int guard = 0;
    while (!plane->getIsCanControl() && guard++ < 900) {
        gamehost::app()->stepAndDraw(false);
        // Asked again after the step, because control may have been handed over during it, and
        // from then on steering is allowed.
        if (!plane->getIsCanControl()) {
            EXPECT_EQ(pilot.framesSteered(), 0);
        }
    }
    ASSERT_TRUE(plane->getIsCanControl()) << "the entrance never ended";
    gamehost::app()->stepAndDraw(false);
    gamehost::app()->stepAndDraw(false);
    EXPECT_GT(pilot.framesSteered(), 0);
    // Deciding draws nothing from the random streams.
    eng::Random game = eng::Random::game(), effects = eng::Random::effects();
    EXPECT_TRUE(pilot.step());
    EXPECT_TRUE(game.mt() == eng::Random::game().mt() && effects.mt() == eng::Random::effects().mt());
    EXPECT_EQ(game.lrand48(), eng::Random::game().lrand48());
    // Dying: not a single move more.
    plane->BlowUp();
    ASSERT_TRUE(plane->getIsDeadState() || plane->getIsDead());
    const long steered = pilot.framesSteered();
    // Kept as a copy, since the plane itself may be gone after the frames that follow.
    const Vec2 at = plane->getPosition();
    for (int i = 0; i < 120 && GameLayer::isExist(); ++i) gamehost::app()->stepAndDraw(false);
    EXPECT_EQ(pilot.framesSteered(), steered);
    if (GameLayer::isExist()) {
        EXPECT_EQ(heroine()->getPosition(), at);
    }
}

// Both flights run in the same process, so the second also shows whether anything is left over
// from the first. Tracks are compared position by position with no tolerance: one differing frame
// fails the test.
TEST_F(AutopilotFlight, MovesLikeAFingerAndRepeatsItselfForASeed) {
    const Flight a = fly(3, 900);
    const Flight b = fly(3, 900);
    ASSERT_GT(a.controlFrames, 0);
    // The step is the distance between two stored positions, hence a slightly wider allowance for
    // rounding than for a single decision.
    EXPECT_LE(a.maxStepSeen, pilot.settings().maxStep + 0.01f) << "she never jumps";
    ASSERT_EQ(a.track.size(), b.track.size());
    EXPECT_TRUE(a.track == b.track) << "the same seed flies the same way";
    EXPECT_EQ(a.kills, b.kills);
    EXPECT_EQ(a.score, b.score);
}

TEST_F(AutopilotFlight, SurvivesTheFirstMinuteOfTheFirstMissionAndItsTargetsDieScoreAndDrop) {
    const long kMinute = 3600;
    const uint64_t seeds[] = {1, 2, 3, 4, 5};
    int survivors = 0;
    // The checks inside the loop hold for each seed, even for a flight that ends in death; only
    // survival is judged over all the seeds together.
    for (uint64_t seed : seeds) {
        const Flight f = fly(seed, kMinute);
        std::printf("autopilot %s\n", f.line().c_str());
        RecordProperty("seed" + std::to_string(seed), f.line());
        if (f.survived) ++survivors;
        SCOPED_TRACE(f.line());
        // The enemies it shoots die and score, and what they drop shows up.
        EXPECT_GT(f.kills, 0);
        EXPECT_GT(f.killScore, 0);
        EXPECT_GT(f.score, f.scoreAtHalf) << "the score keeps growing";
        EXPECT_GT(f.itemsSeen, 0);
        EXPECT_GT(f.stars, 0) << "it picks up what drops";
        // More than 80 percent, written in whole numbers: with 3000 controllable frames, at least
        // 2401 must be in the lower half.
        EXPECT_GT(f.lowerHalfFrames * 10, f.controlFrames * 8) << "it keeps to the lower half";
    }
    EXPECT_GE(survivors, 4) << "of " << std::size(seeds) << " seeds";
    // The same minute with nobody at the controls: the mission does threaten her.
    const Flight idle = fly(seeds[0], kMinute, false);
    std::printf("unpiloted %s\n", idle.line().c_str());
    EXPECT_GT(idle.hits, 0) << idle.line();
}

} // namespace

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 11); }
