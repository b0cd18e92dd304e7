#include "actors/BulletCommand.h"

#include <cmath>

#include "actors/Bullet.h"
#include "actors/PlaneParent.h"
#include "data/BulletData.h"
#include "engine/base/Random.h"

namespace {
constexpr double kRadToDeg = 57.295780181884766;

double wrap360(double d) {
    if (d >= 0 && d < 360) return d;
    d = std::fmod(d, 360.0);
    if (d < 0) d += 360;
    return std::isfinite(d) ? d : 0;
}
} // namespace

BulletCommand::BulletCommand(BulletMLParser* parser, Bullet* bullet) : BulletMLRunner(parser), bullet_(bullet) {}

BulletCommand::BulletCommand(BulletMLState* state, Bullet* bullet) : BulletMLRunner(state), bullet_(bullet) {}

double BulletCommand::toGame(double direction) const {
    return bullet_->getIsPlayer() ? direction : 180.0 - direction;
}

bool BulletCommand::ownerCanFire() const {
    PlaneParent* owner = bullet_->getOwner();
    return owner && !owner->getIsDead() && !owner->getIsDeadState();
}

// The bullet's direction in the pattern's own terms (the inverse of toGame), so that relative
// fires and direction changes turn from where the bullet really heads.
double BulletCommand::getBulletDirection() {
    return wrap360(bullet_->getIsPlayer() ? bullet_->getDegrees() : 180.0 - bullet_->getDegrees());
}

double BulletCommand::getAimDirection() {
    PlaneParent* target = bullet_->getTarget();
    const bool player = bullet_->getIsPlayer();
    if (!target) return player ? 0 : 180;
    eng::Vec2 n = (target->getPosition() - bullet_->getPosition()).getNormalized();
    if (player) return 90.0 - std::atan2(n.y, n.x) * kRadToDeg;
    double theta = std::atan2(n.y, -n.x) * kRadToDeg;
    return 270.0 - theta;
}

double BulletCommand::getBulletSpeed() { return bullet_->getSpeed(); }

double BulletCommand::getDefaultSpeed() {
    bullet_data* d = bullet_->getBulletdata();
    return d ? d->flightSpeed : 1.2;
}

double BulletCommand::getRank() {
    PlaneParent* owner = bullet_->getOwner();
    if (!owner || bullet_->getIsPlayer()) return 0.5;
    return owner->getMissionRank();
}

void BulletCommand::createSimpleBullet(double direction, double speed) {
    if (!ownerCanFire()) return;
    bullet_->getOwner()->fire(bullet_, toGame(direction), 6.0 * speed);
}

void BulletCommand::createBullet(BulletMLState* state, double direction, double speed) {
    if (!ownerCanFire()) {
        delete state;
        return;
    }
    bullet_->getOwner()->fire(bullet_, state, toGame(direction), 6.0 * speed);
}

int BulletCommand::getTurn() { return bullet_->getTurn(); }

void BulletCommand::doVanish() { bullet_->ChangeDead(); }

void BulletCommand::doChangeDirection(double direction) {
    bullet_->setDegrees(toGame(direction));
    bullet_->setSpeed(bullet_->getSpeed());
}

void BulletCommand::doChangeSpeed(double speed) { bullet_->setSpeed(6.0 * speed); }

void BulletCommand::doAccelX(double speedX) {
    bullet_->setSpeedX(6.0 * speedX);
    bullet_->setSpeedValueOnly(std::hypot(bullet_->getSpeedX(), bullet_->getSpeedY()));
}

void BulletCommand::doAccelY(double speedY) {
    bullet_->setSpeedY(6.0 * speedY);
    bullet_->setSpeedValueOnly(std::hypot(bullet_->getSpeedX(), bullet_->getSpeedY()));
}

double BulletCommand::getBulletSpeedX() { return bullet_->getSpeedX(); }

double BulletCommand::getBulletSpeedY() { return bullet_->getSpeedY(); }

double BulletCommand::getRand() { return double(eng::Random::game().lrand48()) / 2147483648.0; }

bool BulletCommand::isDead() const { return bullet_->getIsDead() || isEnd(); }
