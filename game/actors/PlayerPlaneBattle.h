// What the heroine's plane asks of the battle around her. The battle layer implements it (the
// calls carry the names they have on the battle, map, player and stage-script layers, so the
// battle either answers them itself or forwards them) and installs itself with
// PlayerBattle::set(this) while it exists, set(nullptr) when it goes. Every call has a quiet
// default, so parts of the battle that are not built yet change nothing, and a plane without a
// battle (tests, tools) flies, fires and takes damage on its own.
#pragma once

namespace eng {
class Node;
}
class PlaneParent;

class PlayerBattle {
public:
    virtual ~PlayerBattle() = default;

    // ---- the battle run and its buffs (GameLayer) ----
    virtual bool getIsPause() { return false; }
    virtual bool getIsHudun() { return false; }  // timed shield up: no damage at all
    virtual bool getIsSprint() { return false; } // sprinting: no damage
    virtual void startOnceHudun() {}              // one-hit shield (shows effect 1111 on the heroine)
    virtual void stopOnceHudun() {}               // the one-hit shield took its hit
    virtual void playerDead() {}                  // death animation over: revive or result panels
    virtual void setSpeedNormal(bool) {}
    virtual void changeHpPercnet(int /*percent*/, bool /*animate*/) {} // HUD hit-point bar
    virtual void showBatIcon(int /*seconds*/) {}
    virtual void showLaserIcon(int /*seconds*/) {}
    virtual void FrozenTime(int /*seconds*/) {}
    virtual void clearAllEnemy2() {}             // black hole: every enemy on screen
    // The node battle-wide effects are added to (the bat swarm's entrance); null: not shown.
    virtual eng::Node* getBattleLayer() { return nullptr; }

    // ---- the map (MapLayer) ----
    virtual void shakeMap(float /*duration*/, float /*strength*/) {}

    // ---- the player layer (PlayerLayer): the partners ----
    virtual void showPet(bool /*visible*/) {}
    virtual PlaneParent* getLeftPet() { return nullptr; }
    virtual PlaneParent* getRightPet() { return nullptr; }

    // ---- the stage script (EnemyLayer) ----
    virtual bool hasEnemyLayer() { return false; }
    virtual bool getIsCanFire() { return true; }
    virtual void showLollipop() {} // every enemy bullet becomes a lollipop item

    static PlayerBattle* get() { return current_; }
    static void set(PlayerBattle* b) { current_ = b; }

private:
    static inline PlayerBattle* current_ = nullptr;
};

// A partner that joins the heroine's wood laser (PetPlane implements it; the plane finds it on
// the partners the battle hands out).
class PartnerLaser {
public:
    virtual ~PartnerLaser() = default;
    virtual void showLaser() = 0;
    virtual void closeLaser() = 0;
};
