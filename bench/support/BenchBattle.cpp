/*
 * Sets up a throwaway data folder and stage folder under the system's temporary directory, starts
 * the headless application on them and steps it until the endless battle is running. The
 * constructor makes the folders and hands over to start(), which gives up at the first step that
 * fails and so leaves battle_ null. The destructor takes everything down in either case.
 */
#include "bench/support/BenchBattle.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "battle/GameLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace bench {
namespace {

constexpr unsigned kSeed = 5;

// The object properties go into the XML as they are, so they must already be well-formed property
// elements. The tmx folder has to exist beforehand, because ofstream creates no directories.
void writeQuietScript(const std::string& dir, const std::string& name, const QuietScript& s) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<map version=\"1.10\" orientation=\"orthogonal\" width=\"10\" height=\"30\" tilewidth=\"64\" "
                       "tileheight=\"64\">\n <objectgroup name=\"enemy\">\n"
                       "  <properties><property name=\"type\" type=\"int\" value=\"" +
                       std::to_string(s.groupType) + "\"/></properties>\n  <object x=\"320\" y=\"" +
                       std::to_string(s.y) + "\"><properties>" + s.objectProperties +
                       "</properties><point/></object>\n </objectgroup>\n</map>\n";
    platform::scramble(text, platform::assetKey());
    std::ofstream(dir + "/tmx/" + name, std::ios::binary) << text;
}

} // namespace

BenchBattle::BenchBattle(const std::string& tag, const QuietScript& script) {
    namespace fs = std::filesystem;
    // Tag and process id together keep benchmarks that run at the same time out of each other's
    // folders.
    base_ = (fs::temp_directory_path() / ("vk-" + tag + "-bench-" + std::to_string(::getpid()))).string();
    fs::remove_all(base_);
    fs::create_directories(base_ + "/data");
    fs::create_directories(base_ + "/stages/tmx");
    eng::setLogQuiet(true);
    if (!start(script)) battle_ = nullptr;
}

bool BenchBattle::start(const QuietScript& script) {
    eng::AppOptions o;
    o.headless = true;
    o.hasSeed = true;
    o.seed = kSeed;
    o.assetsDir = VK_ASSETS;
    o.dataDir = base_ + "/data";
    if (!app_.initHost(o) || !AppDelegate::setUpServices(o)) return false;
    // The temporary stage folder is listed ahead of the built assets so that a quiet script stands
    // in for the stage script of the same name.
    if (auto* fsvc = dynamic_cast<platform::FileService*>(&eng::files()))
        fsvc->setAssetRoots({base_ + "/stages", VK_ASSETS});
    eng::Random::seedAll(kSeed);
    // A tutorial overlay would pause the battle being measured.
    BaseGameData::setNewProfileTutorials(false);
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    auto* missions = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    if (!missions) return false;
    // The file names come from the mission table, so this has to follow the loading of the tables
    // and precede the battle.
    for (mission_Data* m : missions->getAllMissionInfiniteData()) writeQuietScript(base_ + "/stages", m->tmx, script);
    if (!app_.applicationDidFinishLaunching()) return false;
    app_.stepAndDraw(false);
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return false;
    scene->removeAllChildren();
    app_.stepAndDraw(false);
    battle_ = GameLayer::createInstance(GameLayer::ENDLESS);
    if (!battle_) return false;
    scene->addChild(battle_);
    // At 1/60 s a step, 900 steps are 15 seconds of play; reaching that limit still returns true.
    for (int i = 0; i < 900 && !battle_->getIsAddDis(); ++i) app_.stepAndDraw(false);
    return true;
}

// The scene, and the battle in it, goes first, while services and game data still exist.
BenchBattle::~BenchBattle() {
    eng::Director::getInstance()->reset();
    AppDelegate::tearDownServices();
    GameDataManger::destroyInstance();
    app_.shutdownHost();
    std::filesystem::remove_all(base_);
}

} // namespace bench
