#include "actors/EnemyLayer.h"

#include "actors/Bullet.h"
#include "actors/PlaneParent.h"
#include "battle/GameLayer.h"
#include "data/MissionData.h"
#include "engine/base/Log.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "ui/Util.h"

using namespace eng;

EnemyLayer* EnemyLayer::create(int baseDistance, const char* tmx) {
    auto* l = new EnemyLayer();
    l->baseDistance_ = baseDistance;
    if (l->init(tmx)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

EnemyLayer::~EnemyLayer() { delete bossScript_; }

bool EnemyLayer::init(const char* tmx) {
    if (!Layer::init()) return false;
    mission_Data* mission = GameLayer::curMissionData;
    if (!mission) {
        log("EnemyLayer: no current mission");
        return false;
    }
    rank_ = mission->rank;
    delete bossScript_;
    bossScript_ = nullptr;
    scriptFile_ = (tmx && *tmx) ? tmx : "obstacel.tmx";
    TMXTiledMap* map = TMXTiledMap::create(Util::getFullPathByPath(scriptFile_));
    if (!map) return true; // logged by the map reader; an empty normal segment
    TMXObjectGroup* group = map->getObjectGroup("enemy");
    if (!group) return true;
    int kind = group->getProperty("type").asInt();
    if (kind < NORMAL || kind > BOSS_ONLY) {
        log("EnemyLayer: %s has segment kind %d; nothing to play", scriptFile_.c_str(), kind);
        return true;
    }
    stageType_ = kind;
    isCanFire_ = !(kind == REWARD || kind == OBSTACLE);
    if (kind == NORMAL || kind == METEOR || kind == BOSS_ONLY) {
        for (const ValueMap& o : group->getObjects()) {
            if (valueOf(o, "isBoss").asInt() != 1) continue;
            bossScript_ = new enemy_script();
            bossScript_->x = valueOf(o, "x").asFloat();
            bossScript_->y = valueOf(o, "y").asFloat();
            bossScript_->enemyid = valueOf(o, "enemyid").asInt();
            bossScript_->isMatrix = valueOf(o, "isMatrix").asInt();
            bossScript_->type = valueOf(o, "type").asInt();
            bossScript_->speed = valueOf(o, "speed").asInt();
            bossScript_->isBoss = 1;
            break;
        }
    }
    return true;
}

void EnemyLayer::update(float dt) {
    ++frameCount_;
    for (size_t i = 0; i < enemyBullets_.size();) {
        Bullet* b = enemyBullets_[i];
        if (b->getIsDead()) {
            removeBullet(b);
            continue;
        }
        b->update(dt);
        ++i;
    }
}

void EnemyLayer::showBoss() {}

void EnemyLayer::addBullet(Bullet* b) {
    if (!b) return;
    addChild(b, 100);
    enemyBullets_.pushBack(b);
}

void EnemyLayer::removeBullet(Bullet* b) {
    if (!b) return;
    long i = enemyBullets_.getIndex(b);
    if (i < 0) return;
    RefPtr<Bullet> keep(b);
    if (PlaneParent* owner = b->getOwner()) owner->RemoveBullet(b);
    b->removeFromParent();
    enemyBullets_.swapRemove(size_t(i));
}

void EnemyLayer::clearEnemy() {
    for (size_t i = 0; i < enemyBullets_.size(); ++i) enemyBullets_[i]->ChangeDead();
}

void EnemyLayer::showLollipop() {
    for (size_t i = 0; i < enemyBullets_.size(); ++i) enemyBullets_[i]->ChangeDead();
}

void EnemyLayer::ShowKickEffect(const Vec2&) {}

void EnemyLayer::updateBossTime(float) {
    killBossTime_ += 1;
    bossCountDown_ -= 1;
    bossStar_ = killBossTime_ <= 15 ? 3 : (killBossTime_ <= 30 ? 2 : 1);
    if (GameLayer* battle = GameLayer::getInstance()) battle->changeBossTime(bossCountDown_, bossStar_);
}

void EnemyLayer::resetBossCountDown() {
    if (bossCountDown_ > 0) return;
    bossCountDown_ = 180;
    if (GameLayer* battle = GameLayer::getInstance()) battle->changeBossTime(bossCountDown_, bossStar_);
}

void EnemyLayer::stopBossTime() {
    unschedule("updateBossTime");
    bossCountDown_ = 180;
    killBossTime_ = 0;
}

void EnemyLayer::startFireRain() { fireRain_ = true; }
void EnemyLayer::stopFireRain() { fireRain_ = false; }
