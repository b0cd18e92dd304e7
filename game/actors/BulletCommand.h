// The libbulletml runner bound to one bullet: turns the pattern's requests into the bullet's
// movement and into new bullets fired through the bullet's owner.
//
// Conventions: a pattern speed v is 6 v pixels per frame; a pattern direction d is 180 - d for
// bullets that are not the player's (pattern 0 points down the screen, at the player) and d for
// the player's (0 points up). The getters hand back the bullet's own values unconverted.
#pragma once
#include "actors/BulletML.h"

class Bullet;

class BulletCommand : public BulletMLRunner {
public:
    BulletCommand(BulletMLParser* parser, Bullet* bullet);
    BulletCommand(BulletMLState* state, Bullet* bullet);
    // Frees the repeats still in progress, which libbulletml's runner leaks when it is destroyed
    // in the middle of a <repeat> (it frees them only as they finish).
    ~BulletCommand() override;

    double getBulletDirection() override;
    double getAimDirection() override;
    double getBulletSpeed() override;
    double getDefaultSpeed() override;
    double getRank() override;
    void createSimpleBullet(double direction, double speed) override;
    void createBullet(BulletMLState* state, double direction, double speed) override;
    int getTurn() override;
    void doVanish() override;
    void doChangeDirection(double direction) override;
    void doChangeSpeed(double speed) override;
    void doAccelX(double speedX) override;
    void doAccelY(double speedY) override;
    double getBulletSpeedX() override;
    double getBulletSpeedY() override;
    double getRand() override;

    // The bullet is dead or the pattern has ended.
    bool isDead() const;
    Bullet* getBullet() const { return bullet_; }

private:
    double toGame(double direction) const;
    bool ownerCanFire() const;

    Bullet* bullet_; // owns this runner
};
