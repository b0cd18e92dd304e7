/*
 * Reduces the state of a battle to one 64-bit number, so that a playback can be compared with its
 * recording. battleStateHash feeds counters, flags, the random stream and then the objects into a
 * Hasher, in a fixed order. That order and the set of values are part of the replay format in
 * effect: a change to either gives other hashes than those in existing recordings.
 */
#include "replay/StateHash.h"

#include <cstring>

#include "actors/Bullet.h"
#include "actors/EnemyLayer.h"
#include "actors/EnemyPlane.h"
#include "actors/Item.h"
#include "actors/PlayerPlane.h"
#include "battle/GameLayer.h"
#include "battle/PlayerLayer.h"
#include "engine/base/Random.h"

namespace replay {

namespace {

// FNV-1a over 64-bit words.
class Hasher {
public:
    // Bytes are taken by shifting, lowest first, so the result does not depend on the byte order
    // of the machine.
    void add(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            h_ ^= (v >> (8 * i)) & 0xff;
            h_ *= 0x100000001B3ULL;
        }
    }
    void add(float f) {
        // The raw bits are hashed, so 0.0 and -0.0 count as different.
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        add(uint64_t(bits));
    }
    void add(const eng::Vec2& v) {
        add(v.x);
        add(v.y);
    }
    void add(bool b) { add(uint64_t(b ? 1 : 0)); }
    // Sign extension gives an int and a long of the same value the same hash, whatever the width
    // of long.
    void add(int v) { add(uint64_t(int64_t(v))); }
    void add(long v) { add(uint64_t(int64_t(v))); }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0xcbf29ce484222325ULL;
};

void addPlane(Hasher& h, const PlaneParent* p) {
    // Only the presence goes in, not the address, which differs between runs. A missing partner
    // thus still adds a word.
    h.add(p != nullptr);
    if (!p) return;
    h.add(p->getPosition());
    h.add(p->getHp());
    h.add(p->getIsDead());
    h.add(p->isVisible());
    // The count separates this list from what follows. Positions go in by list order, so the same
    // bullets in another order hash differently.
    h.add(long(p->getAllBullet().size()));
    for (const Bullet* b : p->getAllBullet()) h.add(b->getPosition());
}

} // namespace

uint64_t battleStateHash(const GameLayer& b) {
    Hasher h;
    h.add(b.getFrames());
    h.add(b.getDistance());
    h.add(b.getRawScore());
    h.add(b.getStars());
    h.add(b.getKill());
    h.add(b.getAllKillNum());
    h.add(b.getBombNum());
    for (int kind = 0; kind < 3; ++kind) h.add(b.getBallNum(kind));
    h.add(b.getRelifeTime());
    h.add(b.getCurMission());
    h.add(b.getIsFrozen());
    h.add(const_cast<GameLayer&>(b).getIsPause());
    h.add(b.isEnded());
    h.add(b.getSkillCDLeft());
    h.add(int(b.getBossState()));
    // Nothing in this function may draw from the game's generator, since a draw would itself
    // change the battle.
    h.add(eng::Random::game().stateHash());
    if (PlayerLayer* players = b.getPlayer_layer()) {
        addPlane(h, players->getPlayerPlane());
        addPlane(h, players->getLeftPet());
        addPlane(h, players->getRightPet());
    }
    if (EnemyLayer* enemies = b.getEnemy_Layer()) {
        h.add(long(enemies->getAllEnemyPlane().size()));
        for (const EnemyPlane* e : enemies->getAllEnemyPlane()) {
            h.add(e->getPosition());
            h.add(e->getHp());
            h.add(e->getIsDead());
        }
        h.add(long(enemies->getAllEnemyBullets().size()));
        for (const Bullet* bullet : enemies->getAllEnemyBullets()) h.add(bullet->getPosition());
        h.add(long(enemies->getAllItem().size()));
        for (const Item* item : enemies->getAllItem()) h.add(item->getPosition());
    }
    return h.value();
}

} // namespace replay
