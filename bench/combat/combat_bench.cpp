// One frame of a crowded battle: 60 enemies, 5,000 enemy bullets, 200 heroine and partner
// bullets and 100 items, in the real battle on the built assets (headless). Measured: the
// collision pass alone, the battle's whole per-frame update (which ends with the pass), and a
// full engine frame with drawing on the offscreen back end.
//
// The crowd is laid out so that every frame does the same work and nothing leaves: everything
// stands still, no own bullet touches an enemy (each one tests the whole enemy list, the pass's
// worst case), the enemy bullets and items keep out of the heroine's reach and the map is held.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "actors/Bullet.h"
#include "bench/support/BenchBattle.h"
#include "actors/EnemyLayer.h"
#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "app/AppDelegate.h"
#include "battle/GameLayer.h"
#include "battle/MapLayer.h"
#include "battle/PlayerLayer.h"
#include "data/BaseGameData.h"
#include "data/BulletData.h"
#include "data/EnemyData.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "engine/base/Files.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "platform/FileService.h"
#include "platform/Scramble.h"

namespace {

constexpr int kEnemies = 60;
constexpr int kEnemyBullets = 5000;
// With every own bullet tested against the whole enemy list, 200 bullets and 60 enemies make
// 12,000 pairs per pass; changing either count scales that product.
constexpr int kOwnBullets = 200;
constexpr int kItems = 100;

// Builds the crowd once, in the constructor, and then only hands it out to the benchmarks. When
// the battle or any part of the crowd can't be made, ready() stays false. Callers must check it
// first, because battle() may then be null and counts() dereferences it unchecked.
class CrowdedBattle {
public:
    CrowdedBattle()
        : host_("combat", {0, -1000000,
                           "<property name=\"isBoss\" type=\"int\" value=\"1\"/>"
                           "<property name=\"enemyid\" type=\"int\" value=\"42001\"/>"}),
          battle_(host_.battle()) {
        if (battle_) populate();
    }

    bool ready() const { return ready_; }
    GameLayer* battle() const { return battle_; }
    void frame(bool draw) { host_.frame(draw); }
    // Own bullets are summed over the heroine and whichever partners exist. The text takes 41
    // characters and four 64-bit counts at most 20 digits each, 121 in all, so the buffer of 160
    // holds it.
    std::string counts() const {
        EnemyLayer* l = battle_->getEnemy_Layer();
        PlayerPlane* p = battle_->getPlayer_layer()->getPlayerPlane();
        size_t own = p->getAllBullet().size();
        for (PlaneParent* pet : {battle_->getLeftPet(), battle_->getRightPet()})
            if (pet) own += pet->getAllBullet().size();
        char buf[160];
        std::snprintf(buf, sizeof buf, "enemies=%zu enemyBullets=%zu ownBullets=%zu items=%zu",
                      l->getAllEnemyPlane().size(), l->getAllEnemyBullets().size(), own, l->getAllItem().size());
        return buf;
    }

private:
    // Each early return leaves ready_ false, even with part of the crowd already in place, so the
    // benchmarks skip instead of timing a thinner battle.
    void populate() {
        EnemyLayer* layer = battle_->getEnemy_Layer();
        PlayerPlane* plane = battle_->getPlayer_layer()->getPlayerPlane();
        auto* enemyTable = GameDataManger::getInstance()->getData<EnemyData>("EnemyData");
        if (!layer || !plane || !enemyTable || enemyTable->getAllEnemyData().empty()) return;
        battle_->getMap_Layer()->setMapSpeen(0);
        battle_->setIsAddDis(false);
        // Firing stops and the shots already out are cleared, here and for the partners below, so
        // that the own bullets counted later are the ones added here.
        plane->StopFire();
        plane->clearBullet();
        plane->getPlaneTexture()->stopAllActions();
        // The enemy bullets' clear circle below is centred on this same point, so the two must
        // change together: a bullet drawn at (320, 260) is 110 away and is drawn again, one at
        // (320, 280) is 130 away and stays.
        plane->setPosition(eng::Vec2(320, 150));
        // The heroine is always in the list, so the modulo that deals out the own bullets never
        // divides by zero.
        std::vector<PlaneParent*> shooters{plane};
        for (PlaneParent* pet : {battle_->getLeftPet(), battle_->getRightPet()})
            if (pet) {
                pet->StopFire();
                pet->clearBullet();
                shooters.push_back(pet);
            }
        // A fixed seed gives the same layout in each run of one build, which keeps its figures
        // comparable.
        std::mt19937 rng(42);
        auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };

        // A copy, so that the edits below leave the shared enemy table as it was. It takes the
        // table's first record and overrides size, hit points, drops and bullets.
        record_ = std::make_unique<enemy_data>(*enemyTable->getAllEnemyData().front());
        record_->id = 49999;
        record_->hp = 1000000;
        record_->width = record_->height = record_->realwidth = record_->realheight = 60;
        record_->isdrop = 0;
        record_->bullet.clear();
        record_->bulletline.clear();
        eng::RefVector<EnemyPlane> enemies;
        for (int i = 0; i < kEnemies; ++i) {
            enemy_script s;
            s.enemyid = record_->id;
            s.line = 1;
            // Ten to a row: i = 59 lands at x = 40 + 9 * 62 = 598, y = 600 + 5 * 55 = 875. The
            // lowest row is at y = 600, above the own bullets' band of 300 to 500.
            s.x = 40 + float(i % 10) * 62;
            s.y = 600 + float(i / 10) * 55;
            EnemyPlane* e = EnemyPlane::createWithData(record_.get(), s);
            if (!e) return;
            e->setPosition(eng::Vec2(s.x, s.y));
            e->StopFire();
            layer->addChild(e, EnemyLayer::kActorZ);
            enemies.pushBack(e);
        }
        layer->setAllEnemyPlane(enemies);

        shot_.bulletType = "bench_shot.png"; // no picture: the box is set below
        for (int i = 0; i < kEnemyBullets; ++i) {
            Bullet* b = Bullet::addBullet(nullptr, &shot_, 0.0, 0.0, false, false);
            if (!b) return;
            b->setContentSize(eng::Size(12, 12));
            // Anywhere on screen but the heroine's surroundings.
            eng::Vec2 p(uniform(10, 630), uniform(10, 950));
            while (p.distance(eng::Vec2(320, 150)) < 120) p = eng::Vec2(uniform(10, 630), uniform(10, 950));
            b->setPosition(p);
            layer->addBullet(b);
        }
        for (int i = 0; i < kOwnBullets; ++i) {
            // Dealt out in turn: with both partners present the shares are 67, 67 and 66, and with
            // none the heroine holds all 200.
            PlaneParent* owner = shooters[size_t(i) % shooters.size()];
            Bullet* b = Bullet::addBullet(owner, &shot_, 0.0, 0.0, true, false);
            if (!b) return;
            b->setContentSize(eng::Size(10, 24));
            // The bullet becomes a child of its owner, so the screen point has to be turned into
            // the owner's coordinates; set directly, it would be shifted by the owner's position
            // and could reach the enemies.
            b->setPosition(owner->convertToNodeSpace(eng::Vec2(uniform(20, 620), uniform(300, 500))));
            owner->addChild(b);
            owner->addOwnBullet(b);
        }
        // The getter returns a const reference; casting it and binding by reference appends to the
        // list it refers to, where a plain auto would fill a copy.
        auto& items = const_cast<eng::RefVector<Item>&>(layer->getAllItem());
        for (int i = 0; i < kItems; ++i) {
            Item* item = Item::create(Item::STAR);
            if (!item) return;
            item->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
            item->setPosition(eng::Vec2(uniform(20, 620), uniform(320, 940)));
            layer->addChild(item, EnemyLayer::kActorZ);
            items.pushBack(item);
        }
        // Set last, once every enemy, bullet and item is in.
        ready_ = true;
    }

    bench::BenchBattle host_;
    // Initialised from host_, so it must stay declared after it.
    GameLayer* battle_ = nullptr;
    std::unique_ptr<enemy_data> record_;
    bullet_data shot_;
    bool ready_ = false;
};

// Built on the first call, before that benchmark's timed loop, and shared by all three benchmarks
// and their repetitions. A change one of them makes to the crowd carries over to the next.
CrowdedBattle& crowd() {
    static CrowdedBattle c;
    return c;
}

void BM_CollisionPass(benchmark::State& state) {
    CrowdedBattle& c = crowd();
    if (!c.ready()) {
        state.SkipWithError("the crowded battle could not be built");
        return;
    }
    for (auto _ : state) c.battle()->CheckCollisionDetection();
    // Read after the loop, so the label shows the crowd that is left; a count below the constants
    // means something left during the timing.
    state.SetLabel(c.counts());
}

void BM_BattleUpdate(benchmark::State& state) {
    CrowdedBattle& c = crowd();
    if (!c.ready()) {
        state.SkipWithError("the crowded battle could not be built");
        return;
    }
    // Calls the battle directly with a fixed step of 1/60 s, so the time excludes the rest of the
    // engine's frame.
    for (auto _ : state) c.battle()->update(1.0f / 60);
    state.SetLabel(c.counts());
}

void BM_EngineFrameWithDraw(benchmark::State& state) {
    CrowdedBattle& c = crowd();
    if (!c.ready()) {
        state.SkipWithError("the crowded battle could not be built");
        return;
    }
    for (auto _ : state) c.frame(true);
    state.SetLabel(c.counts());
}

} // namespace

BENCHMARK(BM_CollisionPass)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BattleUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_EngineFrameWithDraw)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
