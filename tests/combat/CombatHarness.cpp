/*
 * Sets up a real but quiet battle for each combat test and puts enemies, bullets and items into it
 * on request. SetUp starts the services, writes scripts whose only record lies far out of reach
 * and launches the app; startBattle then has to run before the spawning helpers, which work on the
 * battle and plane it sets. Each startBattle replaces both, so actors from an earlier one must not
 * be used afterwards. The fixture owns the enemy records and the bullet record and lends them out
 * as raw pointers, so TearDown drops the scene before the enemy records.
 */
#include "CombatHarness.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "actors/Bullet.h"
#include "actors/EnemyLayer.h"
#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "app/AppDelegate.h"
#include "audio/SoundManager.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "data/PetData.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/resources/SpriteFrameCache.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace combattest {

void CombatTest::SetUp() {
    ASSERT_TRUE(services.start("combat", VK_ASSETS, true));
    dataDir = services.dataDir;
    stageDir = services.stageDir;
    audio = services.audio;
    // The sink captures this fixture, so TearDown has to remove it before the fixture is gone.
    sink = eng::addLogSink([this](const std::string& l) { logLines.push_back(l); });
    // A fixed seed gives each test the same random sequence on every run.
    eng::Random::seedAll(11);
    // Registered before anything below asks for a table, since the mission records name the
    // scripts to be written.
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    // Every script the battle can open is a quiet one: nothing spawns unless a test puts it there.
    auto* missions = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    ASSERT_NE(missions, nullptr);
    for (mission_Data* m : missions->getAllMissionInfiniteData()) writeScript(m->tmx, EnemyLayer::NORMAL);
    if (mission_Data* m = missions->getMissionDataById(11001)) writeScript(m->tmx, EnemyLayer::NORMAL);
    for (int i = 0; i < 6; ++i) writeScript("reward" + std::to_string(i) + ".tmx", EnemyLayer::REWARD);
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    gamehost::app()->stepAndDraw(false);
    shot_ = std::make_unique<bullet_data>();
    shot_->bulletType = "combat_test_shot.png"; // no picture: the box is what the test sets
}

void CombatTest::TearDown() {
    // Goes first: the scene must let go of the battle before the check below and before the tables
    // and records are freed.
    eng::Director::getInstance()->reset();
    EXPECT_FALSE(GameLayer::isExist()) << "the battle outlived its scene";
    battle = nullptr;
    plane = nullptr;
    // May point at a record of the mission table, which goes with destroyInstance below.
    GameLayer::curMissionData = nullptr;
    eng::SpriteFrameCache::getInstance()->removeAll();
    eng::removeLogSink(sink);
    services.stop();
    GameDataManger::destroyInstance();
    // Enemies were created on raw pointers to these records, so they are freed after the scene.
    records_.clear();
}

// Writes a Tiled map 10 tiles of 64 wide, which is 640 across. A test's own script must be written
// before startBattle opens it. Given an obstacleCsv, it must hold 10 x rows values to match the
// layer's header.
void CombatTest::writeScript(const std::string& name, int kind, int rows, const std::string& obstacleCsv) {
    std::ostringstream t;
    t << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<map version=\"1.10\" orientation=\"orthogonal\" width=\"10\" height=\"" << rows
      << "\" tilewidth=\"64\" tileheight=\"64\">\n";
    // With firstgid 1, a csv value is the tile id plus one: 1 is tile 0, which blocks, 2 is tile
    // 1, which does not, and 0 is an empty cell.
    if (!obstacleCsv.empty()) {
        t << " <tileset firstgid=\"1\" name=\"rock\" tilewidth=\"64\" tileheight=\"64\" tilecount=\"2\" columns=\"2\">\n"
          << "  <tile id=\"0\"><properties><property name=\"collision\" value=\"true\"/></properties></tile>\n"
          << "  <tile id=\"1\"><properties><property name=\"collision\" value=\"false\"/></properties></tile>\n"
          << " </tileset>\n"
          << " <layer name=\"obstacle\" width=\"10\" height=\"" << rows << "\"><data encoding=\"csv\">" << obstacleCsv
          << "</data></layer>\n";
    }
    t << " <objectgroup name=\"enemy\">\n"
      << "  <properties><property name=\"type\" type=\"int\" value=\"" << kind << "\"/></properties>\n";
    // One record far beyond any test's flight keeps the segment open.
    if (kind == EnemyLayer::REWARD || kind == EnemyLayer::OBSTACLE)
        t << "  <object x=\"320\" y=\"-1000000\"><properties><property name=\"id\" type=\"int\" value=\"30015\"/>"
             "</properties><point/></object>\n";
    else
        t << "  <object x=\"320\" y=\"-1000000\"><properties><property name=\"isBoss\" type=\"int\" value=\"1\"/>"
             "<property name=\"enemyid\" type=\"int\" value=\"42001\"/></properties><point/></object>\n";
    t << " </objectgroup>\n</map>\n";
    std::string text = t.str();
    services.writeAsset("tmx/" + name, text);
}

// To be called before startBattle, which looks up both partners once the battle stands. A failed
// ASSERT leaves only this helper, not the calling test.
void CombatTest::equipPartners() {
    BaseGameData* d = BaseGameData::getInstance();
    auto* pets = GameDataManger::getInstance()->getData<PetData>("PetData");
    ASSERT_NE(pets, nullptr);
    for (int side = 0; side < 2; ++side) {
        PET_DATA* pet = pets->createPetData(1, 20101, side);
        ASSERT_NE(pet, nullptr) << "partner 20101 is in the tables";
        d->addPet(pet);
        if (side == 0) d->setLeftPet(pet);
        else d->setRightPet(pet);
    }
}

void CombatTest::startBattle(int stageType) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    ASSERT_NE(scene, nullptr);
    // The old battle is removed and a frame run before the next is created. The two pointers do
    // not keep it alive, so they are cleared at once.
    scene->removeAllChildren();
    battle = nullptr;
    plane = nullptr;
    gamehost::app()->stepAndDraw(false);
    GameLayer::curMissionData = nullptr;
    // Only a STAGE battle takes mission 11001 and the script written under its tmx name; for other
    // types curMissionData stays null.
    if (stageType == GameLayer::STAGE) {
        auto* t = GameDataManger::getInstance()->getData<MissionData>("MissionData");
        GameLayer::curMissionData = t ? t->getMissionDataById(11001) : nullptr;
        ASSERT_NE(GameLayer::curMissionData, nullptr);
    }
    battle = GameLayer::createInstance(stageType);
    ASSERT_NE(battle, nullptr);
    scene->addChild(battle);
    // getIsAddDis turning true is taken as the end of the entrance. The limit of 900 frames turns
    // a stuck entrance into a failure instead of a hang.
    for (int i = 0; i < 900 && !battle->getIsAddDis(); ++i) gamehost::app()->stepAndDraw(false);
    ASSERT_TRUE(battle->getIsAddDis()) << "the heroine's entrance did not end";
    plane = battle->getPlayer_layer()->getPlayerPlane();
    ASSERT_NE(plane, nullptr);
    // Fire stops before the list is emptied, so tests can count and index the heroine's bullets
    // from zero.
    plane->StopFire();
    plane->clearBullet();
    plane->getPlaneTexture()->stopAllActions();
    plane->setPosition(eng::Vec2(320, 200));
    // Partners keep firing on their own; the tests that want their bullets make them.
    for (PlaneParent* pet : {battle->getLeftPet(), battle->getRightPet()})
        if (pet) {
            pet->StopFire();
            pet->clearBullet();
        }
    // Waits for getIsWudi to go false, so every test begins from the same state of the heroine.
    for (int i = 0; i < 600 && plane->getIsWudi(); ++i) gamehost::app()->stepAndDraw(false);
    ASSERT_FALSE(plane->getIsWudi());
    // Last, so that sounds() does not count what the entrance played.
    audio->calls.clear();
}

void CombatTest::step(int frames) {
    for (int i = 0; i < frames; ++i) gamehost::app()->stepAndDraw(false);
}

EnemyLayer* CombatTest::layer() const { return battle ? battle->getEnemy_Layer() : nullptr; }

EnemyPlane* CombatTest::spawnEnemy(const eng::Vec2& at, int hp, int damage, int attribute, bool boss, int id) {
    auto* table = GameDataManger::getInstance()->getData<EnemyData>("EnemyData");
    if (!table || table->getAllEnemyData().empty() || !layer()) {
        ADD_FAILURE() << "no enemy table or stage script";
        return nullptr;
    }
    enemy_data* base = table->getAllEnemyData().front();
    // A copy, so the shared table stays unchanged and fields not set below keep real values.
    auto r = std::make_unique<enemy_data>(*base);
    // Without a given id the records get 49000, 49001 and so on. records_ lasts over several
    // startBattle calls, so these ids do not repeat within a test.
    r->id = id ? id : 49000 + int(records_.size());
    r->hp = hp;
    r->damage = damage;
    r->attribute = attribute;
    r->width = r->height = 100;
    r->realwidth = r->realheight = 100;
    r->isdrop = 0;
    r->bullet.clear();
    r->bulletline.clear();
    enemy_script script;
    script.enemyid = r->id;
    script.x = at.x;
    script.y = at.y;
    script.isBoss = boss ? 1 : 0;
    script.line = 1;
    // Stored before the plane is made, as r is empty after the move. Later growth of the vector
    // moves only the unique_ptrs, so the record's address stays valid.
    records_.push_back(std::move(r));
    EnemyPlane* e = EnemyPlane::createWithData(records_.back().get(), script);
    if (!e) {
        ADD_FAILURE() << "no plane for the test record";
        return nullptr;
    }
    e->setPosition(at);
    e->StopFire();
    layer()->addChild(e, EnemyLayer::kActorZ);
    // Being a child of the layer does not put the enemy in this list. The list is copied, extended
    // and set back; appending keeps spawn order, which decides who is hit first.
    eng::RefVector<EnemyPlane> all = layer()->getAllEnemyPlane();
    all.pushBack(e);
    layer()->setAllEnemyPlane(all);
    return e;
}

Bullet* CombatTest::ownBullet(PlaneParent* owner, const eng::Vec2& at, float damage, int attribute, float size) {
    Bullet* b = owner ? Bullet::addBullet(owner, shot_.get(), 0.0, 0.0, true, false) : nullptr;
    if (!b) return nullptr;
    b->setContentSize(eng::Size(size, size));
    // Tests give positions in world space, but the bullet becomes a child of its owner, so the
    // point is converted to the owner's space.
    b->setPosition(owner->convertToNodeSpace(at));
    b->setDamage(damage);
    b->setAttribute(attribute);
    owner->addChild(b);
    owner->addOwnBullet(b);
    return b;
}

Bullet* CombatTest::heroineBullet(const eng::Vec2& at, float damage, int attribute, float size) {
    return ownBullet(plane, at, damage, attribute, size);
}

// Unlike ownBullet there is no owner and no conversion: the position is used as given. Needs a
// started battle, since layer() is null without one.
Bullet* CombatTest::enemyBullet(const eng::Vec2& at, float damage, float size) {
    Bullet* b = Bullet::addBullet(nullptr, shot_.get(), 0.0, 0.0, false, false);
    if (!b) return nullptr;
    b->setContentSize(eng::Size(size, size));
    b->setPosition(at);
    b->setDamage(damage);
    layer()->addBullet(b);
    return b;
}

Item* CombatTest::placeItem(int id, const eng::Vec2& at) {
    Item* item = Item::create(id);
    if (!item) return nullptr;
    // Centred, so the given point is the middle of the item.
    item->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    item->setPosition(at);
    layer()->addChild(item, EnemyLayer::kActorZ);
    // The stage script's own list, through the path its drops take.
    const_cast<eng::RefVector<Item>&>(layer()->getAllItem()).pushBack(item);
    return item;
}

int CombatTest::sounds(int id) const {
    // The closing space ends the file name, so a name that merely begins another one does not
    // match; rfind at position 0 tests the start of the call only.
    const std::string want = std::string("playEffect ") + SoundManager::kEffectFiles[id] + " ";
    int n = 0;
    for (const auto& c : audio->calls)
        if (c.rfind(want, 0) == 0) ++n;
    return n;
}

// Searches everything logged since SetUp, as startBattle does not clear these lines the way it
// clears the audio calls.
bool CombatTest::logged(const std::string& part) const {
    for (const auto& l : logLines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

} // namespace combattest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 11); }
