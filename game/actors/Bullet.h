// One shot: a sprite that moves a fixed (speedX, speedY) every frame and may run a BulletML
// pattern through its BulletCommand. Units: design pixels per frame; directions in degrees,
// 0 = up, clockwise. See docs/bulletml.md for how pattern values map to these.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/render/Sprite.h"

class PlaneParent;
class BulletCommand;
class BulletMLParser;
class BulletMLState;
struct bullet_data;

class Bullet : public eng::Sprite {
public:
    // A pattern emitter running the parser's top actions. Null when the parser or the data is
    // missing.
    static Bullet* addBullet(PlaneParent* owner, bullet_data* data, BulletMLParser* parser, bool spin);
    // A bullet running a sub-pattern. Takes the state: it goes to the runner, or is deleted when
    // the bullet cannot be made.
    static Bullet* addBullet(PlaneParent* owner, bullet_data* data, BulletMLState* state, bool spin);
    // A plain bullet without a runner.
    static Bullet* addBullet(PlaneParent* owner, bullet_data* data, double direction, double speed, bool isPlayer,
                             bool spin);

    Bullet();
    ~Bullet() override;

    // Picture from the record (its alternate frame when `alternate` is nonzero), at the owner's
    // position; false without a record.
    virtual bool init(int alternate, bool spin);

    virtual bool getIsWipe() const { return isWipe_; }
    virtual void setIsWipe(bool v) { isWipe_ = v; }
    virtual float getDamage() const { return damage_; }
    virtual void setDamage(float v) { damage_ = v; }
    virtual bool getIsPlayer() const { return isPlayer_; }
    virtual void setIsPlayer(bool v) { isPlayer_ = v; }
    virtual bullet_data* getBulletdata() const { return data_; }
    virtual int getTurn() const { return turn_; }
    virtual void setTurn(int v) { turn_ = v; }
    virtual bool getIsCanCollision() const { return canCollide_; }
    virtual void setIsCanCollision(bool v) { canCollide_ = v; }
    virtual PlaneParent* getOwner() const { return owner_; }
    virtual void setOwner(PlaneParent* p) {
        owner_ = p;
        hasOwner_ = p != nullptr;
    }
    virtual PlaneParent* getTarget() const { return target_; }
    virtual void setTarget(PlaneParent* p) { target_ = p; }
    virtual int getAttribute() const { return attribute_; }
    virtual void setAttribute(int v) { attribute_ = v; }
    virtual float getHight() const { return hight_; }
    virtual void setHight(float v) { hight_ = v; }
    virtual bool getIsHaveAction() const { return haveAction_; }

    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    // High contrast: every enemy bullet that enters the scene gets a ring behind it (the frame
    // kOutlineFrame, scaled to the bullet). The battle sets it from the settings when it starts.
    static void setEnemyOutline(bool on) { enemyOutline_ = on; }
    static bool getEnemyOutline() { return enemyOutline_; }
    static constexpr const char* kOutlineFrame = "zidan_outline.png";
    static constexpr int kOutlineTag = 7301;
    // Inside diameter of the ring's clear centre at scale 1, in points of its 48-point frame.
    static constexpr float kOutlineInner = 28;
    // Keeps the step's copy of the flag in line with the node's.
    void setVisible(bool v) override;

    // Movement state. Patterns call these inside every step, so they are inline.
    void setDegrees(double d) { // also turns the picture
        setDirection(d * kDegToRad, d);
        // Same as setRotation (a bullet has no override of it), without the virtual call, and
        // only when the picture really turns.
        const float r = float(d);
        if (r != rotation_) {
            rotation_ = r;
            dirty_ = true;
        }
    }
    void setRadians(double r) { setDirection(r, r * kRadToDeg); } // the picture keeps its rotation
    void setSpeed(double s) { // speedX/speedY from the stored direction
        speed_ = s;
        if (!trigValid_) {
            double sn, cs;
            ::sincos(radians_, &sn, &cs);
            // One register each: read back as one 16-byte load, the two 8-byte results sincos
            // has just stored cannot come from the store buffer, and the step stalls on it.
            asm("" : "+x"(sn), "+x"(cs));
            sin_ = sn;
            cos_ = cs;
            trigValid_ = true;
        }
        speedX_ = s * sin_;
        speedY_ = s * cos_;
    }
    void setSpeedX(double v) { speedX_ = v; }
    void setSpeedY(double v) { speedY_ = v; }
    void setSpeedValueOnly(double s) { speed_ = s; } // speedX/speedY untouched
    double getDegrees() const { return degrees_; }
    double getRadians() const { return radians_; }
    double getSpeed() const { return speed_; }
    double getSpeedX() const { return speedX_; }
    double getSpeedY() const { return speedY_; }

    bool getIsDead() const { return dead_; }
    void ChangeDead() { dead_ = true; }
    BulletCommand* getCommand() const { return hasCommand_ ? command() : nullptr; }

    // Turns the picture to the flight direction.
    void bindBulletBehavior();
    // Flight of a fire-element shot: halfway up the screen with a sine-in ease, then a
    // 350 x 350 blast there.
    void bindHuo(int i);

private:
    static inline bool enemyOutline_ = false;
    void addOutline();
    friend class BulletCommand; // its callbacks run inside every step: they use the fields directly

    static Bullet* make(PlaneParent* owner, bullet_data* data, bool spin);
    template <class Source> void startCommand(Source source);
    void dropCommand();
    void setDirection(double radians, double degrees) {
        // The sine and cosine of the direction stay valid while it does not change, so a speed
        // change costs no sincos and a direction change costs one (in setSpeed).
        if (std::bit_cast<uint64_t>(radians) != std::bit_cast<uint64_t>(radians_)) trigValid_ = false;
        radians_ = radians;
        degrees_ = degrees;
    }

    static constexpr double kDegToRad = 0.01745329238474369;
    static constexpr double kRadToDeg = 57.295780181884766;
    BulletCommand* command() const;

public:
    // Warms the lines a step touches (the node header, its position, the hot block); the bullet
    // list calls it a few bullets ahead so that large lists do not wait on memory.
    void prefetchStep() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&position_);
        __builtin_prefetch(&turn_);
        __builtin_prefetch(&speedX_);
    }

private:

    // What every step reads and writes sits together (80 bytes: two cache lines at most), with
    // the flags the bullet list checks just before the pattern runner, so that the list's check
    // brings in the runner's line too; what only a direction or speed change needs comes right
    // after. A frame steps thousands of bullets, and the node fields a step must touch (the
    // vtable, the position and rotation) already take two lines of their own.
    int turn_ = 0;
    float hight_ = 0; // top kill line: visible height + 100
    bool dead_ = false;
    bool hasCommand_ = false;
    bool hasOwner_ = false; // owner_ is set
    bool shown_ = true;     // the node's visible flag
    bool isPlayer_ = false;
    bool trigValid_ = false; // sin_/cos_ belong to radians_
    // The BulletCommand (a vtable, the library's runner list and the bullet), built in place.
    alignas(8) unsigned char commandStorage_[40];
    double speedX_ = 0; // pixels per frame
    double speedY_ = 0;
    double right_ = 740; // right kill line: visible width + 100

    double speed_ = 0, degrees_ = 0, radians_ = 0;
    double sin_ = 0, cos_ = 1;
    PlaneParent* owner_ = nullptr;

    bool isWipe_ = false;
    bool canCollide_ = true;
    bool haveAction_ = false;
    float damage_ = 1000;
    int attribute_ = 0;
    bullet_data* data_ = nullptr;
    PlaneParent* target_ = nullptr;
};
