/*
 * Runs boss tests inside a real endless battle whose scripts bring no enemies of their own. Setup
 * writes those scripts before the application launches, and startBattle then brings the heroine to
 * a fixed, quiet state. Only after that can bosses or turrets be added, because they join the
 * battle's enemy layer. Bosses are built from records made here and owned by the fixture, and the
 * address of a bullet record later tells which line fired. Time passes only when a test steps
 * frames, directly or through the waiting helpers.
 */
#include "BossHarness.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "actors/Bullet.h"
#include "actors/EnemyPlane.h"
#include "actors/PlayerPlane.h"
#include "app/AppDelegate.h"
#include "battle/PlayerLayer.h"
#include "bosses/BossLogic.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/ui/CSLoader.h"

namespace bosstest {

void BossTest::SetUp() {
    ASSERT_TRUE(services.start("bosses", VK_ASSETS, true));
    // A fixed seed gives each test the same random sequence, whichever tests ran before it.
    eng::Random::seedAll(5);
    GameDataManger::getInstance()->RegisterAllDataMode();
    BaseGameData::getInstance()->LoadLocalData();
    // Every script the battle can open is a quiet one: the bosses come only when a test brings them.
    auto* missions = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    ASSERT_NE(missions, nullptr);
    // The script names come from the mission table, so the data has to be loaded before this loop.
    // The files must in turn exist before the launch below.
    for (mission_Data* m : missions->getAllMissionInfiniteData()) writeQuietScript(m->tmx, EnemyLayer::BOSS_ONLY);
    for (int i = 0; i < 6; ++i) writeQuietScript("reward" + std::to_string(i) + ".tmx", EnemyLayer::REWARD);
    ASSERT_TRUE(gamehost::app()->applicationDidFinishLaunching());
    gamehost::app()->stepAndDraw(false);
}

void BossTest::TearDown() {
    // The reset comes first because it takes down the scene and the battle in it, which the next
    // check confirms. The records are cleared last, when no plane built from them should be left.
    eng::Director::getInstance()->reset();
    EXPECT_FALSE(GameLayer::isExist()) << "the battle outlived its scene";
    battle = nullptr;
    plane = nullptr;
    GameLayer::curMissionData = nullptr;
    eng::SpriteFrameCache::getInstance()->removeAll();
    eng::CSLoader::purgeCache(); // layouts a test wrote must not reach the next one
    services.stop();
    GameDataManger::destroyInstance();
    records_.clear();
}

void BossTest::writeQuietScript(const std::string& name, int kind) {
    std::ostringstream t;
    // The map is 30 tiles of 64, so 1920 points high, while its one object lies at y 1000000,
    // which is 15625 tiles.
    t << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<map version=\"1.10\" orientation=\"orthogonal\" width=\"10\" height=\"30\" tilewidth=\"64\" "
         "tileheight=\"64\">\n <objectgroup name=\"enemy\">\n"
      << "  <properties><property name=\"type\" type=\"int\" value=\"" << kind << "\"/></properties>\n";
    // One record that never comes keeps the segment open: a far item on a reward segment, an
    // enemy on a boss-only segment without a boss (whose scripts never spawn), so that no boss of
    // the script's own arrives however long a test flies.
    if (kind == EnemyLayer::REWARD)
        t << "  <object x=\"320\" y=\"1000000\"><properties><property name=\"id\" type=\"int\" value=\"30015\"/>"
             "</properties><point/></object>\n";
    else
        t << "  <object x=\"320\" y=\"1000000\"><properties><property name=\"enemyid\" type=\"int\" "
             "value=\"41101\"/></properties><point/></object>\n";
    t << " </objectgroup>\n</map>\n";
    services.writeAsset("tmx/" + name, t.str());
}

void BossTest::startBattle() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    ASSERT_NE(scene, nullptr);
    // Removes whatever the scene holds, including the battle of an earlier call, and lets a frame
    // pass before the next instance is created.
    scene->removeAllChildren();
    gamehost::app()->stepAndDraw(false);
    GameLayer::curMissionData = nullptr;
    battle = GameLayer::createInstance(GameLayer::ENDLESS);
    ASSERT_NE(battle, nullptr);
    scene->addChild(battle);
    for (int i = 0; i < 900 && !battle->getIsAddDis(); ++i) gamehost::app()->stepAndDraw(false);
    ASSERT_TRUE(battle->getIsAddDis()) << "the heroine's entrance did not end";
    plane = battle->getPlayer_layer()->getPlayerPlane();
    ASSERT_NE(plane, nullptr);
    plane->StopFire();
    // StopFire prevents new shots, and this removes the ones already in the air since the
    // entrance.
    plane->clearBullet();
    plane->getPlaneTexture()->stopAllActions();
    plane->setPosition(eng::Vec2(320, 200));
    // The maximum is raised first, so that the full value fits even where hit points are capped at
    // the maximum.
    plane->setMaxHp(kHeroineHp);
    plane->setHp(kHeroineHp);
    for (PlaneParent* pet : {battle->getLeftPet(), battle->getRightPet()})
        if (pet) {
            pet->StopFire();
            pet->clearBullet();
        }
    // Her state after the entrance may last a while. Waiting it out means a test can count on hits
    // reaching her from its first frame.
    for (int i = 0; i < 600 && plane->getIsWudi(); ++i) gamehost::app()->stepAndDraw(false);
    ASSERT_FALSE(plane->getIsWudi());
}

void BossTest::step(int frames) {
    for (int i = 0; i < frames; ++i) gamehost::app()->stepAndDraw(false);
}

// Null as long as there is no battle. bringInBoss and spawnTurret check for that, but join,
// dismiss and stepCollecting use the result directly and need a started battle.
EnemyLayer* BossTest::layer() const { return battle ? battle->getEnemy_Layer() : nullptr; }

enemy_data* BossTest::makeRecord(const std::string& texture, const std::vector<std::string>& patterns, int period) {
    auto* table = GameDataManger::getInstance()->getData<EnemyData>("EnemyData");
    enemy_data* base = table ? table->getDataById(42001) : nullptr;
    if (!base) return nullptr;
    // Copying an existing record keeps usable values in the fields not set below. The table's own
    // record stays unchanged.
    auto r = std::make_unique<enemy_data>(*base);
    r->id = 49500 + int(records_.size());
    r->texture = texture;
    r->hp = 100000000;
    r->isdrop = 0;
    r->percent = 0;
    r->ballDrop = 0;
    r->bullet.clear();
    r->bulletline.clear();
    for (const std::string& p : patterns) {
        // Read from the base record, since the copy's list has just been emptied. The base must
        // have at least one bullet.
        auto b = std::make_unique<bullet_data>(*base->bullet.front());
        b->id = 69000 + int(bullets_.size());
        b->speed = period;
        auto l = std::make_unique<bulletline_data>();
        l->id = 89000 + int(lines_.size());
        l->name = p;
        // The record holds plain pointers while the fixture's vectors own the objects. Moving a
        // unique_ptr leaves its object in place, so these addresses stay valid when the vectors
        // grow.
        r->bullet.push_back(b.get());
        r->bulletline.push_back(l.get());
        bullets_.push_back(std::move(b));
        lines_.push_back(std::move(l));
    }
    records_.push_back(std::move(r));
    return records_.back().get();
}

void BossTest::join(EnemyPlane* e) {
    layer()->addChild(e, EnemyLayer::kActorZ);
    // This is a copy of the list, so the addition takes effect only when the list is set again
    // below.
    eng::RefVector<EnemyPlane> all = layer()->getAllEnemyPlane();
    all.pushBack(e);
    layer()->setAllEnemyPlane(all);
}

void BossTest::dismiss(EnemyPlane* boss) {
    // Holds a reference of its own, because leaving the list and the parent may release the last
    // others while the boss is still in use here.
    eng::RefPtr<EnemyPlane> keep(boss);
    boss->clearBullet();
    layer()->stopBossTime(); // the next boss gets a countdown of its own
    eng::RefVector<EnemyPlane> all = layer()->getAllEnemyPlane();
    const long i = all.getIndex(boss);
    if (i >= 0) all.swapRemove(size_t(i));
    layer()->setAllEnemyPlane(all);
    boss->removeFromParent();
}

EnemyPlane* BossTest::bringInBoss(const std::string& texture, const std::vector<std::string>& patterns, int period) {
    enemy_data* r = layer() ? makeRecord(texture, patterns, period) : nullptr;
    if (!r) {
        ADD_FAILURE() << "no boss record or stage script";
        return nullptr;
    }
    enemy_script script;
    script.enemyid = r->id;
    script.x = 320;
    script.y = 970;
    script.isBoss = 1;
    script.line = 99;
    EnemyPlane* boss = EnemyPlane::createWithData(r, script);
    if (!boss) {
        ADD_FAILURE() << "no plane for the boss record";
        return nullptr;
    }
    // The plane is placed and bound to its path before it joins the layer, so its first frame
    // there already finds both. Its behaviour is not running yet; untilRunning waits for that.
    boss->setPosition(eng::Vec2(320, 970));
    boss->bindFlyLine(script);
    boss->setMissionRank(1.0f);
    join(boss);
    return boss;
}

bool BossTest::untilRunning(EnemyPlane* boss, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (boss->getBossLogic() && boss->getBossLogic()->getisRun()) return true;
        step();
    }
    // Looks once more, because the last step of the loop may have started the behaviour.
    return boss->getBossLogic() && boss->getBossLogic()->getisRun();
}

int BossTest::untilState(EnemyPlane* boss, int state, int limit) {
    // The state is checked before each step, so 0 means it was already reached. With a limit of 60
    // it is checked after 0 to 60 steps, and a failed wait has advanced 61 frames. The boss must
    // already have its behaviour.
    for (int i = 0; i <= limit; ++i) {
        if (boss->getBossLogic()->getState() == state) return i;
        step();
    }
    return -1;
}

std::vector<Emitter> BossTest::stepCollecting(EnemyPlane* boss) {
    const eng::RefVector<Bullet>& list = layer()->getAllEnemyBullets();
    std::set<const Bullet*> before(list.begin(), list.end());
    const enemy_data* r = boss->getenemyData();
    step();
    std::vector<Emitter> out;
    for (Bullet* b : layer()->getAllEnemyBullets()) {
        // Keeps only bullets that appeared in this step, carry a command and belong to this boss,
        // so shots from other planes do not count.
        if (before.count(b) || !b->getCommand() || b->getOwner() != boss) continue;
        Emitter e;
        const auto it = std::find(r->bullet.begin(), r->bullet.end(), b->getBulletdata());
        e.line = it == r->bullet.end() ? -1 : int(it - r->bullet.begin());
        e.offset = b->getPosition() - boss->getPosition(); // emitters stand where they started
        e.damage = int(b->getDamage());
        e.spin = b->getIsHaveAction();
        out.push_back(e);
    }
    return out;
}

EnemyPlane* BossTest::spawnTurret(const eng::Vec2& at, int type, int length, float time, float delaytime) {
    auto* table = GameDataManger::getInstance()->getData<EnemyData>("EnemyData");
    enemy_data* turret = table ? table->getDataById(40095) : nullptr;
    if (!turret || !layer()) {
        ADD_FAILURE() << "no turret record or stage script";
        return nullptr;
    }
    enemy_script script;
    script.enemyid = turret->id;
    script.x = at.x;
    script.y = at.y;
    script.isBoss = 1;
    script.line = 1;
    // The script has no fields named for a turret's type and length, so direction carries the type
    // and linedelta the length.
    script.direction = type;
    script.linedelta = length;
    script.time = time;
    script.delaytime = delaytime;
    // Only the script is passed here, unlike for a boss with its own record, so enemyid has to
    // name a record of the loaded table.
    EnemyPlane* e = EnemyPlane::createByData(script);
    if (!e) {
        ADD_FAILURE() << "no turret plane";
        return nullptr;
    }
    e->setPosition(at);
    e->bind(script);
    join(e);
    return e;
}

} // namespace bosstest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 5); }
