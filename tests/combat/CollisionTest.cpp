// The collision pass and area damage, through the real battle.
#include "CombatHarness.h"
#include "actors/Bullet.h"
#include "actors/EnemyLayer.h"
#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "data/GameData.h"
#include "data/MissionData.h"
#include "battle/Collision.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/tilemap/TMXTiledMap.h"

namespace combattest {
namespace {

bool inList(const eng::RefVector<Bullet>& list, Bullet* b) { return list.getIndex(b) >= 0; }

TEST_F(CombatTest, ABulletHitsOnlyTheFirstEnemyThatCanBeHitInListOrder) {
    startBattle();
    EnemyPlane* first = spawnEnemy({320, 600});
    EnemyPlane* second = spawnEnemy({330, 600});
    ASSERT_TRUE(first && second);
    Bullet* a = heroineBullet({325, 600}, 100);
    battle->CheckCollisionDetection();
    EXPECT_EQ(first->getHp(), 900);
    EXPECT_EQ(second->getHp(), 1000) << "a bullet hits one enemy only";
    EXPECT_FALSE(inList(plane->getAllBullet(), a));
    // An enemy whose collision flag is off lets the bullet through to the next one.
    first->setIsCollision(false);
    heroineBullet({325, 600}, 100);
    battle->CheckCollisionDetection();
    EXPECT_EQ(first->getHp(), 900);
    EXPECT_EQ(second->getHp(), 900);
    // Off screen nothing can be hit, and the bullet stays.
    EnemyPlane* away = spawnEnemy({320, 1100});
    Bullet* miss = heroineBullet({320, 1100}, 100);
    battle->CheckCollisionDetection();
    EXPECT_EQ(away->getHp(), 1000);
    EXPECT_TRUE(inList(plane->getAllBullet(), miss));
}

TEST_F(CombatTest, RammingComesBeforeTheHeroinesBulletsAndPartnersComeFirst) {
    equipPartners();
    startBattle();
    // Ramming kills this enemy (it loses its own damage), so the heroine's bullet on it finds
    // nothing to hit in the same pass.
    EnemyPlane* rammed = spawnEnemy({320, 200}, 10, 10);
    Bullet* b = heroineBullet({320, 200}, 50);
    const int hp = plane->getHp();
    battle->CheckCollisionDetection();
    EXPECT_TRUE(rammed->getIsDeadState() || rammed->getIsDead());
    EXPECT_EQ(plane->getHp(), hp - 10);
    EXPECT_TRUE(inList(plane->getAllBullet(), b)) << "the rammed enemy was already dying";
    for (PlaneParent* pet : {battle->getLeftPet(), battle->getRightPet()}) {
        ASSERT_NE(pet, nullptr) << "the profile's partners fly in the battle";
        EnemyPlane* target = spawnEnemy({320, 700}, 100);
        ASSERT_NE(ownBullet(pet, {320, 700}, 100), nullptr);
        Bullet* hers = heroineBullet({320, 700}, 100);
        battle->CheckCollisionDetection();
        EXPECT_TRUE(target->getIsDeadState() || target->getIsDead());
        EXPECT_TRUE(inList(plane->getAllBullet(), hers)) << "the partner's bullet took the enemy first";
        plane->clearBullet();
    }
}

TEST_F(CombatTest, ElementRuleOnBossesTable) {
    startBattle();
    eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("UI/UI_zhandou.plist");
    const struct {
        int attack, bossElement;
        bool boss;
        int expected, label; // label: 0 critical, 1 resisted, -1 none
    } rows[] = {
        {2, 3, true, 30, 0},   // fire beats wood: 1.5 x 400 / 20
        {2, 1, true, 10, 1},   // water resists fire: 0.5 x 400 / 20
        {2, 2, true, 20, -1},  // even
        {2, 0, true, 400, -1}, // a boss without an element takes it all
        {1, 2, true, 30, 0},   // water beats fire
        {1, 3, true, 10, 1},   // wood resists water
        {3, 1, true, 30, 0},   // wood beats water
        {0, 3, true, 400, -1}, // an attack without an element
        {2, 3, false, 400, -1}, // ordinary enemies take full damage
    };
    for (const auto& r : rows) {
        int label = 7;
        const int dealt = r.boss && r.bossElement ? combat::bossDamage(400, r.attack, r.bossElement, &label) : 400;
        EXPECT_EQ(dealt, r.expected) << r.attack << " on " << r.bossElement;
        if (r.boss && r.bossElement) {
            EXPECT_EQ(label, r.attack ? r.label : -1) << r.attack << " on " << r.bossElement;
        }
        // The same through a bullet of the pass.
        EnemyPlane* e = spawnEnemy({320, 600}, 10000, 10, r.bossElement, r.boss);
        ASSERT_NE(e, nullptr);
        battle->getUILayer()->removeChildByTag(GameLayer::kFireBossLabelTag);
        heroineBullet({320, 600}, 400, r.attack);
        battle->CheckCollisionDetection();
        EXPECT_EQ(e->getHp(), 10000 - r.expected) << r.attack << " on " << r.bossElement << (r.boss ? " boss" : "");
        auto* shown = dynamic_cast<eng::Sprite*>(battle->getUILayer()->getChildByTag(GameLayer::kFireBossLabelTag));
        if (r.label < 0) {
            EXPECT_EQ(shown, nullptr) << r.attack << " on " << r.bossElement;
        } else {
            ASSERT_NE(shown, nullptr) << r.attack << " on " << r.bossElement;
            EXPECT_EQ(shown->getSpriteFrame(),
                      eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(r.label == 0 ? "bj.png" : "dk.png"));
        }
        e->setIsCollision(false); // out of the next rows' way
    }
    // The label is made once and its picture swapped.
    battle->showFireBoss(0);
    eng::Node* label = battle->getUILayer()->getChildByTag(GameLayer::kFireBossLabelTag);
    battle->showFireBoss(1);
    EXPECT_EQ(battle->getUILayer()->getChildByTag(GameLayer::kFireBossLabelTag), label);
    EXPECT_EQ(dynamic_cast<eng::Sprite*>(label)->getSpriteFrame(),
              eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("dk.png"));
}

TEST_F(CombatTest, AreaDamageHitsEveryOverlappingEnemyWithTheElementRule) {
    startBattle();
    EnemyPlane* a = spawnEnemy({200, 600});
    EnemyPlane* b = spawnEnemy({260, 600});
    EnemyPlane* boss = spawnEnemy({230, 640}, 10000, 10, 3, true);
    EnemyPlane* outside = spawnEnemy({500, 600});
    battle->clearAllEnemyInRect(eng::Rect(150, 550, 175, 175), 400, 2, true);
    EXPECT_EQ(a->getHp(), 600);
    EXPECT_EQ(b->getHp(), 600);
    EXPECT_EQ(boss->getHp(), 10000 - 30);
    EXPECT_EQ(outside->getHp(), 1000);
    // Enemy bullets inside a rectangle go; the heroine in one loses the damage.
    Bullet* in = enemyBullet({200, 800}, 10);
    Bullet* out = enemyBullet({500, 800}, 10);
    battle->clearAllBulletInRect(eng::Rect(150, 750, 100, 100));
    EXPECT_FALSE(inList(layer()->getAllEnemyBullets(), in));
    EXPECT_TRUE(inList(layer()->getAllEnemyBullets(), out));
    const int hp = plane->getHp();
    battle->clearPlaneInRect(eng::Rect(300, 180, 40, 40), 15, true);
    EXPECT_EQ(plane->getHp(), hp - 15);
}

TEST_F(CombatTest, TheTreasureEnemyDropsOnEveryHit) {
    startBattle();
    EnemyPlane* treasure = spawnEnemy({320, 600}, 10000, 10, 0, false, 40079);
    const size_t before = layer()->getAllItem().size();
    for (int i = 0; i < 3; ++i) {
        heroineBullet({320, 600}, 10);
        battle->CheckCollisionDetection();
    }
    EXPECT_EQ(layer()->getAllItem().size(), before + 3);
    EXPECT_EQ(treasure->getHp(), 10000 - 30);
}

TEST_F(CombatTest, AGrazeIsPaidOnceAndAHitHurtsAndRemovesTheBullet) {
    startBattle();
    battle->setIsAddDis(false); // no distance score in the way
    plane->setWidth(20);
    plane->setHeight(20);
    plane->setRealWidth(100);
    Bullet* near = enemyBullet({355, 200}, 10, 4); // 35 away: inside half the real width, off the box
    Bullet* far = enemyBullet({380, 200}, 10, 4);
    const float score = battle->getRawScore();
    for (int i = 0; i < 30; ++i) step(1);
    EXPECT_FLOAT_EQ(battle->getRawScore(), score + 300);
    EXPECT_TRUE(near->getIsWipe());
    EXPECT_FALSE(far->getIsWipe());
    EXPECT_TRUE(inList(layer()->getAllEnemyBullets(), near));
    const int hp = plane->getHp();
    Bullet* hit = enemyBullet({322, 202}, 25, 4);
    step(1);
    EXPECT_EQ(plane->getHp(), hp - 25);
    EXPECT_FALSE(inList(layer()->getAllEnemyBullets(), hit));
    EXPECT_FLOAT_EQ(battle->getRawScore(), score + 300) << "a hit pays no graze";
}

TEST_F(CombatTest, RammingDuringTheReviveDashTakesTableHpFromEveryEnemy) {
    const struct {
        bool dash, boss;
        int enemyLoss, heroineLoss;
    } rows[] = {
        {false, false, 10, 10}, // an ordinary enemy loses its own damage
        {false, true, 0, 10},   // a boss loses nothing
        {true, false, 5001, 0}, // the revive dash: table hp + 1, and she sprints unhurt
        {true, true, 5001, 0},
    };
    for (const auto& r : rows) {
        startBattle();
        if (r.dash) battle->startSprint(true, 2, 0);
        EnemyPlane* e = spawnEnemy({320, 220}, 5000, 10, 0, r.boss);
        ASSERT_NE(e, nullptr);
        const int hp = plane->getHp();
        battle->CheckCollisionDetection();
        EXPECT_EQ(plane->getHp(), hp - r.heroineLoss) << (r.dash ? "dash " : "") << (r.boss ? "boss" : "enemy");
        EXPECT_EQ(e->getHp(), 5000 - r.enemyLoss) << (r.dash ? "dash " : "") << (r.boss ? "boss" : "enemy");
    }
}

TEST_F(CombatTest, ItemsTouchingTheHeroineAreAppliedAndRemoved) {
    startBattle();
    Item* star = placeItem(Item::STAR, {320, 200});
    Item* away = placeItem(Item::STAR, {320, 700});
    ASSERT_TRUE(star && away);
    const int stars = battle->getStars();
    battle->CheckCollisionDetection();
    EXPECT_EQ(battle->getStars(), stars + 1);
    EXPECT_LT(layer()->getAllItem().getIndex(star), 0);
    EXPECT_GE(layer()->getAllItem().getIndex(away), 0);
}

// Obstacle stage: rows of 10 tiles of 64 from the top; tile 1 blocks, 0 is empty.
std::string obstacleCsv(int rows, int blockCol, int blockRow) {
    std::string csv;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 10; ++x) {
            csv += (x == blockCol && y == blockRow) ? "1" : "0";
            if (y != rows - 1 || x != 9) csv += ",";
        }
    return csv;
}

TEST_F(CombatTest, TheObstacleTestStopsAtTheFirstCornerOffTheMap) {
    auto* missions = GameDataManger::getInstance()->getData<MissionData>("MissionData");
    mission_Data* m = missions ? missions->getMissionDataById(11001) : nullptr;
    ASSERT_NE(m, nullptr);
    // The heroine's hit box is 40 x 40 at y 200: with the map's bottom at y 0, her upper corners
    // are in row 26 and her lower corners in row 27; the blocking tile is column 9, row 27.
    writeScript(m->tmx, EnemyLayer::OBSTACLE, 30, obstacleCsv(30, 9, 27));
    const struct {
        float x;
        bool dies;
        const char* why;
    } rows[] = {
        {625, false, "upper right corner off the map: the blocking lower left is never tested"},
        {561, true, "all corners on the map: the lower right stands on the blocking tile"},
        {530, false, "no corner on the blocking tile"},
    };
    for (const auto& r : rows) {
        startBattle(GameLayer::STAGE);
        ASSERT_EQ(layer()->getStageType(), EnemyLayer::OBSTACLE);
        eng::TMXTiledMap* map = layer()->getObstacleMap();
        ASSERT_NE(map, nullptr);
        map->setPositionY(0);
        plane->setRealWidth(40);
        plane->setRealHeight(40);
        plane->setPosition({r.x, 200});
        EXPECT_EQ(battle->tileCoordForPosition({605, 180}), eng::Vec2(9, 27));
        battle->CheckCollisionWithShit();
        EXPECT_EQ(plane->getIsDeadState() || plane->getHp() <= 0, r.dies) << r.why;
    }
}

} // namespace
} // namespace combattest
