// Every hostile actor: ordinary enemies, formation members, meteors, obstacles and bosses. Built
// from one spawn order (enemy_script) and one enemy_data record; flies a scripted path, fires its
// bullet lines on a frame cadence, flashes and shows an HP bar when hit, explodes, drops and
// scores. A boss hands its movement and attacks to a BossLogic and has a long explosion of its own.
//
// Enemy bullets are children of the stage-script layer (z 100) and sit both in that layer's list
// and in the firing plane's own list; the layer updates them. What the plane asks of the battle
// and of the stage-script layer goes through EnemyBattle below.
#pragma once
#include <memory>
#include <vector>

#include "actors/EnemyLayer.h" // enemy_script
#include "actors/PlaneParent.h"
#include "engine/base/Types.h"

class BossLogic;
class EnemyPlane;
struct enemy_data;
namespace eng {
class FiniteTimeAction;
}

// What an enemy plane asks of the battle around it. The default answers forward to the running
// battle (StageBattle) and to the stage-script layer the plane is a child of (or the battle's, when
// the plane sits elsewhere); without a battle the calls do nothing. Tests and tools install their
// own with set(); set(nullptr) goes back to the default.
class EnemyBattle {
public:
    virtual ~EnemyBattle() = default;

    // ---- the stage-script layer (EnemyLayer) ----
    // Joins the layer's bullet list as a child at z 100.
    virtual void addBullet(EnemyPlane* e, Bullet* b);
    virtual void removeBullet(EnemyPlane* e, Bullet* b);
    // Rolls the drops of an enemy that explodes.
    virtual void dropItem(EnemyPlane* e);
    // The boss timer: updateBossTime every second, on the layer.
    virtual void startBossTime(EnemyPlane* e);
    virtual void stopBossTime(EnemyPlane* e);
    // Segment kind of the stage script (3: obstacle segment).
    virtual int getStageType(EnemyPlane* e);

    // ---- the battle (StageBattle) ----
    virtual void addKill();
    virtual void addKillScore(int score);
    virtual void changeBossHP(float percent);
    virtual void showBossHP(bool show);
    virtual void setSpeedNormal(bool on);
    // The boss entrance is over.
    virtual void beginShitBoss();
    virtual void shakeMap(float seconds, float strength);
    virtual void clearAllEnemyInRect(const eng::Rect& rect, int damage, int element, bool showEffect);
    // The heroine loses `damage` when she is alive and her box meets the rectangle (boss beams).
    virtual void clearPlaneInRect(const eng::Rect& rect, int damage, bool flag);
    // The current heroine's passive-skill number when its type is `type`, else 0.
    virtual int passiveBonus(int type);
    // What enemy patterns aim at and homing enemies fly to: the heroine's plane (null: none).
    virtual PlaneParent* getTarget();
    virtual void playEffect(int soundId);

    static EnemyBattle* get();
    static void set(EnemyBattle* b) { current_ = b; }

private:
    static inline EnemyBattle* current_ = nullptr;
};

class EnemyPlane : public PlaneParent {
public:
    // Flight paths of a spawn order's `line` (bindFlyLine); other numbers leave the plane where it
    // spawned.
    enum FlyLine : int {
        LINE_DEFAULT = -1,      // the enemy record's own line
        LINE_STRAIGHT = 0,      // straight down, eased by the script's speedtype
        LINE_STAY = 1,
        LINE_DROP_FOLLOW = 2,   // a short drop, then homing on the heroine
        LINE_DROP_WAIT = 3,     // drops, waits 10 s, leaves downwards
        LINE_SWING_ACROSS = 4,  // from the left, swings across the screen 3 to 5 times
        LINE_SWING_UPDOWN = 6,  // from the top, swings up and down 3 to 5 times
        LINE_VISIT_CROSS = 7,   // in from a side, a stop, out the right-hand side
        LINE_VISIT_BACK = 8,    // in from a side, a stop, back out where it came in
        LINE_CIRCLE = 9,        // in from a side, circles, out to the right
        LINE_BOSS_ENTRANCE = 99 // from the top to (320, 700), then the fight starts
    };
    // Formation paths (bindFlyLineMatrix).
    enum MatrixLine : int {
        MATRIX_DEFAULT = -1,
        MATRIX_STRAIGHT = 0,
        MATRIX_CURVE = 1,  // a curve to the goal after a delay
        MATRIX_FOLLOW = 2, // a short drop, then homing
    };
    // Speed types of a straight path.
    enum { SPEED_LINEAR = 0, SPEED_EASE_IN = 1, SPEED_EASE_OUT = 2 };
    // Swing directions of an obstacle (bind).
    enum { SWING_LEFT = 1, SWING_RIGHT = 2, SWING_UP = 3, SWING_DOWN = 4 };

    // Scene-graph tags and numbers other parts rely on.
    static constexpr int kHpBarTag = 100;         // the progress bar on the HP bar background
    static constexpr int kFlashActionTag = 1110;  // red flash on the picture
    static constexpr int kBigBoomTag = 1111;      // the boss's big explosion
    static constexpr int kBombEnemyId = 40080;
    static constexpr float kBoomTick = 0.2f;      // seconds between the boss's small explosions
    static constexpr int kEnemyBulletDamage = 20;

    // A plane for the script's enemy: null (with a log line) when the id has no record or init
    // fails. The caller places it and binds its path.
    static EnemyPlane* createByData(const enemy_script& script);
    // The same with a record given directly (tools and tests); the record must outlive the plane.
    static EnemyPlane* createWithData(enemy_data* data, const enemy_script& script);

    EnemyPlane();
    ~EnemyPlane() override;

    bool init() override;
    void onExit() override;
    // Per frame (the stage-script layer calls it): boss behaviour or cadence fire, homing,
    // falling with the map. Nothing while dying or dead. The own bullets are the layer's to update.
    void update(float dt) override;

    // ---- accessors (in slot order) ----
    virtual enemy_data* getenemyData() const { return data_; }
    virtual bool getIsCollision() const { return isCollision_; }
    virtual void setIsCollision(bool v) { isCollision_ = v; }
    virtual bool getIsDrop() const { return isDrop_; }
    virtual void setIsDrop(bool v) { isDrop_ = v; }

    bool getIsBoss() const { return isBoss_; }
    bool getIsFollow() const { return isFollow_; }
    BossLogic* getBossLogic() const { return bossLogic_.get(); }
    int getDefaultLine() const { return defaultLine_; }
    const enemy_script& getScript() const { return script_; }
    // Speed for paths: the plane's Speed, or the record's when that is 0.
    int pathSpeed() const;

    // ---- paths ----
    // The scripted flight of `script.line` (-1: the default line).
    void bindFlyLine(const enemy_script& script);
    // Formation flight (MatrixLine): straight down, a curve to `goal` after `delay` seconds
    // ((-1, -1): a random side), or a short drop then homing; MATRIX_DEFAULT takes the default line.
    void bindFlyLineMatrix(int kind, const eng::Vec2& goal, float delay);
    // Obstacle swing, back and forth for ever (or the obstacle boss's behaviour).
    void bind(const enemy_script& script);
    // End of the boss entrance: the boss timer, then the behaviour or the default sway.
    void openFire();

    // ---- damage and death ----
    // Ignored while dying or dead. Hurts: flash, HP bar, the boss's HUD bar.
    void SubHp(int damage) override;
    // Drops, then the boss's long explosion, or the small one with its sound, score and kill.
    // Only once: an enemy that is already dying or dead does not explode, drop or score again.
    void BlowUp() override;
    void BossBoom();
    void updateBoom(float dt);
    void BossBoomEnd();

    // ---- fire ----
    // One emitter of bullet line `line` at own position + offset (also the fire point).
    virtual void fireOnce(unsigned line, const eng::Vec2& offset, int damage, bool spin);
    void getBulletDamage() override;
    // One emitter of every line at the own position.
    void fireSimple() override;
    using PlaneParent::fire;
    void fire(bullet_data* data, float damage, double direction, double speed) override;
    void fire(bullet_data* data, float damage, BulletMLState* state, double direction, double speed) override;
    void fire(Bullet* parent, double direction, double speed) override;
    void fire(Bullet* parent, BulletMLState* state, double direction, double speed) override;
    // Forgets b as the last emitter and swap-pops it from the own list (the layer owns the node).
    void RemoveBullet(Bullet* b) override;
    // Hands every own bullet to the layer's removeBullet.
    void clearBullet() override;
    // Every own bullet loses its owner: patterns stop, bullets fly on straight.
    void clearOwner();
    // No pattern bullet of this plane has fired a child since the last one finished.
    bool isFireOver() const { return lastEmitter_ == nullptr; }
    const eng::Vec2& getFirePoint() const { return firePoint_; }
    Bullet* getLastEmitter() const { return lastEmitter_; }

    // ---- boss ----
    // Picks the behaviour class by the record's picture (bosses only; see bosses/BossLogic.h).
    void bindBossLogic();

    // The HP bar background (null: none); its progress bar is the child tagged kHpBarTag.
    eng::Node* getHpBar() const { return hpBar_; }
    // Boss explosion state, for the HUD and tests.
    const std::vector<eng::Vec2>& getBoomPoints() const { return boomPoints_; }
    const std::vector<int>& getBoomTicks() const { return boomTicks_; }
    int getBoomTick() const { return boomTick_; }

private:
    void createHpBar();
    void flash();
    void showHpBar(float percent);
    // Where a new enemy bullet goes: not the player's, aimed at the heroine, in both lists.
    void adopt(Bullet* b);
    bool canFire() const;
    // A path's end: finished without an explosion.
    eng::FiniteTimeAction* finish();
    void runPath(eng::FiniteTimeAction* path);
    void followStep();
    bool childSpin(const Bullet* parent) const;

    bool isBoss_ = false;
    bool isFollow_ = false;
    std::unique_ptr<BossLogic> bossLogic_;
    enemy_data* data_ = nullptr;
    bool isCollision_ = true;
    bool isDrop_ = false;
    eng::Node* hpBar_ = nullptr; // picture child
    std::vector<eng::Vec2> boomPoints_;
    std::vector<int> boomTicks_;
    int boomTick_ = 0;
    eng::Vec2 firePoint_{-100, -100};
    Bullet* lastEmitter_ = nullptr;
    int defaultLine_ = 0;
    enemy_script script_;
};
