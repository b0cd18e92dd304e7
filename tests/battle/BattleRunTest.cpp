// The battle run: counters, score rules, bombs, the endless segment chain, the frame loop.
#include <cmath>

#include "BattleHarness.h"
#include "actors/EnemyLayer.h"
#include "actors/PlayerPlane.h"
#include "battle/BattleLaunch.h"
#include "battle/MapLayer.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/MissionData.h"
#include "data/PlaneData.h"
#include "engine/actions/Actions.h"
#include <SDL.h>

#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/resources/TextureCache.h"
#include "engine/render/Sprite.h"

namespace battletest {
namespace {

// Gives the current heroine a passive skill of one type for the test, and takes it back.
class PassiveSkill {
public:
    // Swaps a pointer to this object's own skill_ into the current plane's data and remembers the
    // pointer that was there. The battle then reads the skill through that pointer, so the bonus
    // lasts exactly as long as this object's scope. Without a current plane nothing is swapped and
    // plane_ stays null.
    PassiveSkill(int type, int num) {
        plane_ = BaseGameData::getInstance()->getCurPlane();
        if (!plane_) return;
        saved_ = plane_->skill;
        skill_.type = type;
        skill_.num = num;
        plane_->skill = &skill_;
    }
    // Puts the old pointer back before skill_ goes out of existence, or the profile would be left
    // pointing at dead stack memory. Two of these alive at once must end in reverse order, which
    // nested scopes give by themselves.
    ~PassiveSkill() {
        if (plane_) plane_->skill = saved_;
    }

private:
    PLANE_DATA* plane_ = nullptr;
    // Borrowed from the plane, never freed here; null is a valid saved value and is restored as
    // such.
    plane_SkillData* saved_ = nullptr;
    plane_SkillData skill_;
};

// Runs one combo kill by kill and checks the score gained by each. The first two kills pay
// nothing, the third pays 20, and from the fourth on the pay is 20 times the kill's place in the
// combo: 80, 100, 120.
TEST_F(BattleTest, ComboScoreFollowsTheTableAndTheWindowEndsIt) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    // A skill of type 0 stands in for the heroine's own one, so no bonus of hers changes the sums.
    // It needs a name to live until the end of the test.
    PassiveSkill none(0, 0);
    // Score added by the k-th kill of one combo (no bonus), and AllConKill after it.
    const struct {
        // From the third kill on, AllConKill grows by the length of the combo so far: 3, then 3 +
        // 4 = 7, 7 + 5 = 12, 12 + 6 = 18.
        int gain, allConKill;
    } rows[] = {{0, 0}, {0, 0}, {20, 3}, {80, 7}, {100, 12}, {120, 18}};
    for (const auto& r : rows) {
        float before = battle->getRawScore();
        battle->addKill();
        EXPECT_FLOAT_EQ(battle->getRawScore() - before, float(r.gain)) << "kill " << battle->getKill();
        EXPECT_EQ(battle->getAllConKill(), r.allConKill) << "kill " << battle->getKill();
    }
    // The sum of the gains in the table: 20 + 80 + 100 + 120.
    EXPECT_EQ(battle->getConKillscore(), 320);
    EXPECT_EQ(battle->getAllKillNum(), 6);
    // The middle factor doubles from the 68th kill of a combo: 20 x 68 x 2.
    while (battle->getKill() < 67) battle->addKill();
    float before = battle->getRawScore();
    battle->addKill();
    EXPECT_FLOAT_EQ(battle->getRawScore() - before, 20.0f * 68 * 2);
    // One second without a kill ends the combo; the next kill starts a new one.
    step(55);
    // 55 frames at 60 a second are still inside the one-second window; the ten after them bring it
    // to 65 and past its end.
    EXPECT_EQ(battle->getKill(), 68);
    step(10);
    EXPECT_EQ(battle->getKill(), 0);
    before = battle->getRawScore();
    battle->addKill();
    battle->addKill();
    // Two kills pay nothing at the start of a combo, so an unchanged score shows that the count
    // really began again from one and did not go on from 68.
    EXPECT_FLOAT_EQ(battle->getRawScore(), before);
}

// Each block puts in one skill and gives it back at its closing brace, so the bonuses never add
// up, while the battle and its counters carry on from block to block.
TEST_F(BattleTest, ScoreBonusesOfThePassiveSkill) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    {
        PassiveSkill combo(9, 50);
        // The two kills that pay nothing come first, so that the next one is the third and shows
        // the bonus on the flat 20 points: 20 x 150 / 100 = 30.
        for (int i = 0; i < 2; ++i) battle->addKill();
        float before = battle->getRawScore();
        battle->addKill();
        EXPECT_FLOAT_EQ(battle->getRawScore() - before, 30.0f); // 150 / 5
        before = battle->getRawScore();
        battle->addKill();
        EXPECT_FLOAT_EQ(battle->getRawScore() - before, 120.0f); // 20 x 4 x 150 / 100
    }
    {
        PassiveSkill stars(8, 50);
        float before = battle->getRawScore();
        battle->addStars(3);
        EXPECT_FLOAT_EQ(battle->getRawScore() - before, 9.0f); // 2 x 3 x 150 / 100
        // The bonus raises only the score; the number of stars collected stays 3.
        EXPECT_EQ(battle->getStars(), 3);
    }
    {
        PassiveSkill none(0, 0);
        float before = battle->getRawScore();
        battle->addStars(1);
        EXPECT_FLOAT_EQ(battle->getRawScore() - before, 2.0f);
        battle->addKillScore(500);
        // Exactly 500 although four combo kills were counted above: combo points are kept in a
        // separate sum from the kill score.
        EXPECT_EQ(battle->getKillscore(), 500);
    }
    {
        // This bonus is applied when the score is read: 1000 x 120 / 100 = 1200 from getScore,
        // while the raw score keeps its 1000. The other checks of this test therefore compare the
        // raw score.
        PassiveSkill total(3, 20);
        battle->setScore(1000);
        EXPECT_FLOAT_EQ(battle->getScore(), 1200.0f);
        EXPECT_FLOAT_EQ(battle->getRawScore(), 1000.0f);
    }
}

// Measures one frame at a time: the distance grows by the map speed, and the score by 0.4 for each
// point of distance, so 3 gives 1.2 and 9 gives 3.6. A distance bonus of 10 % raises the score
// part to 1.32 and leaves the distance alone.
TEST_F(BattleTest, DistanceAndDistanceScorePerFrame) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    EXPECT_FALSE(battle->getIsAddDis());
    float d0 = battle->getDistance();
    step(10);
    EXPECT_FLOAT_EQ(battle->getDistance(), d0) << "nothing advances before the heroine's entrance ends";
    ASSERT_TRUE(runEntrance());
    MapLayer* map = battle->getMap_Layer();
    ASSERT_NE(map, nullptr);
    const struct {
        const char* what;
        int passiveType, num;
        float speed, distanceStep, scoreStep;
    } rows[] = {
        {"normal speed", 0, 0, 3.0f, 3.0f, 1.2f},
        {"distance bonus 10 %", 7, 10, 3.0f, 3.0f, 1.32f},
        {"sprint speed", 0, 0, 9.0f, 9.0f, 3.6f},
        {"stopped", 0, 0, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& r : rows) {
        PassiveSkill skill(r.passiveType, r.num);
        map->setMapSpeen(r.speed);
        // A negative speed must leave the one set on the line before in force; otherwise the steps
        // measured below would not match the row.
        map->setMapSpeen(-1); // ignored
        float d = battle->getDistance(), s = battle->getRawScore();
        step(1);
        // Compared with a tolerance because each step is the difference of two running float
        // totals.
        EXPECT_NEAR(battle->getDistance() - d, r.distanceStep, 1e-3) << r.what;
        EXPECT_NEAR(battle->getRawScore() - s, r.scoreStep, 1e-3) << r.what;
    }
    // The last row left the map stopped at speed 0, so this also shows that slowing down sets the
    // normal speed outright and does not subtract from the present one.
    map->MapSpeedDown();
    EXPECT_FLOAT_EQ(map->getMapSpeed(), 3.0f);
    map->MapSpeedUP2();
    EXPECT_FLOAT_EQ(map->getMapSpeed(), 19.5f);
    // The scroll step is a value of its own and need not equal the speed: here it is 20 for a
    // speed of 19.5.
    EXPECT_FLOAT_EQ(map->getScrollStep(), 20.0f);
}

// A stage battle takes at most 3 bombs along and an endless one at most 9: 12 in the profile
// become 3 or 9, while 2 stay 2 in either kind.
TEST_F(BattleTest, BombsAreCappedByTheKindOfBattle) {
    const struct {
        int profileBombs, stageType, expected;
    } rows[] = {{12, GameLayer::STAGE, 3}, {12, GameLayer::ENDLESS, 9}, {2, GameLayer::STAGE, 2}, {2, GameLayer::ENDLESS, 2}};
    for (const auto& r : rows) {
        // Set before the battle is created, since the count is checked straight after the start.
        BaseGameData::getInstance()->setBoomNum(r.profileBombs);
        ASSERT_NE(startBattle(r.stageType), nullptr);
        EXPECT_EQ(battle->getBombNum(), r.expected) << r.profileBombs << " bombs, stage type " << r.stageType;
        // The cap belongs to the battle's own count; the profile keeps all its bombs.
        EXPECT_EQ(BaseGameData::getInstance()->getBoomNum(), r.profileBombs);
    }
}

TEST_F(BattleTest, OnlyStageTypesZeroAndOneMakeABattle) {
    EXPECT_EQ(GameLayer::create(2), nullptr);
    EXPECT_EQ(GameLayer::create(-1), nullptr);
    // The two refused calls must not leave a half-made battle registered, or the start below would
    // find one already there.
    EXPECT_FALSE(GameLayer::isExist());
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    // Asked for another stage type on purpose: the existing battle comes back as it is, with the
    // type it was made with.
    EXPECT_EQ(GameLayer::createInstance(GameLayer::ENDLESS), battle) << "a second battle is never made";
    EXPECT_EQ(battle->getName(), "GameLayer");
    EXPECT_EQ(battle->getMaxMission(), 35);
}

TEST_F(BattleTest, EndlessRecordWrapsIntoTheLastFive) {
    auto table = endlessTable();
    // The rows below read up to index 14, so a shorter table has to stop the test here.
    ASSERT_GE(table.size(), 15u);
    int n = int(table.size());
    const struct {
        int curMission;
        // Up to n the record is simply curMission - 1. Beyond n it is 10 + (curMission - n - 1) %
        // 5: n + 5 gives 14, n + 6 starts again at 10, and n + 12 gives 10 + 11 % 5 = 11.
        size_t index;
    } rows[] = {{1, 0}, {n, size_t(n - 1)}, {n + 1, 10}, {n + 2, 11}, {n + 5, 14}, {n + 6, 10}, {n + 12, 11}};
    for (const auto& r : rows) EXPECT_EQ(GameLayer::endlessRecord(r.curMission), table[r.index]) << r.curMission;

    // Through the chain: the segment after the reward segment that follows segment n plays
    // record 10.
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    EXPECT_EQ(GameLayer::curMissionData, table[0]);
    // Jumps to the end of the table without playing the segments before it.
    battle->setCurMission(n);
    battle->BossDead(); // enemy segment over: a reward segment
    ASSERT_NE(battle->getEnemy_Layer(), nullptr);
    EXPECT_EQ(battle->getEnemy_Layer()->getStageType(), EnemyLayer::REWARD);
    // Reward scripts go round in six by the segment just finished: with 15 records, (15 - 1) % 6 =
    // 2 gives reward2.tmx.
    EXPECT_EQ(battle->getEnemy_Layer()->getScriptFile(), "reward" + std::to_string((n - 1) % 6) + ".tmx");
    battle->BossDead(); // reward segment over: the next enemy segment
    EXPECT_EQ(battle->getCurMission(), n + 1);
    EXPECT_EQ(GameLayer::curMissionData, table[10]);
    EXPECT_EQ(battle->getEnemy_Layer()->getScriptFile(), table[10]->tmx);
    EXPECT_EQ(battle->getEnemy_Layer()->getStageType(), EnemyLayer::NORMAL);
    // back() on an empty vector is undefined, so an empty event list must end the test first.
    ASSERT_FALSE(analytics->events.empty());
    EXPECT_EQ(analytics->events.back(), "levelBegin|" + table[10]->name);
}

// Follows the chain frame by frame, where the previous test jumps through it with BossDead.
// showNextMission only begins the change; the new enemy layer appears later, when the band of
// clouds has passed, so the test has to step until it sees the new segment.
TEST_F(BattleTest, EndlessChainRunsTransferAndPictureChange) {
    auto table = endlessTable();
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    ASSERT_TRUE(runEntrance());
    MapLayer* map = battle->getMap_Layer();
    // The enemy segment ends: transfer speed, the reward picture behind a band of clouds.
    battle->showNextMission(false);
    EXPECT_EQ(analytics->events.back(), "levelComplete|" + table[0]->name);
    EXPECT_FLOAT_EQ(map->getMapSpeed(), map->getSprintSpeed());
    EXPECT_NE(map->getPendingPicture().find("bgreward.png"), std::string::npos);
    int frames = 0;
    // The frame limit turns a chain that never moves on into a failure and not an endless loop;
    // 2000 frames are about 33 seconds of play.
    while (battle->getEnemy_Layer()->getStageType() != EnemyLayer::REWARD && frames < 2000) {
        step(1);
        ++frames;
    }
    ASSERT_LT(frames, 2000) << "the band never left the screen";
    EXPECT_EQ(map->getBand(), nullptr);
    // The background consists of two pictures, and both must have changed, or the old scenery
    // would scroll back in.
    EXPECT_NE(map->getPictureFileA().find("bgreward.png"), std::string::npos);
    EXPECT_NE(map->getPictureFileB().find("bgreward.png"), std::string::npos);
    EXPECT_EQ(analytics->events.back(), "levelBegin|无尽奖励关");
    // The reward segment ends: one of the four pictures, the next record.
    battle->showNextMission(false);
    EXPECT_EQ(analytics->events.back(), "levelComplete|无尽奖励关");
    frames = 0;
    // The mission number stays at 1 during the reward segment, so its change marks the start of
    // the next enemy segment.
    while (battle->getCurMission() == 1 && frames < 2000) {
        step(1);
        ++frames;
    }
    ASSERT_EQ(battle->getCurMission(), 2);
    EXPECT_EQ(GameLayer::curMissionData, table[1]);
    EXPECT_FLOAT_EQ(map->getMapSpeed(), 3.0f) << "the sprint stops when the next enemy segment starts";
    EXPECT_EQ(map->getPictureFileA().find("bgreward.png"), std::string::npos);
    // Which of the four pictures comes is not fixed, so the test only checks that it is a
    // background and no longer the reward one.
    EXPECT_NE(map->getPictureFileA().find("/bg"), std::string::npos);
}

TEST_F(BattleTest, PauseStopsTheBattleButNotWhatIsShownOverIt) {
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    ASSERT_TRUE(runEntrance());
    MapLayer* map = battle->getMap_Layer();
    battle->pauseGame();
    EXPECT_TRUE(battle->getIsPause());
    EXPECT_FLOAT_EQ(audio->musicVolume, 25.0f);
    float y = map->getPictureA()->getPositionY();
    float d = battle->getDistance();
    // A panel added after the pause keeps its actions running.
    eng::Node* panel = eng::Node::create();
    battle->addChild(panel, GameLayer::kPanelZ);
    panel->runAction(eng::MoveBy::create(0.5f, eng::Vec2(100, 0)));
    // One second, twice the length of the move, so the panel must have arrived at 100 while the
    // map picture and the distance stand still.
    step(60);
    EXPECT_FLOAT_EQ(map->getPictureA()->getPositionY(), y);
    EXPECT_FLOAT_EQ(battle->getDistance(), d);
    EXPECT_FLOAT_EQ(panel->getPositionX(), 100.0f);
    battle->resumeGame();
    EXPECT_FLOAT_EQ(audio->musicVolume, 65.0f);
    step(2);
    EXPECT_GT(battle->getDistance(), d);
}

// Checks the option parser alone first, then the whole way from the option to a running battle.
TEST_F(BattleTest, BattleFromTheCommandLineGoesThroughTheLoadingScreen) {
    const struct {
        std::vector<std::string> extra;
        bool present, valid;
        int stageType, missionId;
    } rows[] = {{{"--battle", "endless"}, true, true, 0, 0},
                {{"--battle=11001"}, true, true, 1, 11001},
                {{"--battle", "abc"}, true, false, 0, 0},
                {{"--battle"}, true, false, 0, 0},
                {{"--frames"}, false, false, 0, 0}};
    for (const auto& r : rows) {
        eng::AppOptions o;
        o.extra = r.extra;
        BattleRequest q = parseBattleOption(o);
        EXPECT_EQ(q.present, r.present);
        EXPECT_EQ(q.valid, r.valid);
        // For a refused option only the two flags count; the other fields are not looked at.
        if (q.valid) {
            EXPECT_EQ(q.stageType, r.stageType);
            EXPECT_EQ(q.missionId, r.missionId);
        }
    }
    eng::AppOptions o;
    o.extra = {"--battle", "99999"};
    // The number is well formed, so the parser takes it; the start fails later, when the mission
    // is looked up.
    EXPECT_FALSE(startBattleFromOptions(o)) << "no such mission";
    o.extra = {"--battle", "11001"};
    ASSERT_TRUE(startBattleFromOptions(o));
    // The loading screen decodes its sheets on a worker thread: give it real time.
    for (int i = 0; i < 5000 && !GameLayer::isExist(); ++i) {
        step(1);
        // Sleeps only while pictures are still being decoded. Without it the 5000 frames could run
        // out before the worker thread is done, since headless frames take hardly any time.
        if (eng::Director::getInstance()->getTextureCache()->hasPendingAsync()) SDL_Delay(1);
    }
    // The message is built only when the assertion fails; the lambda then joins the collected log
    // lines to show why no battle came up.
    ASSERT_TRUE(GameLayer::isExist()) << [this] {
        std::string all;
        for (const auto& l : logLines) all += l + "\n";
        return all;
    }();
    // The loading screen made this battle, not startBattle, so the fixture's pointer has to be
    // filled in by hand before the checks below use it.
    battle = GameLayer::getInstance();
    EXPECT_EQ(battle->getStageType(), GameLayer::STAGE);
    EXPECT_EQ(GameLayer::curMissionData->missionId, 11001);
    EXPECT_TRUE(runEntrance());
    EXPECT_NE(battle->summaryLine().find("alive=yes"), std::string::npos);
    EXPECT_NE(battle->summaryLine().find(" result=running boss=none"), std::string::npos) << battle->summaryLine();
}

} // namespace
} // namespace battletest
