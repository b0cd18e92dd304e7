// One shot: a sprite that moves a fixed (speedX, speedY) every frame and may run a BulletML
// pattern through its BulletCommand. Units: design pixels per frame; directions in degrees,
// 0 = up, clockwise. See docs/bulletml.md for how pattern values map to these.
#pragma once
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
    virtual void setOwner(PlaneParent* p) { owner_ = p; }
    virtual PlaneParent* getTarget() const { return target_; }
    virtual void setTarget(PlaneParent* p) { target_ = p; }
    virtual int getAttribute() const { return attribute_; }
    virtual void setAttribute(int v) { attribute_ = v; }
    virtual float getHight() const { return hight_; }
    virtual void setHight(float v) { hight_ = v; }
    virtual bool getIsHaveAction() const { return haveAction_; }

    void update(float dt) override;
    void onExit() override;

    // Movement state.
    void setDegrees(double d);  // also turns the picture
    void setRadians(double r);  // the picture keeps its rotation
    void setSpeed(double s);    // speedX/speedY from the stored direction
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
    BulletCommand* getCommand() const { return command_.get(); }

    // Turns the picture to the flight direction.
    void bindBulletBehavior();
    // Flight of a fire-element shot: halfway up the screen with a sine-in ease, then a
    // 350 x 350 blast there.
    void bindHuo(int i);

private:
    static Bullet* make(PlaneParent* owner, bullet_data* data, bool spin);

    bool isWipe_ = false;
    float damage_ = 1000;
    bool isPlayer_ = false;
    bullet_data* data_ = nullptr;
    int turn_ = 0;
    bool canCollide_ = true;
    PlaneParent* owner_ = nullptr;
    PlaneParent* target_ = nullptr;
    int attribute_ = 0;
    float hight_ = 0;
    double right_ = 740; // right kill line: visible width + 100
    bool haveAction_ = false;

    double speed_ = 0, degrees_ = 0, radians_ = 0, speedX_ = 0, speedY_ = 0;
    bool dead_ = false;
    std::unique_ptr<BulletCommand> command_;
};
