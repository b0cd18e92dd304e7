// The heroine's plane: one per battle, reached through getInstance(). It flies the profile's
// current heroine (PLANE_DATA), fires one of three fire sets on its own, takes or absorbs damage,
// dies and is revived, shows the status effects, and performs the element shots of the spirit
// balls and the heroines' active skills. What it needs from the battle goes through
// PlayerBattle (actors/PlayerPlaneBattle.h).
#pragma once
#include <string>
#include <vector>

#include "actors/Bullet.h" // PlaneParent.h needs it complete (its bullet list)
#include "actors/PlaneParent.h"
#include "actors/PlayerPlaneBattle.h"
#include "engine/base/Ref.h"

class PLANE_DATA;
class PatternParser;
struct bullet_data;

class PlayerPlane : public PlaneParent {
public:
    // 0 normal fire, 1 fire set 1 (double power), 2 fire set 2 (maximum power).
    enum FIRETYPE { FIRE_NORMAL = 0, FIRE_X5 = 1, FIRE_MAX = 2 };

    // Status effects on the picture (tags).
    static constexpr int kEffectHudun = 1110;     // timed shield, loops
    static constexpr int kEffectOnceHudun = 1111; // one-hit shield, loops
    static constexpr int kEffectMagnet = 1112;
    static constexpr int kEffectWudi = 1113;      // invincible (at y 40)
    static constexpr int kEffectSprint = 1114;
    static constexpr int kEffectEatFire = 1115;   // once, then removed
    static constexpr int kEffectEatWater = 1116;
    static constexpr int kEffectEatWood = 1117;
    static constexpr int kWoodLaserTag = 1000;    // picture child; its actions carry the same tag
    static constexpr int kCannonTag = 10001;      // laser skill cannon, picture child
    static constexpr int kHitOverlayTag = 1111;   // red hit overlay, plane child
    static constexpr int kHitBlinkActionTag = 1110;
    static constexpr int kMaxKickEffects = 3;
    static constexpr int kBatCount = 16;

    // The plane of the running battle, created (and initialised from the profile) on first use;
    // null when it cannot be made (no current heroine in the profile). The plane is autoreleased:
    // whoever adds it to the scene keeps it; its destructor clears the instance.
    static PlayerPlane* getInstance();
    // The instance if there is one, without creating it.
    static PlayerPlane* peekInstance() { return instance_; }
    // A softer hit flash (one dim pulse instead of the bright blinking), for players who want
    // fewer flashes; the battle sets it from the settings when it starts.
    static void setSoftHitFlash(bool soft) { softHitFlash_ = soft; }
    static bool getSoftHitFlash() { return softHitFlash_; }
    static constexpr int kSoftFlashOpacity = 90;

    PlayerPlane();
    ~PlayerPlane() override;

    bool init() override;
    // Flies another heroine of the profile: its current one, or (false) another owned one.
    // False, and nothing changes, when the profile has no such heroine.
    bool initData(bool current);

    void update(float dt) override;
    void onExit() override;

    // ---- accessors (in slot order) ----
    virtual PLANE_DATA* getData() const { return data_; }
    virtual bool getIsCanControl() const { return canControl_; }
    virtual void setIsCanControl(bool v) { canControl_ = v; }
    virtual bool getDoubleHpBuff() const { return doubleHpBuff_; }
    virtual void setDoubleHpBuff(bool v) { doubleHpBuff_ = v; }
    virtual FIRETYPE getFireType() const { return fireType_; }
    virtual void setFireType(FIRETYPE t) { fireType_ = t; }
    virtual bool getIsWudi() const { return isWudi_; }

    // Steering: moves the picture to p, kept inside the window. Ignored while dead, dying, paused
    // or not controllable.
    void MoveTo(const eng::Vec2& p);

    // ---- damage, death, revive ----
    // Shield, sprint, invincibility, one-hit shield and bats swallow the hit in that order;
    // otherwise the hit hurts (sound, shake, red blink, HUD).
    void SubHp(int damage) override;
    void addPlayerHP(float x);
    void BlowUp() override;
    // The death animation is over: fire stops, the battle is told.
    void GameOver();
    // Revive in place: full hit points, 3 s invincible, one-hit shield.
    void resetPlayerDate();
    // Revive accepted (with the profile's current heroine, switching if it changed).
    void ContinueGame();

    // ---- status effects ----
    void showEffect(int id);
    void stopEffect(int id);
    void stopSprint() { stopEffect(kEffectSprint); }
    // Big hit box while sprinting; false restores the heroine's sizes.
    void changeSize(bool big);
    void showWuDi();
    void updateWudi(float dt);

    // Hit spark: kind 2 whirl, 3 power burst, others a star; at (-100, -100) means on the plane.
    void ShowKickEffect(int kind, const eng::Vec2& at);
    // The text picture id + ".png" popping above the plane (nothing without the frame).
    void showEffectText(int id);
    // The graze bonus text ("/300" in the digit atlas) above the plane.
    void wipeBullet();

    // ---- element shots (spirit balls) ----
    void showShui(); // water
    void showHuo();  // fire missiles
    void showMu();   // wood laser
    void closeMu();

    // ---- active skill ----
    void useSkill(); // by the id of the heroine's second skill
    void showLollipop();   // 70004
    void showBlackHole();  // 70005
    void showBat();        // 70006
    void stopBat();
    // A bat takes the hit: true when one was left.
    bool batAbsortDamage();
    void showFrozenTime(); // 70007
    void showLaser();      // 70008
    void showLaserDamage();
    void closeLaser();

    // ---- firing ----
    using PlaneParent::fire;
    void fire(bullet_data* data, float damage, double direction, double speed) override;
    void fire(bullet_data* data, float damage, BulletMLState* state, double direction, double speed) override;
    void fire(Bullet* parent, double direction, double speed) override;
    void fire(Bullet* parent, BulletMLState* state, double direction, double speed) override;
    // One cadence step of the current fire set (lines whose period divides Count).
    void fireSingle();
    // One volley of every line of the current fire set.
    void fireSimple() override;
    // Damages of the normal set, one per bullet line.
    void getBulletDamage() override;
    // Fire sets 1 and 2 from the growth rows above the top level.
    void loadBulletData();

    // One fire set: line i fires `bullets[i]` running `parsers[i]` with `damages[i]`.
    struct FireSet {
        std::vector<PatternParser*> parsers; // shared, not owned (PatternParser::load)
        std::vector<bullet_data*> bullets;
        std::vector<float> damages;
        size_t lines() const;
    };
    // The set a fire type uses (the normal set is a view of the base's parsers and damages).
    FireSet getFireSet(FIRETYPE t) const;

    // The passive skill's bonus of that type (its num), 0 when the heroine's passive is another.
    static int passiveBonus(const PLANE_DATA* data, int type);
    // The same for the heroine the profile flies now.
    static int currentPassiveBonus(int type);

    // ---- state, for the HUD and tests ----
    bool getIsShieldOnce() const { return shieldOnce_; }
    int getKickEffectCount() const { return kickCount_; }
    size_t getBatCount() const { return bats_.size(); }
    int getBatTimeLeft() const { return batTimeLeft_; }
    int getBatDuration() const { return batDuration_; }
    int getWoodLaserTicks() const { return woodTicks_; }
    int getWoodLaserLimit() const { return woodLimit_; }
    int getSkillLaserTicks() const { return laserTicks_; }
    int getSkillLaserLimit() const { return laserLimit_; }
    PatternParser* getWaterParser() const { return waterParser_; }
    eng::Node* getHitOverlay() const { return overlay_; }

private:
    static PlayerPlane* instance_;
    static inline bool softHitFlash_ = false;

    void applyCharacter();  // hit points and sizes from data_
    void bindPicture();     // picture, its hit glow, z 10
    void loadNormalParsers();
    void fireLine(PatternParser* parser, bullet_data* data, float damage);
    int hpPercent() const;

    PLANE_DATA* data_ = nullptr;
    bool canControl_ = false;
    bool doubleHpBuff_ = false;
    FIRETYPE fireType_ = FIRE_NORMAL;
    bool isWudi_ = false;
    bool shieldOnce_ = false;
    int kickCount_ = 0;
    PatternParser* waterParser_ = nullptr;
    FireSet set1_, set2_;
    eng::RefVector<eng::Node> bats_;
    int batTimeLeft_ = 0;
    int batDuration_ = 20;
    int woodTicks_ = 0, woodLimit_ = 0;
    int laserTicks_ = 0, laserLimit_ = 0;
    eng::Node* overlay_ = nullptr; // child of the plane
};
