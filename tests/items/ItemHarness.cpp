/*
 * Gives the item and buff tests a running game: it prepares data and services, puts a fresh battle
 * on screen, advances frames and places items. SetUp() launches the app once per test, and the
 * test then calls startBattle(), which fills in the battle, plane and buffs pointers the other
 * helpers and the tests work with. Those pointers do not own anything; they last until the next
 * startBattle() or TearDown(). Time passes only through step(), so a test decides exactly how many
 * frames go by.
 */
#include "ItemHarness.h"

#include <unistd.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "actors/EnemyLayer.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "app/AppDelegate.h"
#include "audio/SoundManager.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/render/Texture.h"
#include "engine/resources/SpriteFrameCache.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace itemtest {

namespace {

// Writes a stage map whose enemy group holds no objects, so the stage brings on no enemies by
// itself. The text is scrambled in place with the asset key before it is written, and the file is
// opened as binary so that no byte is altered on the way.
void writeQuietStage(const std::string& path) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<map version=\"1.0\" orientation=\"orthogonal\" width=\"20\" height=\"30\" tilewidth=\"32\" "
                       "tileheight=\"32\">\n <objectgroup name=\"enemy\">\n"
                       "  <properties><property name=\"type\" type=\"int\" value=\"0\"/></properties>\n"
                       " </objectgroup>\n</map>\n";
    platform::scramble(text, platform::assetKey());
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

const std::vector<std::string>& ItemTest::iconPictures() {
    static const std::vector<std::string> names = {
        "zt_hudun1.png", "zt_hudun2.png", "zt_xitieshi.png", "zt_chongci.png", "zt_shuangbei.png",
        "zt_huolimax.png", "zt_chongci2.png", "zt_laien.png", "zt_xun.png", "zt_miao.png", "zt_mengban.png"};
    return names;
}

// The order matters: services supply the folders that the stage files go into, and the data tables
// and the profile are loaded before the app launches. A failed assertion here makes GoogleTest
// skip the test body but still call TearDown().
void ItemTest::SetUp() {
    ASSERT_TRUE(services.start("items", VK_ASSETS, true));
    dataDir = services.dataDir;
    stageDir = services.stageDir;
    audio = services.audio;
    // A fixed seed gives each test the same random numbers on each run.
    eng::Random::seedAll(7);
    writeQuietStage(stageDir + "/tmx/endless01.tmx");
    writeQuietStage(stageDir + "/tmx/stage01.tmx");
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    step(1);
}

// Takes things down from the top: the scene with its battle first, then the picture cache and the
// services, and last the data tables the battle was reading.
void ItemTest::TearDown() {
    buffs = nullptr; // it goes with the battle
    eng::Director::getInstance()->reset();
    EXPECT_FALSE(GameLayer::isExist()) << "the battle outlived its scene";
    battle = nullptr;
    plane = nullptr;
    // In a stage mission this points at a record from GameDataManger, so it is cleared before that
    // manager is destroyed.
    GameLayer::curMissionData = nullptr;
    eng::SpriteFrameCache::getInstance()->removeAll();
    services.stop();
    GameDataManger::destroyInstance();
}

void ItemTest::startBattle(int stageType) {
    buffs = nullptr; // the old battle goes now
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    ASSERT_NE(scene, nullptr);
    // The old battle must be gone before the next is created, because GameLayer is reached as a
    // single instance. The frame stepped afterwards lets the removal finish.
    scene->removeAllChildren();
    step(1);
    GameLayer::curMissionData = nullptr;
    if (stageType == GameLayer::STAGE) {
        auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        ASSERT_NE(t, nullptr);
        // Set before createInstance(), so the mission is already known while the battle is being
        // built.
        GameLayer::curMissionData = t->getMissionDataById(11001);
    }
    battle = GameLayer::createInstance(stageType);
    ASSERT_NE(battle, nullptr);
    battle->unscheduleUpdate();
    scene->addChild(battle);
    // Leaves the loop as soon as the entrance is over; 900 frames, 15 seconds at 60 a second, is
    // only the limit that keeps a stuck entrance from hanging the run.
    for (int i = 0; i < 900 && !battle->getIsAddDis(); ++i) step(1);
    ASSERT_TRUE(battle->getIsAddDis()) << "the heroine's entrance did not end";
    ASSERT_NE(battle->getPlayer_layer(), nullptr);
    plane = battle->getPlayer_layer()->getPlayerPlane();
    ASSERT_NE(plane, nullptr);
    // Stops movement left over from the entrance, so the position set next is the one that the
    // distances in the tests are measured from.
    plane->getPlaneTexture()->stopAllActions();
    plane->setPosition(eng::Vec2(320, 200));
    // The battle's icon sheet as the loading screen brings it, with every icon the buffs show.
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("game/daojuzt.plist");
    for (const std::string& name : iconPictures()) requireFrame(name);
    buffs = &battle->getBuffs();
    // Sounds from the entrance are dropped, so sounds() starts from zero for the test.
    audio->calls.clear();
}

void ItemTest::step(int frames) {
    for (int i = 0; i < frames; ++i) gamehost::app()->stepAndDraw(false);
}

int ItemTest::sounds(int id) const {
    // The trailing space ends the file name, so a longer name that begins the same way is not
    // counted. The id indexes the table directly and must be a valid one; -1 is not.
    std::string want = std::string("playEffect ") + SoundManager::kEffectFiles[id] + " ";
    int n = 0;
    for (const auto& c : audio->calls)
        if (c.rfind(want, 0) == 0) ++n;
    return n;
}

void ItemTest::requireFrame(const std::string& name) {
    // An expectation rather than an assertion, so one run lists all the missing pictures.
    EXPECT_NE(eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name), nullptr)
        << name << " is missing from the built sprite sheets";
}

// Needs a started battle. Returns null when the id has no record; otherwise the enemy layer holds
// the item, and the centred anchor makes `at` its middle.
Item* ItemTest::placeItem(int id, const eng::Vec2& at) {
    Item* item = Item::create(id);
    if (!item) return nullptr;
    item->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    item->setPosition(at);
    battle->getEnemy_Layer()->addChild(item, 100);
    return item;
}

} // namespace itemtest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 7); }
