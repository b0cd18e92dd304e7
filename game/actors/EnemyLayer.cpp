/*
 * Plays one segment of a stage: it turns the object records of a tile map into enemies, items and
 * a boss, and moves them until the segment is over. Initialisation sorts the records into pending
 * lists; each frame then compares them with the distance travelled, spawns those that are due and
 * updates the live objects. Removal works by marking: actors are flagged dead, and the frame walk
 * takes them out of the lists later. One flag, shared by the normal ending and the boss's death,
 * lets the battle be told of the end once.
 */
#include "actors/EnemyLayer.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "actors/Bullet.h"
#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "actors/StageBattle.h"
#include "audio/SoundIds.h"
#include "audio/SoundManager.h"
#include "data/BaseGameData.h"
#include "data/EnemyData.h"
#include "data/MissionData.h"
#include "data/PropsData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"
#include "ui/Util.h"

using namespace eng;

namespace {

constexpr const char* kSparkLayout = "xiaohuohua.csb";
constexpr const char* kWarningLayout = "jinggao.csb";
constexpr float kSparkScale = 0.7f;
// Screen y where the boss and the meteors appear.
constexpr float kEntryY = 970;
// Item placements and obstacles of an obstacle segment, by the object's "type".
constexpr int kObstacleItem = 0;
constexpr int kObstacleScript = 1;
// Items laid out below this line are gone.
constexpr float kItemFloor = -100;
// The extra item of an enemy that always drops one.
constexpr int kBonusItems[] = {Item::SPRINT2, Item::ONCE_HUDUN, Item::MAGNET, Item::FIRE_X5,
                                Item::FIRE_MAX, Item::HEAL, Item::HUDUN};
constexpr int kFireMaxEnemy = 40050;

// The set is static, so a message is logged once for the whole process, even when several layers
// are created one after another.
void logOnce(const std::string& what) {
    static std::set<std::string> logged;
    if (logged.insert(what).second) log("EnemyLayer: %s", what.c_str());
}

// A property of a stage object, or `def` when the object does not have it.
int intProp(const ValueMap& o, const char* key, int def = 0) {
    // A property that is present but null counts as missing, so both cases give the default.
    auto it = o.find(key);
    return it == o.end() || it->second.isNull() ? def : it->second.asInt();
}

float floatProp(const ValueMap& o, const char* key, float def = 0) {
    auto it = o.find(key);
    return it == o.end() || it->second.isNull() ? def : it->second.asFloat();
}

item_placement readItem(const ValueMap& o) {
    item_placement p;
    p.x = floatProp(o, "x");
    p.y = floatProp(o, "y");
    p.id = intProp(o, "id");
    return p;
}

// The fields every script record carries.
enemy_script readBasicScript(const ValueMap& o) {
    enemy_script s;
    s.x = floatProp(o, "x");
    s.y = floatProp(o, "y");
    s.enemyid = intProp(o, "enemyid");
    s.isMatrix = intProp(o, "isMatrix");
    s.type = intProp(o, "type");
    s.speed = intProp(o, "speed");
    return s;
}

// Obstacle segments: the swing, no entry fields.
enemy_script readObstacleScript(const ValueMap& o) {
    enemy_script s = readBasicScript(o);
    s.isBoss = intProp(o, "isBoss");
    s.line = intProp(o, "line", -1);
    s.direction = intProp(o, "direction");
    s.linedelta = intProp(o, "linedelta");
    s.time = floatProp(o, "time");
    s.delaytime = floatProp(o, "delaytime");
    return s;
}

enemy_script readFullScript(const ValueMap& o) {
    enemy_script s = readObstacleScript(o);
    s.speedtype = intProp(o, "speedtype");
    s.inity = floatProp(o, "inity");
    s.endx = floatProp(o, "endx");
    s.endy = floatProp(o, "endy");
    return s;
}

} // namespace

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

// The layer owns the boss record through a raw pointer; the live boss plane is made from it
// separately and is held by the enemy list.
EnemyLayer::~EnemyLayer() { delete bossScript_; }

// ---- reading the script ------------------------------------------------------------------------

bool EnemyLayer::init(const char* tmx) {
    // Only a failing base layer or the lack of a current mission makes creation fail. A missing
    // map, group or valid kind still returns true, so the caller gets a working layer without
    // records.
    if (!Layer::init()) return false;
    mission_Data* mission = StageBattle::curMissionData;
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
    if (!group) {
        log("EnemyLayer: %s has no object group \"enemy\"", scriptFile_.c_str());
        return true;
    }
    const int kind = group->getProperty("type").asInt();
    // The range check relies on the kinds being numbered in one run from NORMAL to BOSS_ONLY. The
    // stage type is set only after it, so a refused kind never reaches the frame switch.
    if (kind < NORMAL || kind > BOSS_ONLY) {
        log("EnemyLayer: %s has segment kind %d; nothing to play", scriptFile_.c_str(), kind);
        return true;
    }
    stageType_ = kind;
    isCanFire_ = !(kind == REWARD || kind == OBSTACLE);
    if (kind == OBSTACLE) {
        obstacleMap_ = map;
        obstacleMap_->setPosition(map->getPosition() + Vec2(0, kSpawnTop));
        addChild(obstacleMap_, kObstacleMapZ);
        if (!map->getLayer("obstacle")) log("EnemyLayer: %s has no tile layer \"obstacle\"", scriptFile_.c_str());
    }
    readScripts(group->getObjects(), kind);
    // Reward and obstacle segments get no pool, so ShowKickEffect finds no spark there and does
    // nothing.
    if (kind == NORMAL || kind == METEOR || kind == BOSS_ONLY) fillSparkPool();
    return true;
}

void EnemyLayer::readScripts(const ValueMapVector& objects, int kind) {
    for (const ValueMap& o : objects) {
        switch (kind) {
        case REWARD:
            pendingItems_.push_back(readItem(o));
            break;
        case OBSTACLE: {
            const int what = intProp(o, "type");
            if (what == kObstacleItem) pendingItems_.push_back(readItem(o));
            else if (what == kObstacleScript) pendingScripts_.push_back(readObstacleScript(o));
            break;
        }
        default:
            if (intProp(o, "isBoss") == 1) {
                // This continue moves on to the next object of the outer loop. Without the test a
                // second boss record would overwrite the pointer and leak the first one.
                if (bossScript_) continue; // one boss per script: the first
                // The boss takes only the basic fields from the map; its other fields keep the
                // defaults of the struct, apart from the boss flag set below.
                bossScript_ = new enemy_script(readBasicScript(o));
                bossScript_->isBoss = 1;
            } else {
                pendingScripts_.push_back(readFullScript(o));
            }
            break;
        }
    }
}

void EnemyLayer::fillSparkPool() {
    const std::string path = Util::getFullPathByPath(kSparkLayout);
    // A failed load ends the filling, since the remaining sparks use the same layout.
    // ShowKickEffect copes with an empty pool.
    for (int i = 0; i < kSparkCount; ++i) {
        Node* spark = CSLoader::createNode(path);
        if (!spark) {
            logOnce(std::string("no hit spark \"") + kSparkLayout + "\"; hits show none");
            return;
        }
        if (Timeline* tl = CSLoader::createTimeline(path)) runTimeline(spark, tl);
        spark->setScale(kSparkScale);
        spark->setVisible(false);
        addChild(spark, kSparkZ);
        sparks_.push_back(spark);
    }
}

// ---- the frame ---------------------------------------------------------------------------------

float EnemyLayer::getTravelled() const {
    const StageBattle* battle = StageBattle::current();
    // Record positions are relative to the start of this segment. With the battle at 5000 and a
    // base distance of 3000, the segment has travelled 2000.
    return battle ? battle->getDistance() - float(baseDistance_) : 0.0f;
}

float EnemyLayer::mapSpeed() const { return StageBattle::get()->getMapSpeed(); }

void EnemyLayer::update(float dt) {
    // A boss kill may end the battle and take this layer out of it before the walk is over.
    RefPtr<EnemyLayer> keep(this);
    // The distance is read once here for the boss and fire rain thresholds; the spawning methods
    // ask for it again themselves.
    ++frameCount_;
    const float travelled = getTravelled();
    switch (stageType_) {
    case REWARD:
        updateItemVec(mapSpeed());
        // The segment ends once the last item has been spawned, not once it has been collected.
        // This stays true on later frames, and finishStage ignores the repeats.
        if (pendingItems_.empty()) finishStage(false);
        break;
    case METEOR:
    case NORMAL:
        if (stageType_ == METEOR && !fireRainStarted_ && travelled > kFireRainStart) {
            fireRainStarted_ = true;
            startFireRain();
        }
        // With a boss record the segment does not end here, however empty the screen is:
        // RemoveEnemy ends it when the boss is taken out. Without one, both the pending list and
        // the living enemies must be exhausted, because a record leaves the list as soon as its
        // plane is spawned.
        if (bossScript_) {
            if (!bossComing_ && travelled > kBossAnnounce) announceBoss();
        } else if (pendingScripts_.empty() && !anyEnemyAlive()) {
            finishStage(true);
        }
        updateEnemyScripts();
        break;
    case OBSTACLE: {
        const float speed = mapSpeed();
        // The map scrolls only while the battle is adding distance, which keeps the tiles in step
        // with records that become due by distance.
        if (obstacleMap_ && StageBattle::get()->getIsAddDis()) {
            obstacleMap_->setPositionY(obstacleMap_->getPositionY() - speed);
            const float height = obstacleMap_->getMapSize().height * obstacleMap_->getTileSize().height;
            // A map of 100 rows of 64 units is 6400 high, so the segment ends when its y drops
            // below -6160.
            if (obstacleMap_->getPositionY() < -height + 240) finishStage(false);
        }
        updateItemVec(speed);
        updateObstacleScripts(speed);
        break;
    }
    case BOSS_ONLY:
        if (bossScript_) {
            if (!bossComing_ && travelled > kBossOnlyAnnounce) announceBoss();
        } else {
            PlayerPlane* plane = PlayerPlane::peekInstance();
            if (pendingScripts_.empty() && !anyEnemyAlive() && plane && !plane->getIsDead()) finishStage(true);
        }
        break; // the other records of a boss-only segment are never flown
    default:
        break;
    }
    // Runs after the spawning above, so an object added this frame also gets its first update this
    // frame.
    updateAllElement(dt);
}

void EnemyLayer::finishStage(bool withDelay) {
    // RemoveEnemy sets the same flag when a boss dies, so the two ways of ending a segment cannot
    // both ask for the next mission.
    if (stageFinished_) return;
    stageFinished_ = true;
    StageBattle::get()->showNextMission(withDelay);
}

void EnemyLayer::announceBoss() {
    // Set before anything else, as the frame switch tests this flag and would otherwise announce
    // the boss again on the next frame.
    bossComing_ = true;
    if (stageType_ == METEOR) stopFireRain();
    SoundManager::getInstance()->playEffect(sfx::kBossWarning, false);
    StageBattle::get()->showBossComing();
}

bool EnemyLayer::anyEnemyAlive() const {
    // Dead planes stay in the list until updateAllElement removes them, so an empty list is not
    // the test; the dead flag of each plane is.
    for (EnemyPlane* e : enemies_)
        if (!e->getIsDead()) return true;
    return false;
}

void EnemyLayer::addEnemy(EnemyPlane* e) {
    addChild(e, kActorZ);
    enemies_.pushBack(e);
}

void EnemyLayer::updateItemVec(float speed) {
    const float travelled = getTravelled();
    for (size_t i = 0; i < pendingItems_.size();) {
        // The record is copied because the erase below invalidates its slot. After an erase the
        // index stays put, since the next record has moved into its place.
        const item_placement p = pendingItems_[i];
        if (!isDue(p.y, travelled)) {
            ++i;
            continue;
        }
        pendingItems_.erase(pendingItems_.begin() + long(i));
        Item* item = Item::create(p.id);
        // The record is already gone at this point, so an id that cannot be created is given up
        // instead of being tried again every frame.
        if (!item) continue; // logged by the item
        item->setAnchorPoint(Vec2(0.5f, 0.5f));
        item->setPosition(spawnPoint(p.x, p.y, travelled));
        item->drop(speed);
        addChild(item, kActorZ);
        items_.pushBack(item);
    }
}

void EnemyLayer::updateEnemyScripts() {
    const float travelled = getTravelled();
    Random& rnd = Random::game();
    for (size_t i = 0; i < pendingScripts_.size();) {
        const enemy_script s = pendingScripts_[i];
        // The random enemy lives only while every frame's draw lets it.
        if (s.enemyid == kRandomEnemyId && rnd.intRange(0, 100) > 40) {
            pendingScripts_.erase(pendingScripts_.begin() + long(i));
            continue;
        }
        if (!isDue(s.y, travelled)) {
            ++i;
            continue;
        }
        pendingScripts_.erase(pendingScripts_.begin() + long(i));
        // A formation record stands for five planes, which addMatrixEnemy places by its own rules;
        // the x and y of the record decide only when it is due.
        if (s.isMatrix != 0) {
            addMatrixEnemy(s);
            continue;
        }
        EnemyPlane* e = EnemyPlane::createByData(s);
        if (!e) continue;
        e->setPosition(spawnPoint(s.x, s.y, travelled));
        e->bindFlyLine(s);
        e->setMissionRank(float(rank_));
        addEnemy(e);
    }
}

void EnemyLayer::updateObstacleScripts(float speed) {
    const float travelled = getTravelled();
    for (size_t i = 0; i < pendingScripts_.size();) {
        const enemy_script s = pendingScripts_[i];
        if (!isDue(s.y, travelled)) {
            ++i;
            continue;
        }
        pendingScripts_.erase(pendingScripts_.begin() + long(i));
        EnemyPlane* e = EnemyPlane::createByData(s);
        if (!e) continue;
        e->setPosition(spawnPoint(s.x, s.y, travelled));
        e->bind(s);
        e->setSpeed(int(speed));
        e->setIsDrop(true); // falls with the map
        e->setMissionRank(float(rank_));
        addEnemy(e);
    }
}

void EnemyLayer::updateAllElement(float dt) {
    // The size is read again on each pass because the loops both remove and may gain entries.
    // After a removal the index must not advance, or the entry swapped into that slot would miss
    // its update.
    for (size_t i = 0; i < items_.size();) {
        Item* item = items_[i];
        item->update(dt);
        if (item->getPositionY() < kItemFloor) {
            removeItem(item); // the last item now sits at i
            continue;
        }
        ++i;
    }
    for (size_t i = 0; i < enemies_.size();) {
        EnemyPlane* e = enemies_[i];
        // A dead plane is removed without a further update. One that dies during its own update
        // below stays in the list until the next frame.
        if (e->getIsDead()) {
            RemoveEnemy(e);
            continue;
        }
        e->update(dt);
        ++i;
    }
    // Bullets come after the enemies, so a bullet added while the planes are updated already moves
    // in the same frame.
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

// ---- formations --------------------------------------------------------------------------------

void EnemyLayer::addMatrixEnemy(const enemy_script& script) {
    if (script.type < 1 || script.type > 5) {
        logOnce("formation type " + std::to_string(script.type) + " spawns nothing");
        return;
    }
    enemy_script s = script;
    EnemyPlane* planes[5] = {};
    // All five planes are created before any is placed or added, so a failure leaves no partial
    // formation on the screen.
    for (EnemyPlane*& p : planes) {
        p = EnemyPlane::createByData(s);
        if (!p) return; // logged; a record that fails once fails for all five
    }
    const Size visible = Director::getInstance()->getVisibleSize();
    const int W = int(visible.width), H = int(visible.height);
    const int w = int(planes[0]->getRealWidth()), h = int(planes[0]->getRealHeight());
    Random& rnd = Random::game();

    auto rowStart = [&] {
        const int total = 5 * w + 50;
        const int spare = std::abs(W - total);
        // A row that fits starts at random: with W 640 and w 80 the total is 450, the spare 190,
        // and the start lies between 50 and 240. A row that is too wide is centred: with w 130 the
        // total is 700, the spare 60 and the start (140 - 60) / 2 = 40, so the planes stand at 40
        // to 600.
        return W < total ? ((w + 10) - spare) / 2 : rnd.intRange(50, spare + 50);
    };
    const float speed = float(planes[0]->pathSpeed());
    // Each plane leaves one plane width behind the one before: a width of 80 at speed 200 gives
    // delays of 0, 0.4, 0.8, 1.2 and 1.6 seconds. A speed of zero gives no delay and avoids the
    // division.
    auto delayOf = [&](int i) { return speed > 0 ? float(i) * float(w) / speed : 0.0f; };

    switch (s.type) {
    case FORMATION_COLUMN: {
        const int x = rnd.intRange(50, 600);
        for (int i = 0; i < 5; ++i) planes[i]->setPosition(Vec2(float(x), float(H + 30 + i * h)));
        break;
    }
    case FORMATION_ROW: {
        const int x0 = rowStart();
        for (int i = 0; i < 5; ++i) planes[i]->setPosition(Vec2(float(x0 + i * (w + 10)), float(H + 30)));
        break;
    }
    case FORMATION_VEE: {
        // Steps by which each plane sits below the top, so the middle one leads. With H 960 and h
        // 60 the top is 1200 and the heights are 1200, 1130, 1060, 1130 and 1200, all still above
        // the visible area.
        static constexpr int k[5] = {0, 1, 2, 1, 0};
        const int x0 = rowStart();
        const int top = H + 30 + 3 * h + 30;
        for (int i = 0; i < 5; ++i)
            planes[i]->setPosition(Vec2(float(x0 + i * (w + 10)), float(top - k[i] * (h + 10))));
        break;
    }
    case FORMATION_CURVE_LEFT:
    case FORMATION_CURVE_RIGHT: {
        const int y0 = rnd.intRange(800, 900);
        const int y1 = rnd.intRange(200, 400);
        const bool fromLeft = s.type == FORMATION_CURVE_LEFT;
        const Vec2 start(fromLeft ? -100.0f : 740.0f, float(y0));
        const Vec2 goal(fromLeft ? 740.0f : -100.0f, float(y1));
        // All five share one start point and one goal, so only the delays keep them apart along
        // the curve.
        for (int i = 0; i < 5; ++i) {
            planes[i]->setPosition(start);
            planes[i]->bindFlyLineMatrix(EnemyPlane::MATRIX_CURVE, goal, delayOf(i));
        }
        break;
    }
    default:
        break;
    }
    for (EnemyPlane* p : planes) {
        // The comparison relies on the column, row and vee types being numbered below the two
        // curves. The curve planes were bound in the switch, and binding them again here would
        // replace their path.
        if (s.type <= FORMATION_VEE) p->bindFlyLineMatrix(EnemyPlane::MATRIX_STRAIGHT, Vec2(), 0);
        addEnemy(p);
    }
}

// ---- the boss ----------------------------------------------------------------------------------

void EnemyLayer::showBoss() {
    // Does nothing without a boss record, and the shown flag keeps a second call from bringing in
    // another boss or restarting the music.
    if (!bossScript_ || bossShown_) return;
    bossShown_ = true;
    SoundManager::getInstance()->playBGM(music::kBoss, true);
    EnemyPlane* boss = EnemyPlane::createByData(*bossScript_);
    if (!boss) return;
    boss->setPosition(Vec2(bossScript_->x, kEntryY));
    boss->bindFlyLine(*bossScript_);
    boss->setMissionRank(float(rank_));
    addEnemy(boss);
}

void EnemyLayer::updateBossTime(float) {
    // Time is counted in calls, not from the argument, so the schedule interval sets the unit. A
    // kill count of 15 still earns three stars, 16 to 30 earn two, and from 31 on one is left.
    killBossTime_ += 1;
    bossCountDown_ -= 1;
    bossStar_ = killBossTime_ <= 15 ? 3 : (killBossTime_ <= 30 ? 2 : 1);
    StageBattle::get()->changeBossTime(bossCountDown_, bossStar_);
    // The player is lost on the first call that takes the count below zero, not on reaching it.
    // The count keeps falling afterwards, so the two death tests stop the plane from being blown
    // up again on each call.
    if (bossCountDown_ < 0) {
        PlayerPlane* plane = PlayerPlane::peekInstance();
        if (plane && !plane->getIsDead() && !plane->getIsDeadState()) plane->BlowUp();
    }
}

void EnemyLayer::resetBossCountDown() {
    // Refills the countdown only once it has run out. The elapsed kill time is left alone, so a
    // refill does not win back stars.
    if (bossCountDown_ > 0) return;
    bossCountDown_ = kBossCountDown;
    StageBattle::get()->changeBossTime(bossCountDown_, bossStar_);
}

void EnemyLayer::stopBossTime() {
    // The star rating is deliberately not touched here, because RemoveEnemy reads it for the score
    // in endless mode.
    unschedule(kBossTimeKey);
    bossCountDown_ = kBossCountDown;
    killBossTime_ = 0;
}

// ---- lists -------------------------------------------------------------------------------------

void EnemyLayer::setAllEnemyPlane(const RefVector<EnemyPlane>& v) { enemies_ = v; }

void EnemyLayer::RemoveEnemy(EnemyPlane* e) {
    if (!e) return;
    // The list and the parent both let go of the plane below, and this reference keeps it valid
    // until the method returns.
    RefPtr<EnemyPlane> keep(e);
    e->clearOwner();
    // Setting the flag here takes over from finishStage, as a boss's death has its own ending. A
    // boss in an obstacle segment does not end it; there the scrolled map does.
    if (e->getIsBoss() && !stageFinished_ && stageType_ != OBSTACLE) {
        stageFinished_ = true;
        const enemy_data* data = e->getenemyData();
        const int bonus = PlayerPlane::currentPassiveBonus(14);
        // Integer arithmetic, rounded down at each step. A score of 1000 with a passive bonus of
        // 20 gives 1200; in endless mode three stars then raise it to 1800 and two stars to 1440.
        int score = (data ? data->score : 0) * (bonus + 100) / 100;
        if (StageBattle* battle = StageBattle::current()) {
            if (battle->getStageType() != StageBattle::ENDLESS) {
                battle->showNextMission(true);
            } else {
                if (bossStar_ == 2) score = score * 120 / 100;
                else if (bossStar_ == 3) score = score * 150 / 100;
                battle->showEvaluation(bossStar_, score);
                bossStar_ = 0;
            }
            battle->addKill();
            battle->addKillScore(score);
        }
    }
    const long i = enemies_.getIndex(e);
    // A plane that is not in the list is still detached from its parent below.
    if (i >= 0) enemies_.swapRemove(size_t(i));
    e->removeFromParent();
}

void EnemyLayer::addBullet(Bullet* b) {
    if (!b) return;
    addChild(b, kActorZ);
    enemyBullets_.pushBack(b);
}

void EnemyLayer::removeBullet(Bullet* b) {
    if (!b) return;
    const long i = enemyBullets_.getIndex(b);
    // A bullet no longer in the list has been handled already, so a second call returns before
    // touching its owner or parent.
    if (i < 0) return;
    RefPtr<Bullet> keep(b);
    if (PlaneParent* owner = b->getOwner()) owner->RemoveBullet(b);
    b->removeFromParent();
    enemyBullets_.swapRemove(size_t(i));
}

void EnemyLayer::removeItem(Item* item) {
    if (!item) return;
    RefPtr<Item> keep(item);
    const long i = items_.getIndex(item);
    if (i >= 0) items_.swapRemove(size_t(i));
    // Called after the list has dropped the item; the local reference keeps the object alive for
    // it.
    item->releaseItem();
}

// ---- drops -------------------------------------------------------------------------------------

void EnemyLayer::addItem(Item* item, const Vec2& at, bool land) {
    if (!item) return; // logged by the item
    item->startDrop(at, land);
    addChild(item, kActorZ);
    items_.pushBack(item);
}

void EnemyLayer::dropItem(EnemyPlane* e) {
    // Three independent rolls follow: the table of drops, the bonus item and the spirit ball, so
    // one enemy can leave all three kinds. An enemy without data drops nothing.
    const enemy_data* d = e ? e->getenemyData() : nullptr;
    if (!d) return;
    const Vec2 at = e->getPosition();
    Random& rnd = Random::game();
    BaseGameData* profile = BaseGameData::getInstance();
    // The item tutorial explains drops in general; the ball tutorial flies the dropped ball's own
    // animation from where it dropped.
    auto tutorial = [at](Item* item, int kind) {
        props_Data* p = item ? item->getItemData() : nullptr;
        StageBattle::get()->showBallGuide(kind == 1 ? at : Vec2::ZERO, p ? p->effect : "", kind);
    };

    if (rnd.intRange(0, 100) < d->percent) {
        // The ids and counts are parallel lists, and the shorter one sets the limit so that
        // neither is read past its end.
        const size_t n = std::min(d->dropId.size(), d->dropNum.size());
        for (size_t k = 0; k < n; ++k) {
            if (d->dropId[k] == 0 || d->dropNum[k] == 0) continue;
            for (int c = 0; c < d->dropNum[k]; ++c) addItem(Item::create(d->dropId[k]), at, false);
        }
    }
    if (d->isdrop == 1) {
        // This enemy takes its fixed item without a draw. That matters for seeded runs, because an
        // additional draw would shift every later random result.
        const int id = d->id == kFireMaxEnemy ? Item::FIRE_MAX : kBonusItems[rnd.intRange(0, 6)];
        Item* item = Item::create(id);
        addItem(item, at, false);
        // The item may be null here if its creation failed; the lambda then passes an empty effect
        // name.
        if (profile && profile->getGuideDropItem()) tutorial(item, 2);
    }
    if (rnd.intRange(0, 100) < d->ballDrop) {
        Item* ball = Item::create(rnd.intRange(Item::BALL_FIRE, Item::BALL_WOOD));
        addItem(ball, at, false);
        if (profile && profile->getGuideBall()) tutorial(ball, 1);
    }
}

void EnemyLayer::dropItem2(EnemyPlane* e) {
    if (!e) return;
    addItem(Item::create(Item::STAR), e->getPosition(), false);
}

void EnemyLayer::showLollipop() {
    for (size_t i = 0; i < enemyBullets_.size(); ++i) {
        Bullet* b = enemyBullets_[i];
        // Skipping dead bullets keeps a bullet from yielding a second lollipop if this runs again
        // before the frame walk removes it.
        if (b->getIsDead()) continue;
        b->ChangeDead();
        addItem(Item::create(Item::LOLLIPOP), b->getPosition(), true);
    }
}

void EnemyLayer::clearEnemy() {
    // Bullets are only marked dead, and updateAllElement removes them later, so their list does
    // not change under this loop.
    for (size_t i = 0; i < enemyBullets_.size(); ++i) enemyBullets_[i]->ChangeDead();
    for (size_t i = 0; i < enemies_.size(); ++i) {
        EnemyPlane* e = enemies_[i];
        // A boss loses a fixed 1000 hit points instead of being destroyed outright like the other
        // planes.
        if (e->getIsBoss()) e->SubHp(1000);
        else e->BlowUp();
    }
}

// ---- effects -----------------------------------------------------------------------------------

void EnemyLayer::ShowKickEffect(const Vec2& p) {
    for (Node* spark : sparks_) {
        // Visibility doubles as the in-use mark: a hidden spark is free, and hiding it again at
        // the end returns it to the pool. When all are showing, the hit gets no spark.
        if (spark->isVisible()) continue;
        spark->setPosition(p);
        spark->setVisible(true);
        if (Timeline* tl = getTimeline(spark)) {
            tl->setLastFrameCallFunc([spark] { spark->setVisible(false); });
            tl->gotoFrameAndPlay(0, false);
        } else {
            spark->runAction(Sequence::create(DelayTime::create(0.2f), Hide::create()));
        }
        return;
    }
}

// ---- fire rain ---------------------------------------------------------------------------------

void EnemyLayer::startFireRain() {
    schedule([this](float) { fireRainGO(); }, kFireRainInterval, kFireRainKey);
}

// Stops new waves only; warnings already on the screen are not touched here, so their callbacks
// can still bring down a meteor.
void EnemyLayer::stopFireRain() { unschedule(kFireRainKey); }

void EnemyLayer::fireRainGO() {
    Random& rnd = Random::game();
    const int k = rnd.intRange(2, 4);
    // Shuffling all the lanes and taking the first k gives each meteor of a wave a lane of its
    // own. The lanes lie at x 45, 155, 265, 375, 485 and 595.
    int lanes[6] = {0, 1, 2, 3, 4, 5};
    // The game stream's Mersenne Twister (seeded with the run) keeps seeded runs repeatable.
    std::shuffle(std::begin(lanes), std::end(lanes), rnd.mt());
    const std::string path = Util::getFullPathByPath(kWarningLayout);
    for (int i = 0; i < k; ++i) {
        enemy_script s;
        s.x = float(lanes[i] * 110 + 45);
        s.y = kEntryY;
        s.enemyid = kMeteorId;
        // Each rank adds 100, so rank 3 gives speeds from 1300 to 1800.
        s.speed = int(double(rnd.intRange(1000, 1500)) + rank_ * 100);
        Node* warning = CSLoader::createNode(path);
        if (!warning) {
            logOnce(std::string("no warning \"") + kWarningLayout + "\"; meteors fall at once");
            createFireRain(s, nullptr);
            continue;
        }
        warning->setName(kRainWarningName);
        warning->setPosition(Vec2(s.x, 480));
        addChild(warning, kActorZ);
        Timeline* tl = CSLoader::createTimeline(path);
        if (!tl) {
            createFireRain(s, warning);
            continue;
        }
        runTimeline(warning, tl);
        // The meteor is released when the warning reaches its last frame. The timeline is set to
        // loop, so createFireRain must clear this callback and remove the warning to keep it from
        // firing again.
        tl->setLastFrameCallFunc([this, s, warning] { createFireRain(s, warning); });
        tl->gotoFrameAndPlay(0, true);
    }
}

void EnemyLayer::createFireRain(const enemy_script& script, Node* warning) {
    // Clearing the callback can destroy the lambda that holds the record passed in by reference,
    // so everything below reads this copy.
    const enemy_script s = script; // may live in the warning's callback
    if (warning) {
        if (Timeline* tl = getTimeline(warning)) tl->clearLastFrameCallFunc();
        warning->removeFromParent();
    }
    EnemyPlane* meteor = EnemyPlane::createByData(s);
    if (!meteor) return;
    meteor->setIsCollision(false);
    meteor->setSpeed(s.speed);
    meteor->setPosition(Vec2(s.x, kEntryY));
    meteor->bindFlyLineMatrix(EnemyPlane::MATRIX_STRAIGHT, Vec2(), 0);
    // Meteors join the ordinary enemy list, so a living one also counts in anyEnemyAlive and holds
    // back the end of a segment without a boss.
    addEnemy(meteor);
}
