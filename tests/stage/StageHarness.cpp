/*
 * Runs a real battle frame by frame against stage scripts that the tests write themselves. A test
 * writes a map file, starts a battle that loads it, steps through the entrance, then pins the
 * distance and steps on to see what spawns. The script must be written before the battle starts,
 * and the entrance must be over before the distance is held. The battle pointer, the recorded
 * audio and analytics calls and the log lines are shared through the fixture. Enemy rows in the
 * data tables can be changed for the length of one test and are put back afterwards.
 */
#include "StageHarness.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "app/AppDelegate.h"
#include "app/GameScene.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/EnemyData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/resources/SpriteFrameCache.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace stagetest {

namespace {

// Decides how writeScript types a property: these five keep their fraction, while any other name
// is written as an int and loses it.
bool isFloatProp(const std::string& name) {
    static const std::set<std::string> floats{"time", "delaytime", "inity", "endx", "endy"};
    return floats.count(name) != 0;
}
} // namespace

EnemyRecordPatch::EnemyRecordPatch(int id) {
    auto* table = GameDataManger::getInstance()->getData<EnemyData>("EnemyData");
    record_ = table ? table->getDataById(id) : nullptr;
    // The tests edit the shared table row in place, so the whole row is copied first to have
    // something to go back to.
    if (record_) saved_ = new enemy_data(*record_);
}

EnemyRecordPatch::~EnemyRecordPatch() {
    // Writes the old values back into the same row, so pointers to it stay valid. A patch declared
    // in a test body ends before TearDown, while the tables still exist.
    if (record_ && saved_) *record_ = *saved_;
    delete saved_;
}

StageObject script(float x, float distance, int enemyid, std::vector<std::pair<std::string, double>> more) {
    StageObject o{x, distance,
                  {{"enemyid", enemyid}, {"isMatrix", 0}, {"type", 0}, {"speed", 0}, {"speedtype", 0},
                   {"isBoss", 0}, {"line", 1}, {"direction", 0}, {"linedelta", 0}, {"time", 0},
                   {"delaytime", 0}, {"inity", 0}, {"endx", 0}, {"endy", 0}}};
    for (auto& [name, value] : more) {
        bool replaced = false;
        for (auto& p : o.props)
            if (p.first == name) {
                p.second = value;
                replaced = true;
            }
        if (!replaced) o.props.emplace_back(name, value);
    }
    return o;
}

void StageTest::SetUp() {
    ASSERT_TRUE(services.start("stage", VK_ASSETS, true));
    dataDir = services.dataDir;
    stageDir = services.stageDir;
    audio = services.audio;
    analytics = services.analytics;
    // The sink captures this, so TearDown has to remove it before the fixture is gone.
    sink = eng::addLogSink([this](const std::string& l) { logLines.push_back(l); });
    // A fixed seed makes the random draws repeat, which the tests that expect every outcome to
    // turn up rely on.
    eng::Random::seedAll(11);
    // The tables are registered before the local data loads and before the app launches, since the
    // game looks its records up in them.
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    gamehost::app()->stepAndDraw(false);
}

void StageTest::TearDown() {
    // The scene goes first, and the battle with it, because both still use the mission rows,
    // sprite frames and services released below. After this, battle would dangle, hence the reset
    // to null.
    eng::Director::getInstance()->reset();
    EXPECT_FALSE(GameLayer::isExist()) << "the battle outlived its scene";
    battle = nullptr;
    GameLayer::curMissionData = nullptr;
    eng::SpriteFrameCache::getInstance()->removeAll();
    eng::removeLogSink(sink);
    services.stop();
    GameDataManger::destroyInstance();
}

void StageTest::writeScript(const std::string& name, int kind, const std::vector<StageObject>& objects, int rows,
                            const std::string& layerCsv) {
    const float heightPx = float(rows * 64);
    std::ostringstream t;
    t << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<map version=\"1.10\" orientation=\"orthogonal\" width=\"10\" height=\"" << rows
      << "\" tilewidth=\"64\" tileheight=\"64\">\n";
    if (!layerCsv.empty()) {
        // Tile ids count from 1 here, so a 1 in the CSV is the single colliding rock and a 0 an
        // empty cell.
        t << " <tileset firstgid=\"1\" name=\"rock\" tilewidth=\"64\" tileheight=\"64\" tilecount=\"1\" "
             "columns=\"1\">\n"
          << "  <tile id=\"0\"><properties><property name=\"collision\" value=\"true\"/></properties></tile>\n"
          << " </tileset>\n"
          << " <layer name=\"obstacle\" width=\"10\" height=\"" << rows << "\"><data encoding=\"csv\">" << layerCsv
          << "</data></layer>\n";
    }
    t << " <objectgroup name=\"enemy\">\n"
      << "  <properties><property name=\"type\" type=\"int\" value=\"" << kind << "\"/></properties>\n";
    for (const StageObject& o : objects) {
        // Map files measure y downwards from the top, while distance grows upwards from the
        // bottom. With 5 rows, distance 200 becomes 320 - 200 = 120; a distance beyond the map's
        // height gives a negative y.
        t << "  <object x=\"" << o.x << "\" y=\"" << heightPx - o.distance << "\"><properties>";
        for (const auto& [n, v] : o.props) {
            if (isFloatProp(n)) t << "<property name=\"" << n << "\" type=\"float\" value=\"" << v << "\"/>";
            else t << "<property name=\"" << n << "\" type=\"int\" value=\"" << int(v) << "\"/>";
        }
        t << "</properties><point/></object>\n";
    }
    t << " </objectgroup>\n</map>\n";
    std::string text = t.str();
    services.writeAsset("tmx/" + name, text);
}

std::string StageTest::stageScriptName() const {
    auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    // The same mission id as in startBattle; if the two differed, the battle would load a script
    // the test never wrote.
    mission_Data* m = t ? t->getMissionDataById(11001) : nullptr;
    return m ? m->tmx : "";
}

std::string StageTest::endlessScriptName() const {
    auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    // Takes the first endless mission, the one whose script the endless tests replace. With no
    // table or no mission the name comes back empty.
    auto all = t ? t->getAllMissionInfiniteData() : std::vector<mission_Data*>{};
    return all.empty() ? "" : all[0]->tmx;
}

GameLayer* StageTest::startBattle(int stageType) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (!scene) return nullptr;
    // The old battle is taken out and one frame runs on the empty scene before a new one is made,
    // so that a test can start several battles in a row without two existing at once.
    scene->removeAllChildren();
    battle = nullptr;
    gamehost::app()->stepAndDraw(false);
    GameLayer::curMissionData = nullptr;
    if (stageType == GameLayer::STAGE) {
        auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        GameLayer::curMissionData = t ? t->getMissionDataById(11001) : nullptr;
    }
    battle = GameLayer::createInstance(stageType);
    if (battle) scene->addChild(battle);
    return battle;
}

bool StageTest::runEntrance(int limit) {
    // The distance starts to count when the entrance is over, so that flag is the signal.
    // holdDistance clears the same flag, so run this first.
    for (int i = 0; i < limit && battle && !battle->getIsAddDis(); ++i) step(1);
    return battle && battle->getIsAddDis();
}

void StageTest::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        if (PlayerPlane* p = PlayerPlane::peekInstance())
            if (!p->getIsDead() && !p->getIsDeadState()) p->setHp(p->getMaxHp());
        gamehost::app()->stepAndDraw(false);
    }
}

void StageTest::holdDistance(float d) {
    // Stops the distance from growing by itself, so it stays at d over any number of frames. The
    // effect on spawning shows only after the next step.
    battle->setIsAddDis(false);
    battle->setDis(d);
}

std::vector<EnemyPlane*> StageTest::enemies() const {
    // Returns a copy of the list, which stays fixed while later frames add or remove planes. The
    // pointers are not owned, so don't use one after its plane has been removed.
    std::vector<EnemyPlane*> out;
    if (EnemyLayer* l = layer())
        for (EnemyPlane* e : l->getAllEnemyPlane()) out.push_back(e);
    return out;
}

std::vector<EnemyPlane*> StageTest::enemiesWithId(int id) const {
    std::vector<EnemyPlane*> out;
    for (EnemyPlane* e : enemies())
        if (e->getenemyData() && e->getenemyData()->id == id) out.push_back(e);
    return out;
}

int StageTest::itemCount(int id) const {
    int n = 0;
    if (EnemyLayer* l = layer())
        for (Item* i : l->getAllItem())
            if (id == 0 || i->getItemId() == id) ++n;
    return n;
}

bool StageTest::playedEffect(int id) const {
    // The space at the end makes the whole file name match, not just its beginning; rfind from
    // position 0 then tests only the start of each recorded call.
    const std::string want = std::string("playEffect ") + SoundManager::kEffectFiles[id] + " ";
    for (const auto& c : audio->calls)
        if (c.rfind(want, 0) == 0) return true;
    return false;
}

} // namespace stagetest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 11); }
