/*
 * Starts the engine and game data for each test, puts planes into a scene and steps them frame by
 * frame. SetUp brings up services, director, sprite sheets and tables in that order, then
 * registers the FakeBattle that planes call back into. The spawn helpers add each plane to both
 * the layer and the battle's enemy list; the list is what frame() updates and what area damage
 * sweeps. TearDown unhooks the battle before it takes the rest down.
 */
#include "EnemyHarness.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "actors/BulletPatterns.h"
#include "app/AppDelegate.h"
#include "data/BaseGameData.h"
#include "data/GameData.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/resources/SpriteFrameCache.h"

namespace enemytest {

// The target has no picture. It is autoreleased, so it needs a parent to stay alive; SetUp adds it
// to the layer.
Target* Target::create() {
    auto* t = new Target();
    t->init();
    t->bindPlaneTexture(nullptr);
    t->autorelease();
    return t;
}

int FakeBattle::soundCount(int id) const { return int(std::count(sounds.begin(), sounds.end(), id)); }

// A bullet with a command counts as an emitter, any other as plain, so tests can tell volleys from
// single shots.
void FakeBattle::addBullet(EnemyPlane*, Bullet* b) {
    layer->addChild(b, 100);
    bullets.pushBack(b);
    if (b->getCommand()) ++emittersAdded;
    else ++plainAdded;
}

void FakeBattle::removeBullet(EnemyPlane*, Bullet* b) {
    long i = bullets.getIndex(b);
    if (i < 0) return;
    // Leaving the owner, the parent and the list each may drop a reference, so this one keeps the
    // bullet alive until the end.
    eng::RefPtr<Bullet> keep(b);
    if (PlaneParent* owner = b->getOwner()) owner->RemoveBullet(b);
    b->removeFromParent();
    bullets.swapRemove(size_t(i));
}

void FakeBattle::clearAllEnemyInRect(const eng::Rect& r, int damage, int element, bool effect) {
    sweeps.push_back({r, damage, element, effect});
    // Targets are gathered before any damage falls. SubHp can call back into the battle, and a
    // second bomb enemy among the targets would start a sweep of its own inside this one.
    std::vector<EnemyPlane*> hit;
    for (EnemyPlane* e : enemies)
        if (!e->getIsDead() && !e->getIsDeadState() && e->getIsCollision() && e->getBoundingBox().intersectsRect(r))
            hit.push_back(e);
    for (EnemyPlane* e : hit) e->SubHp(damage);
}

void EnemyTest::SetUp() {
    ASSERT_TRUE(services.start("enemies", VK_ASSETS));
    audio = services.audio;

    eng::Director* d = eng::Director::getInstance();
    d->setDesignResolutionSize(eng::Size(640, 960));
    d->setAnimationInterval(1.0 / 60.0);
    scene = eng::Scene::create();
    d->runWithScene(scene);
    auto* frames = eng::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile("game/zidan.plist", "game/zidan.png");
    frames->addSpriteFramesWithFile("game/diji.plist", "game/diji.png");
    // The HP bar needs its two pictures; stand in for them until the battle sheets carry them.
    for (const char* name : {"xuetiao_2.png", "xuetiao_1.png"})
        if (!frames->getSpriteFrameByName(name)) frames->addSpriteFrame(frames->getSpriteFrameByName("zidan_diji1.png"), name);

    ASSERT_TRUE(GameDataManger::getInstance()->RegisterAllDataMode());
    BaseGameData::getInstance()->LoadLocalData();

    layer = eng::Layer::create();
    scene->addChild(layer, 3);
    battle.layer = layer;
    target = Target::create();
    layer->addChild(target, 4);
    target->setPosition(eng::Vec2(320, 200));
    battle.target = target;
    // Comes last, when the battle already has its layer and target.
    EnemyBattle::set(&battle);
}

void EnemyTest::TearDown() {
    EnemyBattle::set(nullptr);
    // The lists hold references, so they let go of planes and bullets before the director and
    // tables go.
    battle.enemies.clear();
    battle.bullets.clear();
    eng::Director::getInstance()->reset();
    eng::SpriteFrameCache::getInstance()->removeAll();
    services.stop();
    GameDataManger::destroyInstance();
}

EnemyPlane* EnemyTest::spawn(int id, const eng::Vec2& at, enemy_script script) {
    script.enemyid = id;
    script.x = at.x;
    script.y = at.y;
    EnemyPlane* e = EnemyPlane::createByData(script);
    if (!e) {
        ADD_FAILURE() << "no enemy " << id;
        return nullptr;
    }
    e->setPosition(at);
    layer->addChild(e, 100);
    battle.enemies.pushBack(e);
    return e;
}

EnemyPlane* EnemyTest::spawnRecord(const enemy_data& r, const eng::Vec2& at, enemy_script script) {
    // The plane is built on a pointer to this copy. Each record has its own allocation, so its
    // address stays the same when the vector grows.
    records_.push_back(std::make_unique<enemy_data>(r));
    script.enemyid = r.id;
    script.x = at.x;
    script.y = at.y;
    EnemyPlane* e = EnemyPlane::createWithData(records_.back().get(), script);
    if (!e) {
        ADD_FAILURE() << "no plane for record " << r.id;
        return nullptr;
    }
    e->setPosition(at);
    layer->addChild(e, 100);
    battle.enemies.pushBack(e);
    return e;
}

// Returns a copy, so a test can change it without touching the shared table. A missing id fails
// the test and gives an empty record.
enemy_data EnemyTest::record(int id) const {
    auto* table = GameDataManger::getInstance()->getData<EnemyData>("EnemyData");
    enemy_data* r = table ? table->getDataById(id) : nullptr;
    if (!r) {
        ADD_FAILURE() << "no record " << id;
        return {};
    }
    return *r;
}

// The record stores raw pointers into the fixture's vectors. Each call adds one bullet and one
// line, which keeps the two lists in step.
void EnemyTest::addLine(enemy_data& r, int period, const std::string& pattern) {
    bulletRecords_.push_back(std::make_unique<bullet_data>(bullet_data{64901, period, "zidan_diji1.png",
                                                                      "zidan_diji1.png", 1.0f, 0, 0.3f}));
    lineRecords_.push_back(std::make_unique<bulletline_data>(bulletline_data{84901, pattern}));
    r.bullet.push_back(bulletRecords_.back().get());
    r.bulletline.push_back(lineRecords_.back().get());
}

void EnemyTest::frame(int n) {
    constexpr float dt = 1.0f / 60;
    for (int f = 0; f < n; ++f) {
        // A snapshot, so an update may change the enemy list without upsetting this loop.
        std::vector<EnemyPlane*> live(battle.enemies.begin(), battle.enemies.end());
        for (EnemyPlane* e : live)
            if (!e->getIsDead()) e->update(dt);
        for (size_t i = 0; i < battle.bullets.size();) {
            Bullet* b = battle.bullets[i];
            if (b->getIsDead()) {
                // The index stays put after a removal, because another bullet now fills the slot.
                // Reading the size on each pass also takes in bullets added during an update.
                battle.removeBullet(nullptr, b);
                continue;
            }
            b->update(dt);
            ++i;
        }
        // Actions step after all updates, so a flash started by a hit between frames makes its
        // first move here.
        eng::Director::getInstance()->stepFrame();
    }
}

} // namespace enemytest

int main(int argc, char** argv) { return gamehost::runAll(argc, argv, 23); }
