// The battle's per-frame collision pass, its area damage and the element labels.
//
// Every test is an axis-aligned overlap of world-space boxes; the only other test is the distance
// that tells a graze from a hit. The lists are small and walked in order every frame without any
// spatial index: a bullet stops at the first enemy it hits, and the distance pre-test keeps the
// box test of enemy bullets to the few near the heroine. Lists drop elements by swap-pop, so a
// walk that removes stays on the index that received the swapped-in element.
#include "battle/Collision.h"

#include "actors/Bullet.h"
#include "actors/EnemyLayer.h"
#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "data/EnemyData.h"
#include "engine/actions/Actions.h"
#include "engine/base/Log.h"
#include "engine/render/Sprite.h"
#include "engine/resources/SpriteFrameCache.h"
#include "engine/tilemap/TMXTiledMap.h"
#include "engine/ui/CSLoader.h"
#include "engine/ui/Timeline.h"

using namespace eng;

namespace combat {

// The elements form a ring of three consecutive values in which each beats the next. With 1, 2 and
// 3, attack 1 is critical against 2, 2 against 3, and 3 against 1 through the +2 case; the reverse
// pairs are resisted. ELEMENT_NONE has no place in the ring, so callers sort it out first.
ElementOutcome elementOutcome(int attack, int defend) {
    if (attack == defend) return ElementOutcome::Even;
    if (attack == defend - 1 || attack == defend + 2) return ElementOutcome::Critical;
    return ElementOutcome::Resisted;
}

float elementFactor(ElementOutcome o) {
    switch (o) {
    case ElementOutcome::Critical: return 1.5f;
    case ElementOutcome::Resisted: return 0.5f;
    default: return 1.0f;
    }
}

// Between two real elements the damage is scaled and divided by 20: 100 points become 7 when
// critical, 5 when even and 2 when resisted, fractions cut off. If either side has no element, the
// full 100 go through. The label is 0 for critical, 1 for resisted and -1 for nothing to show; a
// null pointer skips it.
int bossDamage(float damage, int attack, int defend, int* label) {
    if (label) *label = -1;
    if (attack == ELEMENT_NONE || defend == ELEMENT_NONE) return int(damage);
    ElementOutcome o = elementOutcome(attack, defend);
    if (label && o != ElementOutcome::Even) *label = o == ElementOutcome::Critical ? 0 : 1;
    return int(damage * elementFactor(o) / 20.0f);
}

} // namespace combat

namespace {

constexpr int kTreasureEnemyId = 40079; // drops a star on every bullet hit
constexpr int kKillEffectZ = 100;
constexpr int kLabelZ = 1000;
const Vec2 kLabelAt(100, 697);

// A bullet can take part in the pass.
bool bulletLive(const Bullet* b) { return !b->getIsDead() && b->getIsCanCollision(); }

// An enemy a bullet can hit.
bool canBeHit(const EnemyPlane* e) {
    // getIsInVisible() has to be true for a hit, however its name reads. The two death checks
    // differ from the health check: an enemy may be in its dying state and still be in the list.
    return e->getHp() > 0 && !e->getIsDead() && !e->getIsDeadState() && e->getIsCollision() && e->getIsInVisible();
}

// Weaker than canBeHit(): it looks at neither health, collision flag nor visibility, so callers
// add what they need.
bool alive(const EnemyPlane* e) { return !e->getIsDead() && !e->getIsDeadState(); }

} // namespace

// ---- damage ----

int GameLayer::hitEnemy(EnemyPlane* e, float damage, int element) {
    // Elements count only for a boss that has one, hit by an attack that has one; others lose the
    // plain damage cut to a whole number. Returns the amount passed to SubHp(), not the health
    // actually lost.
    if (!e) return 0;
    const enemy_data* d = e->getenemyData();
    int label = -1;
    int dealt = int(damage);
    if (e->getIsBoss() && d && d->attribute != combat::ELEMENT_NONE && element != combat::ELEMENT_NONE)
        dealt = combat::bossDamage(damage, element, d->attribute, &label);
    if (label >= 0) showFireBoss(label);
    e->SubHp(dealt);
    return dealt;
}

// One sprite, found by its tag, serves all hits: it is created on first use and then only changes
// its picture. Kinds other than 0 and 1 show nothing.
void GameLayer::showFireBoss(int kind) {
    const char* name = kind == 0 ? "bj.png" : kind == 1 ? "dk.png" : nullptr;
    if (!name || !uiLayer_) return;
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        log("GameLayer: no label picture %s", name);
        return;
    }
    auto* label = dynamic_cast<Sprite*>(uiLayer_->getChildByTag(kFireBossLabelTag));
    if (!label) {
        label = Sprite::createWithSpriteFrame(frame);
        if (!label) return;
        label->setPosition(kLabelAt);
        label->setScale(0);
        uiLayer_->addChild(label, kLabelZ, kFireBossLabelTag);
    } else {
        label->setSpriteFrame(frame);
    }
    // The earlier run must stop first, or its closing shrink would work against the new one. A
    // full run takes 0.8 seconds and ends at scale 0, so the sprite stays on the layer unseen,
    // ready for reuse.
    label->stopAllActions();
    label->runAction(Sequence::create(EaseElasticOut::create(ScaleTo::create(0.2f, 1.0f)), DelayTime::create(0.5f),
                                      ScaleTo::create(0.1f, 0.0f)));
}

// ---- the pass ----

void GameLayer::CheckCollisionDetection() {
    // Runs once per frame in a fixed order: the pets' bullets, ramming, the heroine's bullets,
    // items, enemy bullets and finally the obstacle tiles.
    if (!playerLayer_ || !enemyLayer_) return;
    PlayerPlane* plane = playerLayer_->getPlayerPlane();
    if (!plane || plane->getIsDead()) return;
    // Boxes from the last frame are stale because the enemies have moved; emptying the cache makes
    // enemyBoxes() measure them again on first use.
    enemyBoxes_.clear();
    if (!enemyLayer_->getAllEnemyPlane().empty()) {
        bulletsAgainstEnemies(playerLayer_->getLeftPet(), false);
        bulletsAgainstEnemies(playerLayer_->getRightPet(), false);
        // An invincible heroine skips ramming altogether, so in that state neither she nor the
        // enemies she touches lose health here.
        if (!plane->getIsWudi()) rammingPass(plane);
        bulletsAgainstEnemies(plane, true);
    }
    itemPass(plane);
    // She may have died in the steps above, so her state is read again before enemy bullets and
    // tiles can hurt her.
    if (plane->getIsDead()) return;
    enemyBulletPass(plane);
    if (!plane->getIsDead()) CheckCollisionWithShit();
}

// Entry k belongs to enemy k of the list. The boxes are measured once and reused by the steps of
// the pass; a list whose length has changed since then is measured again.
const std::vector<Rect>& GameLayer::enemyBoxes() {
    const RefVector<EnemyPlane>& enemies = enemyLayer_->getAllEnemyPlane();
    if (enemyBoxes_.size() != enemies.size()) {
        enemyBoxes_.clear();
        enemyBoxes_.reserve(enemies.size());
        for (EnemyPlane* e : enemies) enemyBoxes_.push_back(e->getBoundingBox());
    }
    return enemyBoxes_;
}

// With `elemental` set, damage goes through hitEnemy() and its boss rules; the pets pass false, so
// their bullets do plain damage even to a boss.
void GameLayer::bulletsAgainstEnemies(PlaneParent* shooter, bool elemental) {
    if (!shooter || !enemyLayer_) return;
    const RefVector<Bullet>& bullets = shooter->getAllBullet();
    if (bullets.empty()) return;
    const RefVector<EnemyPlane>& enemies = enemyLayer_->getAllEnemyPlane();
    // Own bullets are children of their plane: one transform for the whole list.
    const Affine toWorld = shooter->getNodeToWorldTransform();
    for (size_t i = 0; i < bullets.size();) {
        Bullet* b = bullets[i];
        if (!bulletLive(b)) {
            ++i;
            continue;
        }
        const Rect box = toWorld.applyRect(b->getBoundingBox());
        // Fetched anew for each bullet, since the hit before may have changed the number of
        // enemies and with it the boxes.
        const std::vector<Rect>& boxes = enemyBoxes();
        EnemyPlane* target = nullptr;
        for (size_t k = 0; k < enemies.size(); ++k) {
            EnemyPlane* e = enemies[k];
            // The box test comes first because it rejects most pairs without asking the enemy
            // anything.
            if (boxes[k].intersectsRect(box) && canBeHit(e)) {
                target = e;
                break;
            }
        }
        if (!target) {
            ++i;
            continue;
        }
        // The star is dropped before the damage is dealt, while the enemy is certain to be still
        // in place.
        const enemy_data* d = target->getenemyData();
        if (d && d->id == kTreasureEnemyId) enemyLayer_->dropItem2(target);
        // The bullet's position is relative to its plane, so it goes to world space first and from
        // there into the enemy layer, where the effect is shown.
        enemyLayer_->ShowKickEffect(enemyLayer_->convertToNodeSpace(toWorld.apply(b->getPosition())));
        if (elemental) hitEnemy(target, b->getDamage(), b->getAttribute());
        else target->SubHp(int(b->getDamage()));
        shooter->RemoveBullet(b); // the last bullet moved into slot i
    }
}

// The heroine loses the enemy's row damage for every enemy she touches, so two at once hurt twice.
// An enemy without a data row costs her nothing.
void GameLayer::rammingPass(PlayerPlane* plane) {
    const RefVector<EnemyPlane>& enemies = enemyLayer_->getAllEnemyPlane();
    const Rect body = plane->getBoundingBox();
    const bool reviveDash = getIsSprint() && getSprintType() == 2;
    const std::vector<Rect>& boxes = enemyBoxes();
    // Also bounded by the boxes, because the enemy list can change during the walk while the boxes
    // fetched above do not follow it.
    for (size_t k = 0; k < enemies.size() && k < boxes.size(); ++k) {
        EnemyPlane* e = enemies[k];
        if (!boxes[k].intersectsRect(body) || !alive(e)) continue;
        const enemy_data* d = e->getenemyData();
        const int damage = d ? d->damage : 0;
        plane->SubHp(damage);
        // In the revive dash an enemy, boss included, takes one point more than its row's health:
        // 501 for a row of 500. In ordinary ramming a boss takes nothing and others lose the same
        // damage they deal.
        if (reviveDash) e->SubHp((d ? d->hp : 0) + 1);
        else if (!e->getIsBoss()) e->SubHp(damage);
    }
}

// Items are tested against getRealBoundingBox(), while bullets and ramming use getBoundingBox(),
// so the two areas need not match.
void GameLayer::itemPass(PlayerPlane* plane) {
    const RefVector<Item>& items = enemyLayer_->getAllItem();
    if (items.empty()) return;
    const Rect body = plane->getRealBoundingBox();
    const Affine toWorld = enemyLayer_->getNodeToWorldTransform();
    for (size_t i = 0; i < items.size();) {
        Item* item = items[i];
        if (!toWorld.applyRect(item->getBoundingBox()).intersectsRect(body)) {
            ++i;
            continue;
        }
        // The effect may take the item out of the list itself, and it is still needed for the
        // removal and the comparison below.
        RefPtr<Item> keep(item);
        item->showFunction();
        // `items` refers to a list inside the enemy layer, so once the layer is gone the walk must
        // not touch it again.
        if (!enemyLayer_) return; // the effect ended the segment
        enemyLayer_->removeItem(item);
        // An effect may have taken the item already; only a removal that happened moves the walk.
        if (i < items.size() && items[i] == item) ++i;
    }
}

// Closeness is measured from the middle of her box to the bullet's position, in squares to avoid a
// root. With a real width of 60 the limit is 30: an offset of (20, 20) gives 800, under 900, and
// goes on to the box test, while (30, 0) gives exactly 900 and is passed over.
void GameLayer::enemyBulletPass(PlayerPlane* plane) {
    const RefVector<Bullet>& bullets = enemyLayer_->getAllEnemyBullets();
    if (bullets.empty()) return;
    const Rect body = plane->getBoundingBox();
    const Vec2 at(body.getMidX(), body.getMidY());
    const float reach = plane->getRealWidth() / 2;
    const float reach2 = reach * reach;
    const Affine toWorld = enemyLayer_->getNodeToWorldTransform();
    for (size_t i = 0; i < bullets.size();) {
        Bullet* b = bullets[i];
        if (!bulletLive(b) || !b->isVisible()) {
            ++i;
            continue;
        }
        const Vec2 p = toWorld.apply(b->getPosition());
        const float dx = p.x - at.x, dy = p.y - at.y;
        if (dx * dx + dy * dy >= reach2) {
            ++i;
            continue;
        }
        // A hit is decided before a graze, so a bullet that strikes at once earns no points; one
        // that grazed earlier can still hit in a later frame.
        if (body.intersectsRect(toWorld.applyRect(b->getBoundingBox()))) {
            plane->SubHp(int(b->getDamage()));
            enemyLayer_->removeBullet(b); // the last bullet moved into slot i
            continue;
        }
        // A graze pays once per bullet, however long it stays close.
        if (!b->getIsWipe()) {
            addScore(300);
            plane->wipeBullet();
            b->setIsWipe(true);
        }
        ++i;
    }
}

// ---- obstacle tiles ----

Vec2 GameLayer::tileCoordForPosition(const Vec2& p) {
    TMXTiledMap* map = enemyLayer_ ? enemyLayer_->getObstacleMap() : nullptr;
    if (!map) return Vec2(-1, -1);
    const Size& tile = map->getTileSize();
    const Size& size = map->getMapSize();
    if (tile.width <= 0 || tile.height <= 0) return Vec2(-1, -1);
    const int x = int(p.x / tile.width);
    const int y = int((size.height * tile.height - p.y + map->getPositionY()) / tile.height);
    return Vec2(float(x), float(y));
}

// Applies only in an obstacle segment. Her corner points are looked up one by one, and the first
// tile marked "collision" settles the frame.
void GameLayer::CheckCollisionWithShit() {
    if (!enemyLayer_ || enemyLayer_->getStageType() != EnemyLayer::OBSTACLE) return;
    TMXTiledMap* map = enemyLayer_->getObstacleMap();
    TMXLayer* layer = map ? map->getLayer("obstacle") : nullptr;
    PlayerPlane* plane = playerLayer_ ? playerLayer_->getPlayerPlane() : nullptr;
    if (!layer || !plane) return;
    const Size& size = map->getMapSize();
    for (const Vec2& corner : plane->getPoints()) {
        const Vec2 t = tileCoordForPosition(corner);
        // The first corner off the map ends the test: later corners are not looked at.
        if (t.x < 0 || t.y < 0 || t.x > size.width - 1 || t.y > size.height - 1) return;
        const uint32_t gid = layer->getTileGIDAt(t);
        // A gid of 0 is an empty cell, which has no properties to look up.
        if (gid == 0) continue;
        const ValueMap props = map->getPropertiesForGID(gid);
        auto it = props.find("collision");
        if (it != props.end() && it->second.asString() == "true") {
            // One point more than her full health, so the blow exceeds whatever she has left.
            plane->SubHp(plane->getMaxHp() + 1);
            return;
        }
    }
}

// ---- area effects ----

void GameLayer::clearAllEnemyInRect(const Rect& rect, int damage, int element, bool showEffect) {
    if (showEffect && uiLayer_) {
        // The effect plays once and removes itself; if it cannot be loaded, the damage below is
        // still dealt.
        if (Node* boom = CSLoader::createPlayingNode("kill.csb", false, [](Node* self) { self->removeFromParent(); })) {
            boom->setPosition(Vec2(rect.getMidX(), rect.getMidY()));
            uiLayer_->addChild(boom, kKillEffectZ);
        }
    }
    if (!enemyLayer_) return;
    const RefVector<EnemyPlane>& enemies = enemyLayer_->getAllEnemyPlane();
    for (size_t k = 0; k < enemies.size(); ++k) {
        EnemyPlane* e = enemies[k];
        if (alive(e) && e->getIsCollision() && e->getBoundingBox().intersectsRect(rect)) hitEnemy(e, float(damage), element);
    }
}

// The rectangle is in world space, so each bullet's box is converted before the test. Hidden
// bullets and those that cannot collide at the moment are left in the list.
void GameLayer::clearAllBulletInRect(const Rect& rect) {
    if (!enemyLayer_) return;
    const RefVector<Bullet>& bullets = enemyLayer_->getAllEnemyBullets();
    const Affine toWorld = enemyLayer_->getNodeToWorldTransform();
    for (size_t i = 0; i < bullets.size();) {
        Bullet* b = bullets[i];
        if (bulletLive(b) && b->isVisible() && toWorld.applyRect(b->getBoundingBox()).intersectsRect(rect)) {
            enemyLayer_->removeBullet(b);
            // The index stays, because removal puts the last bullet into this slot and it has not
            // been tested yet.
            continue;
        }
        ++i;
    }
}

void GameLayer::clearPlaneInRect(const Rect& rect, int damage, bool) {
    PlayerPlane* plane = playerLayer_ ? playerLayer_->getPlayerPlane() : nullptr;
    // A heroine already in her dying state is spared, so an area attack cannot strike her a second
    // time while she goes down.
    if (!plane || plane->getIsDead() || plane->getIsDeadState()) return;
    if (plane->getBoundingBox().intersectsRect(rect)) plane->SubHp(damage);
}
