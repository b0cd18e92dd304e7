// Death, revive dash, the last revive and the stage victory, in the real battle.
#include "BattleHarness.h"
#include "results/GameClearing.h"
#include "results/GameFail.h"
#include "actors/PlayerPlane.h"
#include "audio/SoundManager.h"
#include "battle/MapLayer.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/MissionData.h"

namespace battletest {
namespace {

bool playedEffect(platform::RecordingAudio* audio, int id) {
    std::string want = std::string("playEffect ") + SoundManager::kEffectFiles[id] + " ";
    for (const auto& c : audio->calls)
        if (c.rfind(want, 0) == 0) return true;
    return false;
}

// Kills the heroine and steps until her death animation has reached the battle.
void killHeroine(GameLayer* battle, PlayerPlane* plane, const std::function<void(int)>& step) {
    bool pausedBefore = battle->getIsPause();
    plane->BlowUp();
    // The last death removes the plane with the battle's layers: look it up every frame.
    for (int i = 0; i < 600 && !battle->isEnded() && battle->getIsPause() == pausedBefore; ++i) {
        PlayerPlane* p = PlayerPlane::peekInstance();
        if (!p || !p->getIsDead()) break;
        step(1);
    }
}

TEST_F(BattleTest, ReviveDashBringsHerBackOnceThenTheRevivePanel) {
    BaseGameData::getInstance()->setisUsechong(true);
    BaseGameData::getInstance()->setchongciNum(2);
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    ASSERT_TRUE(runEntrance());
    PlayerPlane* plane = battle->getPlayer_layer()->getPlayerPlane();
    auto stepper = [this](int n) { step(n); };
    killHeroine(battle, plane, stepper);
    EXPECT_FALSE(plane->getIsDead());
    EXPECT_FALSE(battle->getIsPause()) << "no screen for the revive dash";
    EXPECT_TRUE(battle->getIsSprint());
    EXPECT_EQ(battle->getSprintType(), 2);
    EXPECT_FALSE(battle->getReviveDashAvailable());
    EXPECT_EQ(BaseGameData::getInstance()->getchongciNum(), 1);
    EXPECT_FLOAT_EQ(battle->getMap_Layer()->getMapSpeed(), 9.0f);
    step(40);
    EXPECT_NEAR(plane->getPosition().x, 320.0f, 1e-3);
    EXPECT_NEAR(plane->getPosition().y, 550.0f, 1e-3);
    // The dash runs out after 24 s and she dies; the second death takes the revive offer: the
    // battle pauses and is not over.
    for (int i = 0; i < 24 * 60 + 600 && !battle->getIsPause(); ++i) step(1);
    EXPECT_FALSE(battle->getIsSprint());
    EXPECT_TRUE(battle->getIsPause());
    EXPECT_FALSE(battle->isEnded());
    EXPECT_EQ(battle->getSprintType(), 0) << "a dead heroine's revive dash is over";
    EXPECT_FALSE(playedEffect(audio, 40));
}

TEST_F(BattleTest, AReviveDashHeldOverASegmentKeepsTheBattleTimeLeftNotTheClocks) {
    // 10 s of flight and a pause of any length: 14 s of the 24 s dash are left for the next
    // segment, however long the pause or the run's wall time took.
    BaseGameData::getInstance()->setisUsechong(true);
    BaseGameData::getInstance()->setchongciNum(1);
    ASSERT_NE(startBattle(GameLayer::ENDLESS), nullptr);
    ASSERT_TRUE(runEntrance());
    killHeroine(battle, battle->getPlayer_layer()->getPlayerPlane(), [this](int n) { step(n); });
    ASSERT_EQ(battle->getSprintType(), 2);
    step(300);
    battle->pauseGame();
    step(900);
    battle->resumeGame();
    step(300);
    battle->changeMap();
    EXPECT_NEAR(battle->getReviveDashTime(), 24000 - 10000, 1000 / 60 + 1) << "one frame either way";
}

TEST_F(BattleTest, DeathAfterTheLastReviveEndsTheBattleAtOnce) {
    const int stageTypes[] = {GameLayer::ENDLESS, GameLayer::STAGE};
    for (int type : stageTypes) {
        audio->calls.clear();
        ASSERT_NE(startBattle(type), nullptr);
        ASSERT_TRUE(runEntrance());
        battle->setRelifeTime(battle->getMaxRelifeTime());
        PlayerPlane* plane = battle->getPlayer_layer()->getPlayerPlane();
        killHeroine(battle, plane, [this](int n) { step(n); });
        EXPECT_TRUE(battle->isEnded()) << "stage type " << type;
        EXPECT_TRUE(playedEffect(audio, 40)) << "stage type " << type;
        // The battle's layers make way for the result: the defeat panel of a stage mission, the
        // tally of an endless run.
        ASSERT_EQ(battle->getChildrenCount(), 1u);
        if (type == GameLayer::STAGE) EXPECT_NE(dynamic_cast<GameFail*>(battle->getChildren()[0]), nullptr);
        else EXPECT_NE(dynamic_cast<GameClearing*>(battle->getChildren()[0]), nullptr);
        EXPECT_NE(battle->summaryLine().find("alive=no"), std::string::npos);
        EXPECT_NE(battle->summaryLine().find(" result=defeat boss=none"), std::string::npos) << battle->summaryLine();
    }
}

TEST_F(BattleTest, StageVictoryRatesTheStars) {
    ASSERT_NE(startBattle(GameLayer::STAGE), nullptr);
    mission_Data* m = GameLayer::curMissionData;
    ASSERT_NE(m, nullptr);
    m->star2 = 5;
    m->star3 = 10;
    const struct {
        int stars, rating;
    } rows[] = {{0, 1}, {4, 1}, {5, 2}, {9, 2}, {10, 3}, {40, 3}};
    for (const auto& r : rows) {
        battle->setStars(r.stars);
        EXPECT_EQ(battle->victoryRating(), r.rating) << r.stars << " stars";
    }
    ASSERT_TRUE(runEntrance());
    battle->showNextMission(true);
    EXPECT_EQ(analytics->events.back(), "levelComplete|" + m->name);
    PlayerPlane* plane = battle->getPlayer_layer()->getPlayerPlane();
    EXPECT_FALSE(plane->getIsFire());
    for (int i = 0; i < 600 && !battle->isEnded(); ++i) step(1);
    EXPECT_TRUE(battle->isEnded());
    EXPECT_TRUE(battle->getIsPause());
}

} // namespace
} // namespace battletest
