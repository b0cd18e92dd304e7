/*
 * Sets up and tears down a whole headless game around each battle test and offers the steps that
 * tests build on. SetUp writes small stage scripts before the tables are loaded and the
 * application is launched. startBattle then swaps a new battle into the running scene, runEntrance
 * carries it to the end of its entrance, and step advances it frame by frame. The fixture's battle
 * pointer is borrowed from the scene, so it is reset whenever the scene is emptied.
 */
#include "BattleHarness.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "actors/PlayerPlane.h"
#include "app/AppDelegate.h"
#include "app/GameScene.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/resources/SpriteFrameCache.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace battletest {

void BattleTest::SetUp() {
    ASSERT_TRUE(services.start("battle", VK_ASSETS, true));
    dataDir = services.dataDir;
    stageDir = services.stageDir;
    audio = services.audio;
    analytics = services.analytics;
    // The sink holds a pointer to this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    sink = eng::addLogSink([this](const std::string& l) { logLines.push_back(l); });
    // A fixed seed before anything else runs, so each test starts with the random streams in the
    // same state.
    eng::Random::seedAll(11);
    // Stage scripts the shipped content does not have yet: every endless segment an enemy
    // segment (kind 0), the six reward scripts kind 1, the first stage mission kind 0.
    for (int i = 1; i <= 15; ++i) {
        char name[32];
        // Endless names carry two digits, endless01 to endless15, whereas the reward names below
        // are not padded: reward0 to reward5.
        std::snprintf(name, sizeof name, "endless%02d.tmx", i);
        writeStage(name, 0);
    }
    for (int i = 0; i < 6; ++i) writeStage("reward" + std::to_string(i) + ".tmx", 1);
    writeStage("stage01.tmx", 0);
    loadTablesAndProfile();
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    step(1);
}

void BattleTest::TearDown() {
    // The scene and its battle go first, while services and tables still exist. The log sink stays
    // until later, so lines written during this clean-up are still collected.
    eng::Director::getInstance()->reset();
    EXPECT_FALSE(GameLayer::isExist()) << "the battle outlived its scene";
    battle = nullptr;
    GameLayer::curMissionData = nullptr;
    eng::SpriteFrameCache::getInstance()->removeAll();
    eng::removeLogSink(sink);
    services.stop();
    GameDataManger::destroyInstance();
}

// The kind is written as the type of the object group and also selects the record: kind 1 gets an
// id, any other kind a boss with an enemyid. The map is 20 by 30 tiles of 32, that is 640 by 960,
// so x = 320 is the middle. Tiled counts y downwards, which puts a negative y above the map.
void BattleTest::writeStage(const std::string& name, int kind) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<map version=\"1.0\" orientation=\"orthogonal\" width=\"20\" height=\"30\" tilewidth=\"32\" "
                       "tileheight=\"32\">\n"
                       " <objectgroup name=\"enemy\">\n"
                       "  <properties><property name=\"type\" type=\"int\" value=\"" +
                       std::to_string(kind) + "\"/></properties>\n" +
                       // One record far beyond any test's flight keeps the segment open: a stage
                       // with nothing left to spawn finishes on its own.
                       (kind == 1 ? "  <object x=\"320\" y=\"-1000000\"><properties><property name=\"id\" "
                                    "type=\"int\" value=\"30015\"/></properties><point/></object>\n"
                                  : "  <object x=\"320\" y=\"-1000000\"><properties><property name=\"isBoss\" "
                                    "type=\"int\" value=\"1\"/><property name=\"enemyid\" type=\"int\" "
                                    "value=\"42001\"/></properties><point/></object>\n") +
                       " </objectgroup>\n</map>\n";
    services.writeAsset("tmx/" + name, text);
}

void BattleTest::loadTablesAndProfile() {
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
}

std::vector<mission_Data*> BattleTest::endlessTable() const {
    auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    // A missing table gives an empty list, so callers can loop without a null check.
    return t ? t->getAllMissionInfiniteData() : std::vector<mission_Data*>{};
}

GameLayer* BattleTest::startBattle(int stageType, int missionId) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    scene->removeAllChildren();
    battle = nullptr;
    step(1); // a removed battle is destroyed at the end of the frame
    // Cleared first, so an endless battle does not inherit the mission of an earlier stage battle.
    GameLayer::curMissionData = nullptr;
    if (stageType == GameLayer::STAGE) {
        auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        GameLayer::curMissionData = t ? t->getMissionDataById(missionId) : nullptr;
    }
    battle = GameLayer::createInstance(stageType);
    if (battle) scene->addChild(battle);
    // Gives the new battle its first frame. The random streams are not seeded again here, so a
    // second battle in one test continues where the first left them.
    step(1);
    return battle;
}

bool BattleTest::runEntrance(int limit) {
    // The condition is tested before each step, so an entrance that is already over costs no
    // frame. Reaching the limit, or having no battle, gives false.
    for (int i = 0; i < limit && battle && !battle->getIsAddDis(); ++i) step(1);
    return battle && battle->getIsAddDis();
}

void BattleTest::step(int frames) {
    for (int i = 0; i < frames; ++i) gamehost::app()->stepAndDraw(false);
}

} // namespace battletest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 11); }
